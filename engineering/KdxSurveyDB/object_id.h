// Object identifiers of the survey database: 32 bits, the object's kind in the top six bits
// ((id >> 26) & 63) and a serial number, unique within the kind, in the low 26 bits. Layers are
// kind 0, so layer identifiers are small numbers (the default layer is 1). 0 names no object.
#pragma once

#include <cstdint>

namespace kdx {

using ObjectId = uint32_t;

enum class ObjectKind : uint32_t {
  kLayer = 0,
  kPoint = 1,
  kLine = 2,
  kArc = 3,
  kCircle = 4,
  kPolyLine = 5,
  kPolygon = 6,
  kText = 7,
  kDimension = 10,  // job databases written with 8 are renumbered when opened (survey_schema.cpp)
  kAlignment = 32,  // kept by the road library; not stored here
};

inline constexpr int kObjectKindShift = 26;
inline constexpr ObjectId kObjectSerialMask = (ObjectId{1} << kObjectKindShift) - 1;

// The kind of an identifier: its top six bits.
inline constexpr uint32_t GetObjectTypeFromId(ObjectId id) { return (id >> kObjectKindShift) & 63; }
inline constexpr ObjectKind GetObjectKind(ObjectId id) { return static_cast<ObjectKind>(GetObjectTypeFromId(id)); }
inline constexpr ObjectId MakeObjectId(ObjectKind kind, uint32_t serial) {
  return (static_cast<ObjectId>(kind) << kObjectKindShift) | (serial & kObjectSerialMask);
}

}  // namespace kdx
