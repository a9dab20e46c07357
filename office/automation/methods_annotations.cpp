// Annotation and linked-text methods: texts that belong to a point or a line.
#include <algorithm>

#include "db_objects.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "internal/text_field.h"
#include "job_settings.h"
#include "kdrx_doc.h"
#include "object_id.h"
#include "survey_doc.h"

namespace office::automation::methods {
namespace {

constexpr const char16_t* kDefaultName = u"$$DEFAULT";

bool IsPointOrLine(kdx::ObjectId id) {
  const auto kind = kdx::GetObjectKind(id);
  return kind == kdx::ObjectKind::kPoint || kind == kdx::ObjectKind::kLine;
}

// Paper units (millimetres on the plot) in job units, at the job's text scale.
double PaperToWorldSize(office::KdrxDoc& job, double paper) {
  // A paper size of 2.5 at a text scale of 500 gives 2.5 * 500 / 1000 = 1.25 job units.
  return paper * job.GetJobSettings().m_dTextScale / 1000.0;
}

// The text style of that name, entered in the job when it has none of the name (there is no
// style library here, so the entry carries only the name); "$$DEFAULT" when it cannot be loaded.
kdx::UTextTableEntry TextStyleFor(kdx::USurveyDoc* doc, const std::u16string& name) {
  kdx::UTextTableEntry entry;
  if (!doc->Load(entry, name) && !name.empty()) {
    kdx::UTextTableEntry added;
    added.name = name;
    doc->AddTextStyle(added);
  }
  // Loads again after the entry was added, so the caller gets the style as the job stored it,
  // including its number. An empty name that does not load adds nothing and goes straight to the
  // default style.
  if (!doc->Load(entry, name)) doc->Load(entry, kDefaultName);
  return entry;
}

// Looks the layer up by name, adds it when a non-empty name is unknown, and falls back to the
// default layer. The result can still be 0, which CreateLinkedText takes as leaving the text's
// layer alone.
kdx::ObjectId LinkedTextLayer(kdx::USurveyDoc* doc, const std::u16string& name) {
  kdx::ObjectId layer = doc->GetLayerId(name);
  if (layer == 0 && !name.empty()) layer = doc->AddLayer(name, false, false, false, false);
  if (layer == 0) layer = doc->GetLayerId(kDefaultName);
  return layer;
}

}  // namespace

I2 CreateAnnotationText(P& proxy, Io record, bool) {
  if (!HoldsRecord<UExAnnotationText>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  const UExAnnotationText r = RecordIn<UExAnnotationText>(record, DefaultAnnotationText());
  kdx::UDBLine line(frame.Doc());
  // The line has to load before it can be annotated; an id that does not load as a line answers
  // "not found".
  if (!line.Load(static_cast<kdx::ObjectId>(r.line))) return kStatusNotFound;
  line.Annotate(r.first, r.second, ReadField(r.text), false);
  return kStatusOk;
}

I2 CreateLinkedText(P& proxy, Io record, Io text, bool) {
  if (!HoldsRecord<UExLinkedText>(record)) return kStatusBadArgument;
  UExLinkedText r = RecordIn<UExLinkedText>(record, DefaultLinkedText());
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  // As an unsigned value a negative length becomes a very large one, so HoldsBytes is asked for a
  // huge size instead of one below zero.
  const auto length = static_cast<std::uint32_t>(r.text_length);
  if (!HoldsBytes(text, length)) return kStatusBadArgument;
  // The length counts bytes, two to a code unit: 10 bytes give 5 units, and an odd last byte is
  // dropped. The next step cuts at the first zero; without one, the whole piece is kept.
  std::u16string characters = text.text.substr(0, length / 2);
  characters = characters.substr(0, characters.find(u'\0'));

  kdx::USurveyDoc* doc = frame.Doc();
  const auto object_id = static_cast<kdx::ObjectId>(r.object);
  // Ids of other kinds are not looked up and end as "not found". The cast to a line further down
  // depends on this filter.
  auto object = IsPointOrLine(object_id) ? doc->GetDBObject(object_id) : nullptr;
  if (!object) return kStatusNotFound;

  kdx::UDBText linked(doc);
  // True when the record names a text and that text loads; otherwise `linked` stays a new text.
  const bool update = r.text != 0 && linked.Load(static_cast<kdx::ObjectId>(r.text));
  kdx::UWPoint at{};
  if (auto* point = dynamic_cast<kdx::UDBPoint*>(object.get())) {
    at = point->GetPosition();
  } else {
    auto* line = static_cast<kdx::UDBLine*>(object.get());
    kdx::UDBPoint start(doc), end(doc);
    // Both end points are needed because the text is placed from the middle of the line: ends at
    // (0, 0) and (10, 4) give (5, 2) before the offsets.
    if (!start.Load(line->GetStartPoint()) || !end.Load(line->GetEndPoint())) return kStatusNotFound;
    at.x = (start.GetPosition().x + end.GetPosition().x) * 0.5;
    at.y = (start.GetPosition().y + end.GetPosition().y) * 0.5;
  }
  at.x += PaperToWorldSize(*frame.Job(), r.x_offset);
  at.y += PaperToWorldSize(*frame.Job(), r.y_offset);

  // Looking up the style and the layer can add entries to the job, so both run inside the same
  // AllOrNothing as the saves.
  const bool stored = AllOrNothing(frame, [&] {
    linked.SetText(characters);
    // An updated text keeps the insertion point it has; the position worked out above serves new
    // texts.
    if (!update) linked.SetInsertPoint(kdx::UWPoint{at.x, at.y, 0.0});
    const kdx::UTextTableEntry style = TextStyleFor(doc, ReadField(r.text_style));
    linked.SetTextStyleSheet(style.number);
    linked.SetTextHeight(style.height);
    // A colour of -1 stands for the colour of the style.
    linked.SetColour(r.colour == -1 ? style.colour : static_cast<std::uint32_t>(r.colour));
    linked.SetTextFont(style.font);
    const kdx::ObjectId layer = LinkedTextLayer(doc, ReadField(r.layer));
    if (layer != 0) linked.SetLayer(layer);
    // The text is saved before its id is linked, and the object is saved last so that the new link
    // goes with it. The first step that fails ends the chain.
    return linked.Save(0, false, false) && object->LinkObject(linked.GetId()) && object->Save(0, false, false);
  });
  if (!stored) return kStatusNotFound;
  frame.Changed();
  // A caller that sent 0 gets the new text's id back in the record, and can pass it in a later
  // call to update that text.
  if (r.text == 0) r.text = static_cast<I4>(linked.GetId());
  WriteBack(record, r);
  return kStatusOk;
}

I2 DeleteLinkedText(P& proxy, I4 id, Io layer_filter) {
  // The filter string must hold at least 16 code units; at most the first 32 are looked at, up to
  // the first zero.
  if (!layer_filter.present || layer_filter.text.size() < 16) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  kdx::USurveyDoc* doc = frame.Doc();
  const std::u16string raw = layer_filter.text.substr(0, std::min<std::size_t>(32, layer_filter.text.size()));
  const std::u16string filter = raw.substr(0, raw.find(u'\0'));
  const auto object_id = static_cast<kdx::ObjectId>(id);
  auto object = IsPointOrLine(object_id) ? doc->GetDBObject(object_id) : nullptr;
  if (!object) return kStatusNotFound;
  // An empty filter or one starting with '*' takes texts on all layers. Only the first character
  // counts, so "*A" does the same as "*".
  const bool any_layer = filter.empty() || filter[0] == u'*';
  const kdx::ObjectId layer = any_layer ? 0 : doc->GetLayerId(filter);
  std::vector<kdx::ObjectId> linked;
  // The ids are copied first because UnlinkObject, called in the loop below, changes the links
  // that this index runs over.
  for (int k = 0; k < object->GetTotalAnnotationLinkageCount(); ++k) linked.push_back(object->GetLinkedObjectId(k));
  bool changed = false;
  const bool ok = AllOrNothing(frame, [&] {
    for (kdx::ObjectId text_id : linked) {
      if (kdx::GetObjectKind(text_id) != kdx::ObjectKind::kText) continue;
      kdx::UDBText text(doc);
      // A text that does not load or lies on another layer is passed over and keeps its link.
      if (!text.Load(text_id) || (!any_layer && text.GetLayer() != layer)) continue;
      object->UnlinkObject(text_id);
      if (!text.Delete(0, false)) return false;
      changed = true;
    }
    return true;
  });
  if (!ok) return kStatusNotDeleted;
  // When no text matched, the call still answers OK, but the job is not reported as changed.
  if (changed) frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
