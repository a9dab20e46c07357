// Point methods: read, add or replace, walk, delete, and the job's next point number.
#include "db_objects.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "internal/text_field.h"
#include "survey_doc.h"

namespace office::automation::methods {

I2 GetPointDataByID(P& proxy, I4 id, Io record) {
  return GetById<UExPoint, kdx::UDBPoint>(proxy, id, record, PointToRecord);
}

// The name is turned into an identifier first, then read as GetPointDataByID would; a name without
// a point and a point that fails to load both give kStatusNotFound.
I2 GetPointDataByName(P& proxy, In name, Io record) {
  if (!HoldsRecord<UExPoint>(record)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  const kdx::ObjectId id = PointIdFromName(ContextOf(frame), TextOf(name));
  if (id == 0) return kStatusNotFound;
  kdx::UDBPoint point(frame.Doc());
  if (!point.Load(id)) return kStatusNotFound;
  UExPoint r{};
  PointToRecord(ContextOf(frame), point, r);
  WriteBack(record, r);
  return kStatusOk;
}

// Adds a point or, with `replace`, rewrites the one of that name. The name is the key: the
// record's identifier is not used for the lookup.
I2 AddPointData(P& proxy, Io record, bool replace) {
  if (!HoldsRecord<UExPoint>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  UExPoint r = RecordIn<UExPoint>(record);
  WriteField(r.code, ReadField(r.code, 15));  // the code is kept and written back cut to 15
  const std::u16string name = ReadField(r.name);
  // Checked before the lookup, so an unusable name is refused as kStatusInvalid whether or not
  // `replace` is set.
  if (!IsValidObjectName(name)) return kStatusInvalid;
  const ConvertContext c = ContextOf(frame);
  const kdx::ObjectId existing = frame.Doc()->GetPoint(name);
  if (existing != 0 && !replace) return kStatusNotAdded;
  kdx::UDBPoint point(frame.Doc());
  // Loaded before the conversion so that the save rewrites this point, and lines or polygons that
  // refer to its identifier still find it.
  if (existing != 0 && !point.Load(existing)) return kStatusNotAdded;
  if (I2 status = PointFromRecord(c, r, point); status != kStatusOk) return status;
  const std::u16string note = ReadField(r.note);
  // The layer is set before the point is saved, and the note is written once the point is stored.
  // An empty note is skipped, so replacing a point does not write over its note.
  const bool saved = AllOrNothing(frame, [&] {
    return PutOnLayer(c, point, ReadField(r.layer)) && point.Save(existing ? 4 : 1, false, false) &&
           (note.empty() || point.SaveExtendedData(1, note));
  });
  return FinishAdd(frame, saved, record, r, point.GetId());
}

I2 GetNextPointData(P& proxy, Io record, I4 handle) {
  return GetNext<UExPoint, kdx::UDBPoint>(proxy, record, handle, PointToRecord);
}

I2 DeletePointData(P& proxy, Io record) { return DeleteByRecord<UExPoint, kdx::UDBPoint>(proxy, record); }

I2 GetNextPointID(P& proxy, Io name) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  const std::u16string next = frame.Doc()->GetNextPointNumber(u"");
  // The string must come in long enough, as it is not enlarged here: the number "105" needs 3
  // units, and a shorter string is refused with nothing written.
  if (!name.present || name.text.size() < next.size()) return kStatusBadArgument;
  std::copy(next.begin(), next.end(), name.text.begin());
  return kStatusOk;
}

I2 SetNextPointID(P& proxy, Io name) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  // Comes after the tests for job and view, so a client that sends an empty name while the view is
  // busy is told kStatusViewBusy.
  if (!name.present || TextOf(name).empty()) return kStatusBadArgument;
  frame.Doc()->SetCurrentPointNumber(TextOf(name));
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
