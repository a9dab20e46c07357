// Plane polylines whose segments are straights or bulge arcs, and closed polygons of straight
// edges. Distances along a polyline run from its first vertex; offsets are positive to the right
// of the direction of travel.
#pragma once

#include <vector>

#include "bulge_arc.h"
#include "kdx_types.h"

namespace kdx {

// A vertex and the bulge of the segment that starts at it.
struct UWPolyVertex {
  UWPoint point;
  double bulge = 0.0;
};

class UWPolygon;

class UWPolyline {
 public:
  UWPolyline() = default;
  explicit UWPolyline(std::vector<UWPolyVertex> vertices) : vertices_(std::move(vertices)) {}

  void Add(const UWPoint& point, double bulge = 0.0) { vertices_.push_back({point, bulge}); }
  int GetCount() const { return static_cast<int>(vertices_.size()); }
  const UWPolyVertex& GetAt(int index) const { return vertices_[index]; }
  const std::vector<UWPolyVertex>& Vertices() const { return vertices_; }
  // Segment i runs from vertex i to vertex i + 1.
  UWBulgeSegment Segment(int index) const;

  double Length() const;
  // The point `distance` along the polyline and the bulge of the rest of its segment from there.
  // False for a polyline without vertices; distances outside 0 .. Length() are clamped.
  bool PtOffset(double distance, UWPoint* point, double* bulge) const;
  // The nearest point of the polyline to p, its distance along and its signed offset (positive
  // to the right). False for a polyline without vertices.
  bool ProjectPt(const UWPoint& p, UWPoint* point, double* distance, double* offset) const;
  UWRect GetExtents() const;
  // The parts of this polyline inside `window`, cut where they cross its edges (an arc is cut on
  // the arc). False when either has too few vertices to clip.
  bool Clip2(const UWPolygon& window, std::vector<UWPolyline>* pieces) const;

 private:
  std::vector<UWPolyVertex> vertices_;
};

// A closed polygon of straight edges; the last vertex joins the first.
class UWPolygon {
 public:
  UWPolygon() = default;
  explicit UWPolygon(std::vector<UWPoint> corners) : corners_(std::move(corners)) {}
  int GetCount() const { return static_cast<int>(corners_.size()); }
  const UWPoint& GetAt(int index) const { return corners_[index]; }
  const std::vector<UWPoint>& Corners() const { return corners_; }

  // Inside or on an edge (within the distance tolerance).
  bool Contains(const UWPoint& p) const;
  // Every vertex and every segment's middle inside.
  bool Contains(const UWPolyline& line) const;
  UWRect GetExtents() const;

 private:
  std::vector<UWPoint> corners_;
};

// True when the rectangle and the polygon share any area or touch.
bool Intersects(const UWRect& rect, const UWPolygon& polygon);

}  // namespace kdx
