// Surface models (triangulated terrain) of a job, kept in the job database beside the survey data:
// a model has a name (unique without regard to case in a finished job) and its triangles in the
// order they were added.
//
// The tables are made the first time a job gets a surface model:
//   surface_models(id, name)
//   surface_triangles(model, seq, x1, y1, z1, x2, y2, z2, x3, y3, z3)
// What a model computes from its triangles (settings, contours) belongs to the surface library:
// those calls are recorded (engineering/recorder).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kdx {

class USurveyDoc;
class USurfaceModelDoc;

// The container of a job's surface models.
class UMeshContainer {
 public:
  explicit UMeshContainer(USurveyDoc* doc) : doc_(doc) {}
  USurveyDoc* GetDocument() const { return doc_; }

 private:
  USurveyDoc* doc_;
};

// A corner of a triangle: x, y, z and a fourth value kept with it.
struct UDB3DPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;
  bool operator==(const UDB3DPoint&) const = default;
};

// A triangle for a surface model of a survey document.
class UDBTriangle {
 public:
  UDBTriangle(USurveyDoc* doc, const UDB3DPoint& first, const UDB3DPoint& second, const UDB3DPoint& third,
              USurfaceModelDoc* model)
      : doc_(doc), corners_{first, second, third}, model_(model) {}
  const UDB3DPoint& Corner(int k) const { return corners_[static_cast<std::size_t>(k)]; }
  USurveyDoc* GetDocument() const { return doc_; }
  USurfaceModelDoc* GetModel() const { return model_; }

 private:
  USurveyDoc* doc_;
  std::array<UDB3DPoint, 3> corners_;
  USurfaceModelDoc* model_;
};

class USurfaceModelDoc {
 public:
  explicit USurfaceModelDoc(USurveyDoc* doc) : doc_(doc) {}

  // Makes a new, empty model of that name in the container; false when the job database refused
  // (the model is then not bound). An existing model of the same name is not touched.
  bool CreateDocument(const std::u16string& name, const UMeshContainer& container);
  // Binds to the stored model of `id`; false when there is none.
  bool Load(int64_t id);
  // Appends the triangle to this model (it must name this model); false when it was not stored.
  bool Add(const UDBTriangle& triangle, bool f1, int undo, bool f2);
  // Recorded; default true.
  bool UpdateDTMSettings(bool f1, int mode, const double* values, bool f2, const void* boundary);
  // Recorded; default true.
  bool CreateContours();

  int64_t GetId() const { return id_; }
  const std::u16string& GetName() const { return name_; }
  int64_t GetTriangleCount() const;
  // The triangles in the order added.
  std::vector<std::array<UDB3DPoint, 3>> GetTriangles() const;

 private:
  friend class USurveyDoc;
  USurveyDoc* doc_;
  int64_t id_ = 0;
  int64_t next_seq_ = 0;
  std::u16string name_;
};

}  // namespace kdx
