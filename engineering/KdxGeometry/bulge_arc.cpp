/*
 * Works out the plane geometry of a single polyline segment, a straight or a circular arc, from
 * just its end points and bulge. Centre, radius and sweep are recomputed on each call, so no
 * derived state can go stale when an end or the bulge changes. IsArc decides which formulas apply
 * and must hold before the arc data is used. Distances are lengths measured from a; on an arc they
 * become a fraction of the signed sweep, which is then added to the start angle.
 */
#include "bulge_arc.h"

#include <algorithm>
#include <cmath>

namespace kdx {

namespace {
constexpr double kZero = 1e-9;
constexpr double kDistZero = 1e-6;
constexpr double kNoBulge = 1e-12;

double Chord(const UWPoint& a, const UWPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }
}  // namespace

bool Is_Zero(double value) { return std::fabs(value) < kZero; }
bool IsDistZero(double value) { return std::fabs(value) < kDistZero; }

// Coincident ends count as a zero-length straight whatever the bulge, because Centre divides by
// both the chord and the bulge.
bool UWBulgeSegment::IsArc() const { return std::fabs(bulge) > kNoBulge && Chord(a, b) > 0.0; }

double UWBulgeSegment::Sweep() const { return 4.0 * std::atan(bulge); }

// Follows from chord = 2 r sin(sweep / 2): a bulge of 1 sweeps pi, so the radius is half the
// chord.
double UWBulgeSegment::Radius() const {
  return Chord(a, b) / (2.0 * std::sin(std::fabs(Sweep()) / 2.0));
}

// The sign of d picks the side. With a positive bulge the centre is left of the chord below a half
// circle, on it at bulge 1 and right of it beyond. A quarter circle, bulge 0.4142, gives d = c /
// 2.
UWPoint UWBulgeSegment::Centre() const {
  const double c = Chord(a, b);
  const double ux = (b.x - a.x) / c, uy = (b.y - a.y) / c;
  // Distance from the chord's middle to the centre, along the chord's left normal.
  const double d = c / 2.0 * (1.0 - bulge * bulge) / (2.0 * bulge);
  return {(a.x + b.x) / 2.0 - uy * d, (a.y + b.y) / 2.0 + ux * d, 0.0};
}

double UWBulgeSegment::Length() const {
  if (!IsArc()) return Chord(a, b);
  return Radius() * std::fabs(Sweep());
}

UWPoint UWBulgeSegment::PointAt(double distance) const {
  const double length = Length();
  // A zero-length segment yields t = 0 and so returns a, without dividing by zero.
  const double t = length > 0.0 ? std::clamp(distance / length, 0.0, 1.0) : 0.0;
  const double z = a.z + (b.z - a.z) * t;
  if (!IsArc()) return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, z};
  const UWPoint c = Centre();
  const double r = Radius();
  const double angle = std::atan2(a.y - c.y, a.x - c.x) + Sweep() * t;
  return {c.x + r * std::cos(angle), c.y + r * std::sin(angle), z};
}

void UWBulgeSegment::DirectionAt(double distance, double* dx, double* dy) const {
  if (!IsArc()) {
    // Coincident ends have no direction; the fallback (1, 0) still gives callers a unit vector.
    const double c = Chord(a, b);
    *dx = c > 0.0 ? (b.x - a.x) / c : 1.0;
    *dy = c > 0.0 ? (b.y - a.y) / c : 0.0;
    return;
  }
  const UWPoint p = PointAt(distance);
  const UWPoint c = Centre();
  const double r = Radius();
  // The tangent is the radius turned by a quarter in the direction of travel.
  const double s = Sweep() > 0.0 ? 1.0 : -1.0;
  *dx = -s * (p.y - c.y) / r;
  *dy = s * (p.x - c.x) / r;
}

double UWBulgeSegment::BulgeBetween(double from, double to) const {
  if (!IsArc()) return 0.0;
  const double length = Length();
  // Angles scale with distance, bulges do not: half of a half circle has bulge tan(pi / 8) =
  // 0.4142, not 0.5.
  return std::tan(Sweep() * (to - from) / length / 4.0);
}

void UWBulgeSegment::Nearest(const UWPoint& p, UWPoint* point, double* along) const {
  const double length = Length();
  if (!IsArc()) {
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double t = length > 0.0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (length * length), 0.0, 1.0) : 0.0;
    *along = t * length;
    *point = PointAt(*along);
    return;
  }
  const UWPoint c = Centre();
  const double sweep = Sweep();
  const double start = std::atan2(a.y - c.y, a.x - c.x);
  double rel = std::atan2(p.y - c.y, p.x - c.x) - start;
  // Bring the angle into the sweep's direction, 0 .. 2 pi.
  if (sweep < 0.0) rel = -rel;
  // fmod keeps the sign of its argument, hence the extra turn for negatives. On a clockwise
  // quarter starting at angle 0, a point at -pi / 4 becomes pi / 4, half the span.
  rel = std::fmod(rel, 2.0 * M_PI);
  if (rel < 0.0) rel += 2.0 * M_PI;
  const double span = std::fabs(sweep);
  if (rel <= span) {
    *along = rel / span * length;
  } else {
    // Outside the arc: the nearer end.
    const double toStart = std::hypot(p.x - a.x, p.y - a.y), toEnd = std::hypot(p.x - b.x, p.y - b.y);
    *along = toStart <= toEnd ? 0.0 : length;
  }
  *point = PointAt(*along);
}

UWRect UWBulgeSegment::Extents() const {
  UWRect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (!IsArc()) return r;
  const UWPoint c = Centre();
  const double radius = Radius();
  const double sweep = Sweep();
  const double start = std::atan2(a.y - c.y, a.x - c.x);
  // Each axis direction the arc passes through widens the box to the full radius.
  for (int quarter = 0; quarter < 4; ++quarter) {
    const double angle = quarter * M_PI / 2.0;
    // Angle from the start to this axis direction, measured the way the arc turns. The half circle
    // from (1, 0) over (0, 1) to (-1, 0) reaches pi / 2, so y2 becomes 1, but not 3 pi / 2.
    double rel = sweep > 0.0 ? angle - start : start - angle;
    rel = std::fmod(rel, 2.0 * M_PI);
    if (rel < 0.0) rel += 2.0 * M_PI;
    if (rel > std::fabs(sweep)) continue;
    const double x = c.x + radius * std::cos(angle), y = c.y + radius * std::sin(angle);
    r.x1 = std::min(r.x1, x);
    r.y1 = std::min(r.y1, y);
    r.x2 = std::max(r.x2, x);
    r.y2 = std::max(r.y2, y);
  }
  return r;
}

}  // namespace kdx
