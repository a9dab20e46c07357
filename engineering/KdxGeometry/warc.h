// A circular arc given by its start point, its end point and a third point on it.
#pragma once

#include "kdx_types.h"

namespace kdx {

class UWArc {
 public:
  // The arc runs from `start` through `third` to `end`. `arcType` is kept for the caller
  // (2 marks an arc that was given as turning clockwise); the three points decide the geometry.
  UWArc(const UWPoint& start, const UWPoint& end, const UWPoint& third, int arcType = 0);

  // False when the three points span no circle (two coincide, or all lie on one line).
  bool IsValid() const { return valid_; }
  int GetArcType() const { return arcType_; }
  // tan(sweep / 4): signed, positive for an arc turning counter-clockwise; 1 is a half circle,
  // and it grows without bound towards a full circle. 0 when the arc is not valid.
  double GetBulgeFactor() const;
  // The point halfway along the arc; the middle of the chord when the arc is not valid.
  UWPoint MidPt() const;
  double GetRadius() const { return radius_; }
  UWPoint GetCentre() const { return centre_; }
  double GetSweep() const { return sweep_; }  // signed, radians

 private:
  UWPoint start_;
  UWPoint end_;
  UWPoint centre_;
  double radius_ = 0.0;
  double sweep_ = 0.0;
  int arcType_ = 0;
  bool valid_ = false;
};

}  // namespace kdx
