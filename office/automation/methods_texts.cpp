// Text, extended-data and scale-factor methods.
#include <cmath>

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

// The first text at the record's insertion point with the record's attributes 2 and 3 and its
// rotation; 0 when none.
kdx::ObjectId FindText(kdx::USurveyDoc* doc, const UExText& r) {
  // The cursor serves as both search window and current record: after each Next() its getters
  // describe the text whose id was just returned.
  kdx::UDBText cursor(doc);
  // Both corners of the window are the insertion point, so the search has no extent; the
  // comparison in the loop then keeps only texts inserted at exactly these coordinates.
  if (!cursor.Enumerate(kdx::UWRect{r.x, r.y, r.x, r.y}, kdx::kEnumAllLayers)) return 0;
  const double rotation = static_cast<double>(r.rotation);
  while (kdx::ObjectId id = cursor.Next()) {
    const kdx::UWPoint at = cursor.GetInsertPoint();
    if (at.x != r.x || at.y != r.y) continue;
    // Attributes are stored unsigned, so the record's signed values are cast just as
    // TextFromRecord casts them: -1 is compared as 65535. The rotation must be equal to the last
    // bit; there is no tolerance.
    if (cursor.GetAttribute(1) == static_cast<std::uint16_t>(r.attribute[1]) &&
        cursor.GetAttribute(2) == static_cast<std::uint16_t>(r.attribute[2]) &&
        cursor.GetTextRotation().Radians() == rotation)
      return id;
  }
  return 0;
}

// Copies the characters to the start of the string, without a terminating NUL; false when the
// string is missing or shorter than the text.
bool DeliverText(AutoString& s, const std::u16string& text) {
  // The client's string is never resized, and whatever lies past the text keeps its old
  // characters: 5 characters put into a string of 8 leave the last 3 untouched. An empty text fits
  // a string of any length that is present.
  if (!s.present || s.text.size() < text.size()) return false;
  std::copy(text.begin(), text.end(), s.text.begin());
  return true;
}

// The kind is worked out from the id alone, so an id of another kind is refused before its object
// is fetched.
bool IsPointOrLine(std::int32_t id) {
  const auto kind = kdx::GetObjectKind(static_cast<kdx::ObjectId>(id));
  return kind == kdx::ObjectKind::kPoint || kind == kdx::ObjectKind::kLine;
}

}  // namespace

I2 GetTextData(P& proxy, I4 id, Io record) {
  return GetById<UExText, kdx::UDBText>(proxy, id, record, TextToRecord);
}

// The record carries no characters: this call creates or restyles a text, and the characters go in
// through SetTextString.
I2 AddTextData(P& proxy, Io record, bool replace) {
  if (!HoldsRecord<UExText>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  UExText r = RecordIn<UExText>(record);
  const ConvertContext c = ContextOf(frame);
  const kdx::ObjectId found = FindText(frame.Doc(), r);
  kdx::UDBText text(frame.Doc());
  // A match from FindText is refused unless replace is set; then it is loaded first, so that the
  // record is written over the existing object and its id is kept.
  if (found != 0 && (!replace || !text.Load(found))) return kStatusNotAdded;
  if (I2 status = TextFromRecord(c, r, text); status != kStatusOk) return status;
  // PutOnLayer may have to create the layer, so it shares one all-or-nothing step with the save.
  // Save takes 4 for a text that was loaded and 1 for a new one.
  const bool saved = AllOrNothing(frame, [&] {
    return PutOnLayer(c, text, ReadField(r.layer)) && text.Save(found ? 4 : 1, false, false);
  });
  return FinishAdd(frame, saved, record, r, text.GetId());
}

I2 GetNextTextData(P& proxy, Io record, I4 handle) {
  return GetNext<UExText, kdx::UDBText>(proxy, record, handle, TextToRecord);
}

I2 DeleteTextData(P& proxy, Io record) { return DeleteByRecord<UExText, kdx::UDBText>(proxy, record); }

// A text without characters is a success here, unlike empty extended data in GetExtendedData.
I2 GetTextString(P& proxy, Io text, I4 id) {
  if (id == 0) return kStatusNotFound;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::UDBText object(frame.Doc());
  if (!object.Load(static_cast<kdx::ObjectId>(id))) return kStatusNotFound;
  return DeliverText(text, object.GetText()) ? kStatusOk : kStatusBadArgument;
}

I2 SetTextString(P& proxy, Io text, I4 id) {
  if (id == 0) return kStatusNotFound;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  kdx::UDBText object(frame.Doc());
  if (!object.Load(static_cast<kdx::ObjectId>(id))) return kStatusNotFound;
  object.SetText(TextOf(text));
  if (!object.Save(4, false, false)) return kStatusFailed;
  frame.Changed();
  return kStatusOk;
}

I2 GetExtendedData(P& proxy, I4 id, Io data) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  if (!IsPointOrLine(id)) return kStatusNotFound;
  auto object = frame.Doc()->GetDBObject(static_cast<kdx::ObjectId>(id));
  if (!object) return kStatusNotFound;
  const std::u16string text = object->GetExtendedData(2);
  // Data that is absent and data that is empty give the client the same answer. The records report
  // the length of this same kind 2 as long_data_length, which tells a client how large a string to
  // pass.
  if (text.empty()) return kStatusNotFound;
  return DeliverText(data, text) ? kStatusOk : kStatusBadArgument;
}

I2 SetExtendedData(P& proxy, I4 id, Io data) {
  if (!data.present) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  if (!IsPointOrLine(id)) return kStatusNotFound;
  auto object = frame.Doc()->GetDBObject(static_cast<kdx::ObjectId>(id));
  if (!object) return kStatusNotFound;
  const std::u16string text = TextOf(data);
  // The data and its owning object are saved together, so a failure of either is reported as one
  // failure and the document is not marked as changed.
  if (!AllOrNothing(frame, [&] { return object->SaveExtendedData(2, text) && object->Save(0, true, false); }))
    return kStatusNotAdded;
  frame.Changed();
  return kStatusOk;
}

I2 GetScaleFactor(P& proxy, double& factor) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  factor = frame.Job()->GetJobSettings().GetScaleFactor();
  return kStatusOk;
}

I2 SetScaleFactor(P& proxy, double factor) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  // Written as a negated comparison so that NaN is refused along with zero and negative factors;
  // infinity passes that test and needs its own.
  if (!(factor > 0.0) || !std::isfinite(factor)) return kStatusOutOfRange;
  // The settings are edited in a local object, so the new factor reaches the job only through
  // UpdateJobSettings.
  kdx::UJobSettings settings = frame.Job()->GetJobSettings();
  settings.SetScaleFactor(factor);
  frame.Job()->UpdateJobSettings(settings);
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
