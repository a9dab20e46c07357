// Lot, polygon, area and polyline methods. Lots are polygons of sub-type 1; the lot searches (by
// point names, by name, the lot enumeration) and the lot delete keep to them.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "db_objects.h"
#include "internal/figure_lookup.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "internal/text_field.h"
#include "survey_doc.h"

namespace office::automation::methods {
namespace {

// Used both to recognise lots and to mark them: AddLotData sets it, and the searches, the
// enumeration and the delete test for it.
constexpr int kLotSubType = 1;

bool IsLot(const kdx::UDBPolygon& p) { return p.GetSubType() == kLotSubType; }

// The first polygon of the first named point that holds both points (lots only when `lots`).
kdx::ObjectId FindPolygon(const ConvertContext& c, const std::u16string& first, const std::u16string& second,
                          bool lots) {
  // Two different points are needed; the same point given twice would match any polygon it belongs
  // to.
  const kdx::ObjectId a = PointIdFromName(c, first);
  const kdx::ObjectId b = PointIdFromName(c, second);
  if (a == 0 || b == 0 || a == b) return 0;
  kdx::UDBPoint point(c.doc);
  if (!point.Load(a)) return 0;
  for (kdx::ObjectId id : point.GetAllPolygons()) {
    kdx::UDBPolygon p(c.doc);
    // A polygon that fails to load, or is no lot when lots are wanted, is passed over and the
    // search goes on.
    if (!p.Load(id) || (lots && !IsLot(p))) continue;
    bool has_a = false, has_b = false;
    // The points may stand anywhere in the polygon, in either order, and need not be neighbours:
    // 1-2-3-4 is found for 1 and 3. Where two lots share the edge 2-3, the one listed first for
    // the first point is returned.
    for (int k = 0; k < p.GetCount(); ++k) {
      has_a |= p.GetIdAt(k) == a;
      has_b |= p.GetIdAt(k) == b;
    }
    if (has_a && has_b) return id;
  }
  return 0;
}

// Turns a key into an identifier. A key by identifier is passed on unchecked, so `lots` has no
// effect on it; the two searches by name answer for lots only when it is set.
kdx::ObjectId Find(const ConvertContext& c, const FigureKey& key, bool lots) {
  switch (key.by) {
    case FigureKey::By::kId: return key.id;
    case FigureKey::By::kPointNames: return FindPolygon(c, key.first, key.second, lots);
    case FigureKey::By::kName: break;
  }
  // Reached for a key by name; `first` then holds the figure's name.
  return FindFigureByName<kdx::UDBPolygon>(c, key.first, [&](const kdx::UDBPolygon& p) { return !lots || IsLot(p); });
}

// The conversion also produces the vertices, but the record methods drop them here: a client
// fetches them with the matching vertex method.
void LotOut(const ConvertContext& c, const kdx::UDBPolygon& p, UExLot& r) {
  std::vector<UExStringVertexName> vertices;
  LotToRecord(c, p, r, vertices);
}
void PolygonOut(const ConvertContext& c, const kdx::UDBPolygon& p, UExPolygon& r) {
  std::vector<UExStringVertexName> vertices;
  PolygonToRecord(c, p, r, vertices);
}

template <typename R, typename ToRecord>
I2 FigureRecord(P& proxy, Io record, const FigureKey& key, bool lots, ToRecord to_record) {
  if (!HoldsRecord<R>(record)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::UDBPolygon p(frame.Doc());
  // An unsuccessful search gives 0, which goes straight to Load; its failure is what becomes
  // kStatusNotFound.
  if (!p.Load(Find(ContextOf(frame), key, lots))) return kStatusNotFound;
  R r{};
  to_record(ContextOf(frame), p, r);
  WriteBack(record, r);
  return kStatusOk;
}

// Serves lots too, with the polygon conversion, since only the vertices and their count are
// needed. The record is not delivered, so a client that wants the count beforehand has to read it
// from the record method.
I2 FigureVertices(P& proxy, Io list, const FigureKey& key, bool lots) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::UDBPolygon p(frame.Doc());
  if (!p.Load(Find(ContextOf(frame), key, lots))) return kStatusNotFound;
  UExPolygon r{};
  std::vector<UExStringVertexName> vertices;
  PolygonToRecord(ContextOf(frame), p, r, vertices);
  return DeliverVertices(list, r.vertex_count, vertices) ? kStatusOk : kStatusBadArgument;
}

// AddLotData and AddPolygonData: `from_record` converts, `finish` stores what is particular to the
// kind (sub-type, lot data) after the polygon is saved.
template <typename R, typename FromRecord, typename Finish>
I2 AddFigure(P& proxy, Io record, Io vertex_list, bool replace, bool lots, FromRecord from_record, Finish finish) {
  if (!HoldsRecord<R>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  R r = RecordIn<R>(record);
  std::vector<UExStringVertexName> vertices;
  // The number of vertices comes from the record, so `vertex_count` must be set to match the list
  // the client sends.
  if (!TakeEntries(vertex_list, r.vertex_count, vertices)) return kStatusBadArgument;
  if (vertices.size() < 3) return kStatusNotAdded;
  const ConvertContext c = ContextOf(frame);
  // A figure counts as existing when one polygon holds the first two vertices, whatever the rest
  // are. A new lot 2-3-7 sent beside a lot 1-2-3-4 therefore finds that lot: it is refused without
  // `replace` and rewrites it with it. The vertex the list starts from decides which pair is
  // compared.
  const kdx::ObjectId found = FindPolygon(c, ReadField(vertices[0].point), ReadField(vertices[1].point), lots);
  kdx::UDBPolygon p(frame.Doc());
  if (found != 0 && (!replace || !p.Load(found))) return kStatusNotAdded;
  // Empties a loaded polygon so that its old vertices do not stay among the new ones; a new
  // polygon has none to remove.
  p.RemovePtsAt(0, p.GetCount());
  if (I2 status = from_record(c, r, vertices, p); status != kStatusOk) return status;
  // The count is tested again because this one is taken after the conversion. The first two must
  // be real points, as they are what a later search by the same list starts from.
  if (p.GetCount() < 2 || p.GetIdAt(0) == 0 || p.GetIdAt(1) == 0) return kStatusNotAdded;
  const std::u16string note = ReadField(r.note);
  const bool saved = AllOrNothing(frame, [&] {
    if (!PutOnLayer(c, p, ReadField(r.layer))) return false;
    // Runs before Save, so a sub-type set here is stored with the polygon. The centroid follows
    // the conversion because it depends on the new vertices.
    finish(r, p);
    p.SetCentroid();
    if (!p.Save(found ? 4 : 1, false, false)) return false;
    if (!note.empty() && !p.SaveExtendedData(1, note)) return false;
    // Compiled for lots only, so a record type without `data` can use this template as well.
    if constexpr (std::is_same_v<R, UExLot>) {
      // The four texts go to extended data 3 to 6. Unlike the note they are written even when
      // empty, so replacing a lot clears texts that the new record leaves blank.
      for (int k = 0; k < 4; ++k)
        if (!p.SaveExtendedData(3 + k, ReadField(r.data[k]))) return false;
    }
    return true;
  });
  return FinishAdd(frame, saved, record, r, p.GetId());
}

// The area is a double written into a text argument: 8 bytes, hence at least 4 UTF-16 units. The
// sub-type is not tested, so GetLotArea answers for any polygon.
I2 Area(P& proxy, I4 id, Io area) {
  if (!area.present || area.text.size() < 4) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::UDBPolygon p(frame.Doc());
  if (!p.Load(static_cast<kdx::ObjectId>(id))) return kStatusNotFound;
  const double value = p.GetArea();
  std::memcpy(area.Bytes(), &value, sizeof value);
  return kStatusOk;
}

}  // namespace

// Passes false for `lots`, as the identifier already settles which polygon is meant; one that is
// not a lot is converted to a lot record too.
I2 GetLotDataById(P& proxy, I4 id, Io record) {
  return FigureRecord<UExLot>(proxy, record, FigureKey::Id(id), false, LotOut);
}
I2 GetLotDataByNames(P& proxy, In first, In second, Io record) {
  return FigureRecord<UExLot>(proxy, record, FigureKey::Points(TextOf(first), TextOf(second)), true, LotOut);
}
I2 GetLotDataByLotName(P& proxy, In name, Io record) {
  return FigureRecord<UExLot>(proxy, record, FigureKey::Name(TextOf(name)), true, LotOut);
}
I2 GetVertexDataByLotId(P& proxy, I4 id, Io vertices) {
  return FigureVertices(proxy, vertices, FigureKey::Id(id), false);
}
I2 GetLotVertexDataByNames(P& proxy, In first, In second, Io vertices) {
  return FigureVertices(proxy, vertices, FigureKey::Points(TextOf(first), TextOf(second)), true);
}
I2 GetVertexDataByLotName(P& proxy, In name, Io vertices) {
  return FigureVertices(proxy, vertices, FigureKey::Name(TextOf(name)), true);
}

I2 GetPolygonDataById(P& proxy, I4 id, Io record) {
  return FigureRecord<UExPolygon>(proxy, record, FigureKey::Id(id), false, PolygonOut);
}
// Lots are polygons as well and are not filtered out, so the answer may be a lot when it is the
// first to hold both points.
I2 GetPolygonDataByNames(P& proxy, In first, In second, Io record) {
  return FigureRecord<UExPolygon>(proxy, record, FigureKey::Points(TextOf(first), TextOf(second)), false,
                                  PolygonOut);
}
I2 GetPolygonDataByPolygonName(P& proxy, In name, Io record) {
  return FigureRecord<UExPolygon>(proxy, record, FigureKey::Name(TextOf(name)), false, PolygonOut);
}
I2 GetVertexDataByPolygonId(P& proxy, I4 id, Io vertices) {
  return FigureVertices(proxy, vertices, FigureKey::Id(id), false);
}
I2 GetPolygonVertexDataByNames(P& proxy, In first, In second, Io vertices) {
  return FigureVertices(proxy, vertices, FigureKey::Points(TextOf(first), TextOf(second)), false);
}
I2 GetVertexDataByPolygonName(P& proxy, In name, Io vertices) {
  return FigureVertices(proxy, vertices, FigureKey::Name(TextOf(name)), false);
}

// `lots` is true, so only a lot can be found and replaced: a polygon of another sub-type on the
// same points is left alone and the lot is added next to it.
I2 AddLotData(P& proxy, Io record, Io vertices, bool replace) {
  return AddFigure<UExLot>(proxy, record, vertices, replace, true, LotFromRecord,
                           [](const UExLot&, kdx::UDBPolygon& p) { p.SetSubType(kLotSubType); });
}

I2 AddPolygonData(P& proxy, Io record, Io vertices, bool replace) {
  return AddFigure<UExPolygon>(proxy, record, vertices, replace, false, PolygonFromRecord,
                               [](const UExPolygon& r, kdx::UDBPolygon& p) {
                                 const int sub_type = SubTypeFromText(ReadField(r.sub_type));
                                 // A negative result sets nothing, and the polygon keeps the
                                 // sub-type it has at this point.
                                 if (sub_type >= 0) p.SetSubType(sub_type);
                               });
}

// IsLot is handed to the enumeration as its filter; GetNextPolygonData passes none, so its walk
// includes lots.
I2 GetNextLotData(P& proxy, Io record, I4 handle) {
  return GetNext<UExLot, kdx::UDBPolygon>(proxy, record, handle, LotOut, IsLot);
}
I2 GetNextPolygonData(P& proxy, Io record, I4 handle) {
  return GetNext<UExPolygon, kdx::UDBPolygon>(proxy, record, handle, PolygonOut);
}

// The same filter guards the delete, while DeletePolygonData has none and accepts a lot's record
// too.
I2 DeleteLotData(P& proxy, Io record) { return DeleteByRecord<UExLot, kdx::UDBPolygon>(proxy, record, IsLot); }
I2 DeletePolygonData(P& proxy, Io record) { return DeleteByRecord<UExPolygon, kdx::UDBPolygon>(proxy, record); }

I2 GetLotArea(P& proxy, I4 id, Io area) { return Area(proxy, id, area); }
I2 GetPolygonArea(P& proxy, I4 id, Io area) { return Area(proxy, id, area); }

// Adds a new polyline on each call; there is no search for an existing one and no `replace`. It is
// stored as a UDBDimension, the class DeletePolylineData loads.
I2 AddPolylineData(P& proxy, Io record, Io vertex_list) {
  if (!HoldsRecord<UExPolyline>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  UExPolyline r = RecordIn<UExPolyline>(record);
  std::vector<UExPolylineVertex> vertices;
  if (!TakeEntries(vertex_list, r.vertex_count, vertices)) return kStatusBadArgument;
  // An open figure needs two vertices, where AddFigure asks for three.
  if (vertices.size() < 2) return kStatusNotAdded;
  const ConvertContext c = ContextOf(frame);
  kdx::UDBDimension polyline(frame.Doc());
  if (I2 status = PolylineFromRecord(c, r, vertices, polyline); status != kStatusOk) return status;
  const bool saved =
      AllOrNothing(frame, [&] { return PutOnLayer(c, polyline, ReadField(r.layer)) && polyline.Save(1, false, false); });
  return FinishAdd(frame, saved, record, r, polyline.GetId());
}

I2 DeletePolylineData(P& proxy, I4 id) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  kdx::UDBDimension polyline(frame.Doc());
  // UDBDimension covers more than one type, so the type is tested before the delete: an identifier
  // of another type is left alone and gets the same answer as one that does not load.
  if (!polyline.Load(static_cast<kdx::ObjectId>(id)) || polyline.GetType() != 6) return kStatusNotDeleted;
  if (!polyline.Delete(2, true)) return kStatusNotDeleted;
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
