// Horizontal alignments defined through their intersection points (IPs): straights between the
// IPs, and at each inner IP with a radius a circular arc, with an entry and an exit transition
// spiral (clothoid) when their lengths are given. Chainages run along the alignment from its
// start chainage; offsets are positive to the right of the direction of travel; bearings are in
// degrees, clockwise from north (the +y axis).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kdx_types.h"
#include "polyline.h"

namespace kdx {

// A direction; Bearing() in degrees 0 <= b < 360, clockwise from north.
struct UWVector {
  double dx = 0.0;
  double dy = 1.0;
  double Bearing() const;
};

// One intersection point. `mode` is kept for the caller (a non-zero mode word marks an IP that
// is not labelled); radius 0 is an angle point without a curve.
struct UWHip {
  UWPoint point;
  double radius = 0.0;
  double spiralIn = 0.0;
  double spiralOut = 0.0;
  uint32_t mode = 0;
};

// One geometric element: a straight (type 0), a circular arc (type 1) or a transition spiral
// (type 2) whose curvature changes linearly from k0 to k1. Curvature is positive for left turns.
struct HAlignmentSegment {
  int type = 0;
  double startChain = 0.0;
  double length = 0.0;
  UWPoint start;
  double heading = 0.0;  // radians, counter-clockwise from +x, at the start
  double k0 = 0.0;
  double k1 = 0.0;
  bool IsSpiral() const { return type == 2; }
  // A transition whose curvature falls along it: it leads out of a curve.
  bool IsExit() const { return type == 2 && std::fabs(k1) < std::fabs(k0); }
  // The radii at the start and at the end (0 where the element is straight there), unsigned.
  double GetRadius1() const { return k0 != 0.0 ? 1.0 / std::fabs(k0) : 0.0; }
  double GetRadius2() const { return k1 != 0.0 ? 1.0 / std::fabs(k1) : 0.0; }
  // The element turns to the left (counter-clockwise) somewhere along it.
  bool IsLeftTurn() const { return k0 + k1 > 0.0; }
  double EndChain() const { return startChain + length; }
  // Point and heading `s` along the element (0 <= s <= length).
  void Evaluate(double s, UWPoint* point, double* heading) const;
};

class UWAlignment {
 public:
  // Builds the elements through the IPs (at least two). False when a curve does not fit: its
  // transitions turn more than the deflection, or the tangents of neighbouring curves overlap.
  bool Build(std::vector<UWHip> hips, double startChain = 0.0);
  // Takes the elements as given, in order, each with its own start point, heading and curvatures;
  // their chainages run on from `startChain`. Elements without a positive length are left out.
  // The alignment then has no IPs. False when no element is left.
  bool BuildFromSegments(std::vector<HAlignmentSegment> segments, double startChain = 0.0);

  double GetStartChain() const { return startChain_; }
  double GetEndChain() const { return endChain_; }
  int GetHIPCount() const { return static_cast<int>(hips_.size()); }
  bool GetHIPAt(int index, UWHip* hip) const;
  // The elements in chainage order; zero-length straights between touching curves are left out.
  const std::vector<HAlignmentSegment>& Segments() const { return segments_; }
  // Per IP: chainages of the entry spiral's start, the arc's start, the arc's end and the exit
  // spiral's end. The first and last IP and angle points have four equal chainages.
  const std::vector<std::array<double, 4>>& TangentPoints() const { return tangentPoints_; }

  // The point at `chain` moved `offset` to the right, and the direction of travel there. False
  // when the chainage lies outside the alignment.
  bool ComputePoint(double chain, double offset, UWPoint* point, UWVector* direction) const;
  // The same for lists of equal length; false when any chainage fails (the lists then hold the
  // points before it).
  bool ComputePoints(const std::vector<double>& chains, const std::vector<double>& offsets,
                     std::vector<UWPoint>* points, std::vector<UWVector>* directions) const;
  // The nearest point of the alignment to p, with its chainage and offset. False when p lies
  // beyond the start or the end (no perpendicular foot on the alignment).
  bool ProjectPt(const UWPoint& p, UWPoint* projected, double* chain, double* offset) const;
  // Straights and arcs exactly; each spiral as chords no further than `tolerance` from it.
  UWPolyline ConvertToPolyline(double tolerance = 1e-4) const;

 private:
  std::vector<UWHip> hips_;
  std::vector<HAlignmentSegment> segments_;
  std::vector<std::array<double, 4>> tangentPoints_;
  double startChain_ = 0.0;
  double endChain_ = 0.0;
};

// An alignment as its list of elements, in chainage order.
class UHorizontalAlignmentBySegments {
 public:
  void ConvertFromUWAlignment(const UWAlignment& alignment);
  int GetNumberOfSegments() const { return static_cast<int>(segments_.size()); }
  double GetStartChain() const { return startChain_; }
  // False for an index outside the list.
  bool GetNthSegment(int index, HAlignmentSegment* segment) const;

 private:
  std::vector<HAlignmentSegment> segments_;
  double startChain_ = 0.0;
};

}  // namespace kdx
