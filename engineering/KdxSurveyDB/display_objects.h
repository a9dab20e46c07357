// Displayed survey objects: what the survey display lists hold for a polyline or an alignment,
// made from the stored object's identifier. The display list itself is outside this library.
#pragma once

#include "alignment.h"
#include "db_alignment.h"
#include "polyline.h"
#include "survey_doc.h"

namespace kdx {

class UDisplayList;

// A string's geometry: its vertex positions with the bulge each carries (vertices whose point
// does not load are left out); `closed` repeats the first vertex at the end.
inline UWPolyline StringGeometry(const UDBPolyLine& line, bool closed = false) {
  UWPolyline geometry;
  for (int i = 0; i < line.GetCount(); ++i) {
    UWPoint p;
    if (line.GetVertexPosition(i, p)) geometry.Add(p, line.GetAt(i).value);
  }
  if (closed && geometry.GetCount() > 0) geometry.Add(geometry.GetAt(0).point);
  return geometry;
}

class UDisplayObject {
 public:
  UDisplayObject(UDisplayList* list, ObjectId id) : list_(list), id_(id) {}
  virtual ~UDisplayObject() = default;
  ObjectId GetId() const { return id_; }
  UDisplayList* GetDisplayList() const { return list_; }

 private:
  UDisplayList* list_;
  ObjectId id_;
};

// A string as drawn: its vertex positions with their bulges.
class UDisplayPolyLine : public UDisplayObject {
 public:
  using UDisplayObject::UDisplayObject;
  // Reads the string's geometry; false when it does not load.
  bool Load(USurveyDoc* doc) {
    UDBPolyLine line(doc);
    if (!line.Load(GetId())) return false;
    geometry_ = StringGeometry(line);
    return true;
  }
  void SetGeometry(UWPolyline geometry) { geometry_ = std::move(geometry); }
  const UWPolyline& GetGeometry() const { return geometry_; }

 private:
  UWPolyline geometry_;
};

// An alignment as drawn: its geometry.
class UDisplayAlignment : public UDisplayObject {
 public:
  using UDisplayObject::UDisplayObject;
  bool Load(USurveyDoc* doc) {
    UDBAlignment alignment(doc);
    return alignment.Load(GetId()) && alignment.Convert(geometry_);
  }
  const UWAlignment& GetAlignment() const { return geometry_; }

 private:
  UWAlignment geometry_;
};

}  // namespace kdx
