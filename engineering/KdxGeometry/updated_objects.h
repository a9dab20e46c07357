// What the survey library reports to the job after it moved or changed survey objects or surface
// models: each object with the geometry it had before, each surface model with its former
// extents. The job moves the plot windows of its drawings that covered them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kdx_types.h"
#include "polyline.h"

namespace kdx {

struct UUpdatedObjectSettings {
  std::map<uint32_t, UWPolyline> m_UpdatedObjects;
  std::map<std::u16string, UWRect> m_UpdatedSurfaces;
};

// The former geometry of a point at `p`: the outline of its extents (a square 0.002 across).
inline UWPolyline PointOutline(const UWPoint& p) {
  UWPolyline outline;
  constexpr int kCorners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (const auto& c : kCorners) outline.Add({p.x + 0.001 * c[0], p.y + 0.001 * c[1], p.z});
  return outline;
}

}  // namespace kdx
