// Line, arc and circle methods.
#include <cmath>

#include "db_objects.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "internal/text_field.h"
#include "survey_doc.h"

namespace office::automation::methods {
namespace {

// The line between two named points, either way round; 0 when none.
kdx::ObjectId FindLine(const ConvertContext& c, const std::u16string& start, const std::u16string& end) {
  // Both names must lead to a point. The search then goes through the lines of the first point, so
  // only the second has to be compared, with either end: a line stored from 1 to 2 is also found
  // for 2 and 1.
  const kdx::ObjectId a = PointIdFromName(c, start);
  const kdx::ObjectId b = PointIdFromName(c, end);
  if (a == 0 || b == 0) return 0;
  kdx::UDBPoint point(c.doc);
  if (!point.Load(a)) return 0;
  for (kdx::ObjectId id : point.GetAllLines()) {
    kdx::UDBLine line(c.doc);
    // A line that does not load is passed over and the search goes on.
    if (line.Load(id) && (line.GetStartPoint() == b || line.GetEndPoint() == b)) return id;
  }
  return 0;
}

// The arc from the first named point to the second; 0 when none.
kdx::ObjectId FindArc(const ConvertContext& c, const std::u16string& start, const std::u16string& end) {
  // Direction counts here, unlike in FindLine: an arc stored from 1 to 2 is not found for 2 to 1,
  // and StoreArc then treats the swapped pair as a new arc. Both ends are therefore compared,
  // though the arcs come from the first point.
  const kdx::ObjectId a = PointIdFromName(c, start);
  const kdx::ObjectId b = PointIdFromName(c, end);
  if (a == 0 || b == 0) return 0;
  kdx::UDBPoint point(c.doc);
  if (!point.Load(a)) return 0;
  for (kdx::ObjectId id : point.GetAllArcs()) {
    kdx::UDBArc arc(c.doc);
    if (arc.Load(id) && arc.GetStartPoint() == a && arc.GetEndPoint() == b) return id;
  }
  return 0;
}

// Both ends of the arc lie on the circle round its centre.
bool ArcIsConsistent(const ConvertContext& c, const kdx::UDBArc& arc) {
  // All three points must load, since the radius is not taken from the arc but measured between
  // them.
  kdx::UDBPoint centre(c.doc), start(c.doc), end(c.doc);
  if (!centre.Load(arc.GetCentrePoint()) || !start.Load(arc.GetStartPoint()) || !end.Load(arc.GetEndPoint()))
    return false;
  // Distance in plan: heights play no part.
  auto distance = [&](const kdx::UDBPoint& p) {
    return std::hypot(p.GetPosition().x - centre.GetPosition().x, p.GetPosition().y - centre.GetPosition().y);
  };
  const double radius = distance(start);
  // The tolerance grows with the radius but not below that of radius 1: at radius 500 the end may
  // be off by 0.0005, at radius 0.2 by 0.000001.
  return std::fabs(distance(end) - radius) <= 1e-6 * std::fmax(1.0, radius);
}

// Adds or replaces the line of the record; writes its identifier into the record.
I2 StoreLine(CallFrame& frame, UExLine& r, bool replace) {
  // Looks for a line between the record's two points, converts the record onto the found or a new
  // line, checks the ends and saves. The caller must already have checked the job and the idle
  // view, as AddOne and AddArray do.
  const ConvertContext c = ContextOf(frame);
  const kdx::ObjectId found = FindLine(c, ReadField(r.start), ReadField(r.end));
  kdx::UDBLine line(frame.Doc());
  // An existing line is refused without `replace`; with it, the line is loaded so that the save
  // rewrites that line.
  if (found != 0 && (!replace || !line.Load(found))) return kStatusNotAdded;
  if (I2 status = LineFromRecord(c, r, line); status != kStatusOk) return status;
  // Tested after the conversion, on the identifiers the line really holds: an end of 0 names no
  // point, and a line needs two different ones.
  if (line.GetStartPoint() == 0 || line.GetEndPoint() == 0 || line.GetStartPoint() == line.GetEndPoint())
    return kStatusNotAdded;
  const std::u16string note = ReadField(r.note);
  // Layer, line and note are one unit for AllOrNothing, and the first step that fails ends it with
  // false. The note comes after Save, so the line is already stored when its extended data is
  // written. An empty note is not written at all.
  const bool saved = AllOrNothing(frame.Doc(), [&] {
    return PutOnLayer(c, line, ReadField(r.layer)) && line.Save(found ? 4 : 1, false, false) &&
           (note.empty() || line.SaveExtendedData(1, note));
  });
  if (!saved) return kStatusNotAdded;
  frame.Changed();
  // Read after the save, when a new line has been stored. `r` is the caller's copy; AddOne carries
  // it on to the client's record.
  r.id = static_cast<I4>(line.GetId());
  return kStatusOk;
}

// Follows the same path as StoreLine, with two differences: the existing arc is looked up by
// direction, and the geometry must fit before anything is saved.
I2 StoreArc(CallFrame& frame, UExArc& r, bool replace) {
  const ConvertContext c = ContextOf(frame);
  const kdx::ObjectId found = FindArc(c, ReadField(r.start), ReadField(r.end));
  kdx::UDBArc arc(frame.Doc());
  if (found != 0 && (!replace || !arc.Load(found))) return kStatusNotAdded;
  if (I2 status = ArcFromRecord(c, r, arc); status != kStatusOk) return status;
  // The cheap tests on the identifiers come first, so ArcIsConsistent loads points only for an arc
  // with two different ends.
  if (arc.GetStartPoint() == 0 || arc.GetEndPoint() == 0 || arc.GetStartPoint() == arc.GetEndPoint() ||
      !ArcIsConsistent(c, arc))
    return kStatusNotAdded;
  const std::u16string note = ReadField(r.note);
  const bool saved = AllOrNothing(frame.Doc(), [&] {
    return PutOnLayer(c, arc, ReadField(r.layer)) && arc.Save(found ? 4 : 1, false, false) &&
           (note.empty() || arc.SaveExtendedData(1, note));
  });
  if (!saved) return kStatusNotAdded;
  frame.Changed();
  r.id = static_cast<I4>(arc.GetId());
  return kStatusOk;
}

// Shared entry for a single line or arc; `store` is StoreLine or StoreArc. The record's size is
// checked before the job, so a record that is too small gets kStatusBadArgument even when no job
// is open.
template <typename R, typename Store>
I2 AddOne(P& proxy, Io record, bool replace, Store store) {
  if (!HoldsRecord<R>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  R r = RecordIn<R>(record);
  if (I2 status = store(frame, r, replace); status != kStatusOk) return status;
  // Reached only after a successful store: on a failure the client's record stays as it was sent.
  WriteBack(record, r);
  return kStatusOk;
}

// Stores the entries one by one, each with `replace` on, so a later entry for the same two points
// rewrites an earlier one. The identifiers go into this function's own list and are not copied
// back to the client.
template <typename R, typename Store>
I2 AddArray(P& proxy, I4 count, Io records, Store store) {
  std::vector<R> list;
  if (!TakeEntries(records, count, list)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  bool failed = false;
  // Each entry is tried, whatever happened to those before it. If the second of three fails, the
  // first and third stay stored and the answer is still kStatusNotAdded, so that status does not
  // mean that nothing was added.
  for (R& r : list) failed |= store(frame, r, true) != kStatusOk;
  return failed ? kStatusNotAdded : kStatusOk;
}

// Shared lookup by two point names; `find` is FindLine or FindArc and decides whether the order of
// the names matters.
template <typename R, typename O, typename ToRecord, typename Find>
I2 GetByNames(P& proxy, In start, In end, Io record, ToRecord to_record, Find find) {
  if (!HoldsRecord<R>(record)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  const kdx::ObjectId id = find(ContextOf(frame), TextOf(start), TextOf(end));
  O object(frame.Doc());
  // An unknown name, a pair without an object and an object that fails to load all give the same
  // answer.
  if (id == 0 || !object.Load(id)) return kStatusNotFound;
  // Starts zeroed and not from the client's record, so nothing the client left there gets into the
  // conversion.
  R r{};
  to_record(ContextOf(frame), object, r);
  WriteBack(record, r);
  return kStatusOk;
}

}  // namespace

I2 GetLineDataById(P& proxy, I4 id, Io record) {
  return GetById<UExLine, kdx::UDBLine>(proxy, id, record, LineToRecord);
}
I2 GetLineDataByNames(P& proxy, In start, In end, Io record) {
  return GetByNames<UExLine, kdx::UDBLine>(proxy, start, end, record, LineToRecord, FindLine);
}
I2 AddLineData(P& proxy, Io record, bool replace) { return AddOne<UExLine>(proxy, record, replace, StoreLine); }
I2 GetNextLineData(P& proxy, Io record, I4 handle) {
  return GetNext<UExLine, kdx::UDBLine>(proxy, record, handle, LineToRecord);
}
I2 DeleteLineData(P& proxy, Io record) { return DeleteByRecord<UExLine, kdx::UDBLine>(proxy, record); }

I2 AddArcData(P& proxy, Io record, bool replace) { return AddOne<UExArc>(proxy, record, replace, StoreArc); }
I2 GetArcDataById(P& proxy, I4 id, Io record) { return GetById<UExArc, kdx::UDBArc>(proxy, id, record, ArcToRecord); }
// The names must be given in the arc's own direction, start first; GetLineDataByNames takes them
// either way round.
I2 GetArcDataByNames(P& proxy, In start, In end, Io record) {
  return GetByNames<UExArc, kdx::UDBArc>(proxy, start, end, record, ArcToRecord, FindArc);
}
I2 GetNextArcData(P& proxy, Io record, I4 handle) {
  return GetNext<UExArc, kdx::UDBArc>(proxy, record, handle, ArcToRecord);
}
I2 DeleteArcData(P& proxy, Io record) { return DeleteByRecord<UExArc, kdx::UDBArc>(proxy, record); }

I2 AddLineDataArray(P& proxy, I4 count, Io records) { return AddArray<UExLine>(proxy, count, records, StoreLine); }
I2 AddArcDataArray(P& proxy, I4 count, Io records) { return AddArray<UExArc>(proxy, count, records, StoreArc); }

I2 GetCadCircle(P& proxy, I4 id, Io record) {
  return GetById<UExCircle, kdx::UDBCircle>(proxy, id, record, CircleToRecord);
}

// Adds a circle on each call: saving the same record twice makes two circles.
I2 SaveCadCircle(P& proxy, Io record) {
  if (!HoldsRecord<UExCircle>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  UExCircle r = RecordIn<UExCircle>(record);
  const ConvertContext c = ContextOf(frame);
  kdx::UDBCircle circle(frame.Doc());  // always a new circle: the record's identifier is not used
  if (I2 status = CircleFromRecord(c, r, circle); status != kStatusOk) return status;
  const std::u16string note = ReadField(r.note);
  const bool saved = AllOrNothing(frame, [&] {
    return PutOnLayer(c, circle, ReadField(r.layer)) && circle.Save(1, false, false) &&
           (note.empty() || circle.SaveExtendedData(1, note));
  });
  // Takes the result of the save along with the new identifier, and its answer is the method's
  // status, for a failed save too.
  return FinishAdd(frame, saved, record, r, circle.GetId());
}

I2 DeleteCadCircle(P& proxy, Io record) {
  if (!HoldsRecord<UExCircle>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  const UExCircle r = RecordIn<UExCircle>(record);
  kdx::UDBCircle circle(frame.Doc());
  // The circle is found by the record's identifier alone; its other fields are not looked at. An
  // identifier of 0 is refused without a load.
  if (r.id == 0 || !circle.Load(static_cast<kdx::ObjectId>(r.id))) return kStatusNotFound;
  if (!circle.Delete(2, true)) return kStatusNotDeleted;
  // Reached only once the delete has succeeded, so a refused delete does not mark the job as
  // changed.
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
