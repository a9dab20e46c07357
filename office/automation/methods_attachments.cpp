// Attachment and view methods.
#include "db_objects.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "kdrx_doc.h"
#include "object_id.h"
#include "qvs_fs_path.h"
#include "survey_doc.h"

namespace office::automation::methods {
namespace {

// The pieces of a text split at line feeds; empty pieces are skipped.
std::vector<std::u16string> NewlineList(const std::u16string& text) {
  std::vector<std::u16string> pieces;
  std::size_t start = 0;
  // The end position itself is allowed, so an empty text makes one pass and yields nothing. For
  // "a\n\nb" the starts are 0, 2 and 3, which gives "a" and "b"; the next start, 5, ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace

I2 UpdateAllViews(P& proxy) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  frame.Doc()->UpdateAllViews(nullptr, 0, nullptr);
  return kStatusOk;
}

I2 ZoomAll(P& proxy) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  // The host moves the view; its refusal becomes "failed", as in ZoomWindow.
  return proxy.Host().ZoomAll(*frame.Job()) ? kStatusOk : kStatusFailed;
}

I2 ZoomWindow(P& proxy, Io window) {
  if (!HoldsRecord<UExWindow>(window)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  const UExWindow w = RecordIn<UExWindow>(window);
  // The corners are handed on in the order they came, without sorting them here.
  return proxy.Host().ZoomWindow(*frame.Job(), kdx::UWRect{w.x1, w.y1, w.x2, w.y2}) ? kStatusOk : kStatusFailed;
}

I2 AttachNotesToEntity(P& proxy, I4 id, Io notes) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  const auto object_id = static_cast<kdx::ObjectId>(id);
  if (kdx::GetObjectKind(object_id) != kdx::ObjectKind::kPoint) return kStatusOk;  // only points take notes
  kdx::UDBPoint point(frame.Doc());
  if (!point.Load(object_id)) return kStatusNotAdded;
  const std::u16string text = TextOf(notes);
  // The notes are stored as extended data first and the point is saved after them. If either step
  // fails, the call answers "not added" and the job is not reported as changed.
  if (!AllOrNothing(frame, [&] { return point.SaveExtendedData(2, text) && point.Save(0, false, false); }))
    return kStatusNotAdded;
  frame.Changed();
  return kStatusOk;
}

I2 AttachAttributesToEntity(P& proxy, I4 id, Io attributes) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  const std::vector<std::u16string> pieces = NewlineList(TextOf(attributes));
  std::vector<kdx::UAttributeObject> triples;
  // Three pieces in a row make one attribute, and an incomplete group at the end is left out: 7
  // pieces give two attributes and the last piece is ignored. NewlineList has already dropped
  // empty pieces, so the grouping counts only the others.
  for (std::size_t k = 0; k + 2 < pieces.size(); k += 3) triples.push_back({pieces[k], pieces[k + 1], pieces[k + 2]});
  auto object = frame.Doc()->GetDBObject(static_cast<kdx::ObjectId>(id));
  if (!object) return kStatusOk;  // a missing object is not reported
  // Attaching and saving count as one step, so an attribute set that cannot be saved is answered
  // as "not added".
  if (!AllOrNothing(frame, [&] {
        return object->AddAttributeObjectData(triples, false, true, true) && object->Save(0, true, false);
      }))
    return kStatusNotAdded;
  frame.Changed();
  return kStatusOk;
}

I2 AttachImagesToEntity(P& proxy, I4 id, Io files) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  std::vector<kdx::UAttachedImageFile> images;
  // Each non-empty line is one file path, made absolute before it is attached.
  for (const std::u16string& path : NewlineList(TextOf(files))) images.push_back({qvs_fs::MakeAbsolutePath(path), 0, 0});
  auto object = frame.Doc()->GetDBObject(static_cast<kdx::ObjectId>(id));
  // As with attributes, a missing object answers OK, and nothing is reported as changed.
  if (!object) return kStatusOk;
  if (!AllOrNothing(frame, [&] {
        return object->AttachImageFiles(images, true, std::u16string()) && object->Save(0, true, false);
      }))
    return kStatusNotAdded;
  frame.Changed();
  return kStatusOk;
}

I2 RegenJob(P& proxy) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  // Regeneration is refused while the view is busy, so the client has to call again later.
  if (!frame.ViewIdle()) return kStatusViewBusy;
  frame.Doc()->Regen();
  return kStatusOk;
}

}  // namespace office::automation::methods
