// String methods: open polylines through named points, with their vertex lists.
#include "db_objects.h"
#include "internal/figure_lookup.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "internal/text_field.h"
#include "survey_doc.h"

namespace office::automation::methods {
namespace {

// The string that runs from the first named point to the second; 0 when none.
kdx::ObjectId FindString(const ConvertContext& c, const std::u16string& first, const std::u16string& last) {
  // The match is by direction and by exact ends: for a string through points 1, 2, 3 the pair (1,
  // 3) finds it, while (3, 1) and (1, 2) give 0.
  const kdx::ObjectId a = PointIdFromName(c, first);
  const kdx::ObjectId b = PointIdFromName(c, last);
  // Equal ends give 0 too, so a string that closes on its own first point can't be found by point
  // names.
  if (a == 0 || b == 0 || a == b) return 0;
  kdx::UDBPoint point(c.doc);
  if (!point.Load(a)) return 0;
  // Only the polylines of the first point are searched, and the first one whose end vertices match
  // wins if several share both ends.
  for (kdx::ObjectId id : point.GetAllPolylines()) {
    kdx::UDBPolyLine s(c.doc);
    if (s.Load(id) && s.GetCount() > 0 && s.GetIdAt(0) == a && s.GetIdAt(s.GetCount() - 1) == b) return id;
  }
  return 0;
}

// An id is passed on unchecked, so the callers depend on the result of Load to learn whether the
// string exists.
kdx::ObjectId Find(const ConvertContext& c, const FigureKey& key) {
  switch (key.by) {
    case FigureKey::By::kId: return key.id;
    case FigureKey::By::kPointNames: return FindString(c, key.first, key.second);
    case FigureKey::By::kName: break;
  }
  return FindFigureByName<kdx::UDBPolyLine>(c, key.first, [](const kdx::UDBPolyLine&) { return true; });
}

// The record is checked before the document is asked for, so a bad record answers
// kStatusBadArgument even when no job is open.
I2 StringRecord(P& proxy, Io record, const FigureKey& key) {
  if (!HoldsRecord<UExString>(record)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::UDBPolyLine s(frame.Doc());
  if (!s.Load(Find(ContextOf(frame), key))) return kStatusNotFound;
  UExString r{};
  // StringToRecord fills both outputs; the vertices are dropped here and delivered by
  // StringVertices instead.
  std::vector<UExStringVertexName> vertices;
  StringToRecord(ContextOf(frame), s, r, vertices);
  WriteBack(record, r);
  return kStatusOk;
}

// The list is looked at last, so a missing job or string is reported ahead of an unsuitable list.
I2 StringVertices(P& proxy, Io list, const FigureKey& key) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::UDBPolyLine s(frame.Doc());
  if (!s.Load(Find(ContextOf(frame), key))) return kStatusNotFound;
  UExString r{};
  std::vector<UExStringVertexName> vertices;
  StringToRecord(ContextOf(frame), s, r, vertices);
  return DeliverVertices(list, r.vertex_count, vertices) ? kStatusOk : kStatusBadArgument;
}

}  // namespace

I2 GetStringDataById(P& proxy, I4 id, Io record) { return StringRecord(proxy, record, FigureKey::Id(id)); }
I2 GetStringDataByNames(P& proxy, In first, In last, Io record) {
  return StringRecord(proxy, record, FigureKey::Points(TextOf(first), TextOf(last)));
}
I2 GetStringDataByStrName(P& proxy, In name, Io record) {
  return StringRecord(proxy, record, FigureKey::Name(TextOf(name)));
}
I2 GetVertexDataById(P& proxy, I4 id, Io vertices) { return StringVertices(proxy, vertices, FigureKey::Id(id)); }
I2 GetVertexDataByNames(P& proxy, In first, In last, Io vertices) {
  return StringVertices(proxy, vertices, FigureKey::Points(TextOf(first), TextOf(last)));
}
I2 GetVertexDataByStrName(P& proxy, In name, Io vertices) {
  return StringVertices(proxy, vertices, FigureKey::Name(TextOf(name)));
}

// A string is identified by its two end points: with 1-2-3 stored, adding 1-5-3 needs `replace`,
// while 3-2-1 counts as a new string. With `replace` set and no match, the string is simply added.
I2 AddStringData(P& proxy, Io record, Io vertex_list, bool replace) {
  if (!HoldsRecord<UExString>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  UExString r = RecordIn<UExString>(record);
  std::vector<UExStringVertexName> vertices;
  // The expected number of vertices comes from the caller's record, so the record must be read
  // before the list.
  if (!TakeEntries(vertex_list, r.vertex_count, vertices)) return kStatusBadArgument;
  if (vertices.size() < 2) return kStatusNotAdded;
  const ConvertContext c = ContextOf(frame);
  const kdx::ObjectId found = FindString(c, ReadField(vertices.front().point), ReadField(vertices.back().point));
  kdx::UDBPolyLine s(frame.Doc());
  // Load runs only for a replacement, leaving `s` as the stored string; otherwise `s` stays a new
  // object.
  if (found != 0 && (!replace || !s.Load(found))) return kStatusNotAdded;
  // The stored vertices must go before StringFromRecord runs, so that the new list replaces them.
  s.RemovePtsAt(0, s.GetCount());
  if (I2 status = StringFromRecord(c, r, vertices, s); status != kStatusOk) return status;
  // Both end vertices need a point id, since FindString compares these ids.
  if (s.GetCount() == 0 || s.GetIdAt(0) == 0 || s.GetIdAt(s.GetCount() - 1) == 0) return kStatusNotAdded;
  const std::u16string note = ReadField(r.note);
  // Layer, save and note run in this order and stop at the first failure, which makes the whole
  // step count as not saved. An empty note skips SaveExtendedData.
  const bool saved = AllOrNothing(frame, [&] {
    return PutOnLayer(c, s, ReadField(r.layer)) && s.Save(found ? 4 : 1, false, false) &&
           (note.empty() || s.SaveExtendedData(1, note));
  });
  return FinishAdd(frame, saved, record, r, s.GetId());
}

// The iteration gives records alone; the vertices are converted and discarded, and callers get
// them through the GetVertexData methods.
I2 GetNextStringData(P& proxy, Io record, I4 handle) {
  return GetNext<UExString, kdx::UDBPolyLine>(proxy, record, handle,
                                              [](const ConvertContext& c, const kdx::UDBPolyLine& s, UExString& r) {
                                                std::vector<UExStringVertexName> vertices;
                                                StringToRecord(c, s, r, vertices);
                                              });
}

I2 DeleteStringData(P& proxy, Io record) { return DeleteByRecord<UExString, kdx::UDBPolyLine>(proxy, record); }

}  // namespace office::automation::methods
