// The shapes that many methods share: read by identifier, walk an enumeration, delete by the
// record's identifier, deliver a vertex list. Each takes the record type, the survey-database
// class and the conversion to the record.
#pragma once

#include <cstring>
#include <typeinfo>
#include <vector>

#include "db_objects.h"
#include "internal/call_frame.h"
#include "internal/record_conversions.h"
#include "status_codes.h"

namespace office::automation {

inline ConvertContext ContextOf(const CallFrame& frame) { return ConvertContext{frame.Doc(), frame.Job()}; }

// Argument check, document, load by identifier, convert into a fresh record, write back.
template <typename R, typename O, typename ToRecord>
std::int16_t GetById(UKdrxProxy& proxy, std::int32_t id, AutoString& record, ToRecord to_record,
                     R defaults = R{}) {
  if (!HoldsRecord<R>(record)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  O object(frame.Doc());
  if (!object.Load(static_cast<kdx::ObjectId>(id))) return kStatusNotFound;
  R r = defaults;
  to_record(ContextOf(frame), object, r);
  WriteBack(record, r);
  return kStatusOk;
}

// The cursor of a handle if it enumerates objects of class O; the status to answer otherwise.
template <typename O>
O* CursorOf(UKdrxProxy& proxy, std::int32_t handle, std::int16_t& status) {
  UKdrxProxy::CursorState state;
  kdx::UDBObject* cursor = proxy.FindCursor(handle, &state);
  status = state == UKdrxProxy::CursorState::kJobClosed ? kStatusNoJob : kStatusNoMore;
  // The class must match exactly: a string cursor is no polygon cursor, nor the other way round.
  return cursor && typeid(*cursor) == typeid(O) ? static_cast<O*>(cursor) : nullptr;
}

// Argument check, document, the next object of the handle's enumeration (those `accept` takes),
// converted into the caller's record, written back.
template <typename R, typename O, typename ToRecord, typename Accept>
std::int16_t GetNext(UKdrxProxy& proxy, AutoString& record, std::int32_t handle, ToRecord to_record,
                     Accept accept) {
  if (!HoldsRecord<R>(record)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  std::int16_t status = kStatusOk;
  O* cursor = CursorOf<O>(proxy, handle, status);
  if (!cursor) return status;
  do {
    if (cursor->Next() == 0) return kStatusNoMore;
  } while (!accept(*cursor));
  R r{};
  to_record(ConvertContext{cursor->GetDocument(), frame.Job()}, *cursor, r);
  WriteBack(record, r);
  return kStatusOk;
}

template <typename R, typename O, typename ToRecord>
std::int16_t GetNext(UKdrxProxy& proxy, AutoString& record, std::int32_t handle, ToRecord to_record) {
  return GetNext<R, O>(proxy, record, handle, to_record, [](const O&) { return true; });
}

// Argument check, document, command check, record in; deletes the object of the record's
// identifier when it is of class O and `accept` takes it.
template <typename R, typename O, typename Accept>
std::int16_t DeleteByRecord(UKdrxProxy& proxy, AutoString& record, Accept accept) {
  if (!HoldsRecord<R>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  const R r = RecordIn<R>(record);
  const auto id = static_cast<kdx::ObjectId>(r.id);
  if (id == 0) return kStatusNotDeleted;
  O object(frame.Doc());
  if (!object.Load(id) || !accept(object)) return kStatusNotDeleted;
  if (!object.Delete(2, true)) return kStatusNotDeleted;
  frame.Changed();
  return kStatusOk;
}

template <typename R, typename O>
std::int16_t DeleteByRecord(UKdrxProxy& proxy, AutoString& record) {
  return DeleteByRecord<R, O>(proxy, record, [](const O&) { return true; });
}

// The end of an addition: when the object was stored, the job is marked modified, its identifier
// goes into the record and the record is written back; otherwise nothing is written.
template <typename R>
std::int16_t FinishAdd(CallFrame& frame, bool saved, AutoString& record, R& r, kdx::ObjectId id) {
  if (!saved) return kStatusNotAdded;
  frame.Changed();
  r.id = static_cast<std::int32_t>(id);
  WriteBack(record, r);
  return kStatusOk;
}

// Takes `count` entries of type E from the start of a list string; false when the count is
// negative or the string is missing or too short (sizes compared in 64 bits).
template <typename E>
bool TakeEntries(const AutoString& list, std::int32_t count, std::vector<E>& entries) {
  if (count < 0 || !HoldsBytes(list, static_cast<long long>(count) * static_cast<long long>(sizeof(E))))
    return false;
  entries.resize(static_cast<std::size_t>(count));
  if (count > 0) std::memcpy(entries.data(), list.Bytes(), entries.size() * sizeof(E));
  return true;
}

// Delivers a vertex list: it must fit `needed` entries; the entries go to the start of the string
// and every byte after them becomes zero.
inline bool DeliverVertices(AutoString& list, std::int32_t needed, const std::vector<UExStringVertexName>& vertices) {
  if (needed < 0 ||
      !HoldsBytes(list, static_cast<long long>(needed) * static_cast<long long>(sizeof(UExStringVertexName))))
    return false;
  const std::size_t bytes = vertices.size() * sizeof(UExStringVertexName);
  if (bytes > list.ByteLength()) return false;
  if (bytes) std::memcpy(list.Bytes(), vertices.data(), bytes);
  std::memset(list.Bytes() + bytes, 0, list.ByteLength() - bytes);
  return true;
}

}  // namespace office::automation
