// One polyline segment: a straight from a to b, or a circular arc when its bulge is not zero.
// The bulge is tan(sweep / 4); positive bulges turn counter-clockwise, a bulge of 1 is a half
// circle. The segment's bulge is held by its first vertex.
#pragma once

#include "kdx_types.h"

namespace kdx {

struct UWBulgeSegment {
  UWPoint a;
  UWPoint b;
  double bulge = 0.0;

  bool IsArc() const;
  double Length() const;
  // The point `distance` along the segment (clamped to it); z interpolates between the ends.
  UWPoint PointAt(double distance) const;
  // The unit direction of travel at `distance`.
  void DirectionAt(double distance, double* dx, double* dy) const;
  // The bulge of the part of this segment between the two distances (from <= to).
  double BulgeBetween(double from, double to) const;
  // The nearest point of the segment to p and its distance along the segment.
  void Nearest(const UWPoint& p, UWPoint* point, double* along) const;
  // The smallest rectangle holding the segment (the arc's extreme points included).
  UWRect Extents() const;

  // Arc data; only meaningful when IsArc().
  double Radius() const;
  UWPoint Centre() const;
  double Sweep() const;  // signed, radians
};

// True when |value| is within the geometry library's zero tolerance.
bool Is_Zero(double value);
// True when a distance is within the distance tolerance (1e-6 m).
bool IsDistZero(double value);

}  // namespace kdx
