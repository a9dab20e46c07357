/*
 * Turns corner points, or ready segments, into a chain of straights, arcs and spirals, and answers
 * position, projection and polyline queries on it. Build derives the segments and their chainages;
 * Evaluate gives the point and heading at a distance along one segment, and building, point
 * queries and projection all rely on it. Chainages run without gaps from startChain_ to endChain_,
 * which lets ComputePoint find a segment by binary search. Headings are radians counterclockwise
 * from the x axis, whereas Bearing gives degrees clockwise from the y axis.
 */
#include "alignment.h"

#include <algorithm>
#include <cmath>

namespace kdx {

namespace {

// Slack for chainages that rounding puts just outside the ends; ComputePoint clamps them back onto
// the segment.
constexpr double kChainTolerance = 1e-9;

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Ten-point Gauss-Legendre nodes and weights on [-1, 1] (half of them; the rule is symmetric).
constexpr double kNodes[5] = {0.1488743389816312, 0.4333953941292472, 0.6794095682990244, 0.8650633666889845,
                              0.9739065285171717};
constexpr double kWeights[5] = {0.2955242247147529, 0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                                0.0666713443086881};

// The position change along a spiral from 0 to s: the integral of (cos h, sin h) with the heading
// h(t) = h0 + k0 t + (k1 - k0) t^2 / (2 L). Panels of at most 10 m keep the error far below 1e-9 m.
void SpiralDelta(const HAlignmentSegment& e, double s, double* dx, double* dy) {
  const double rate = e.length > 0.0 ? (e.k1 - e.k0) / e.length : 0.0;
  auto heading = [&](double t) { return e.heading + e.k0 * t + rate * t * t / 2.0; };
  // A distance of 25 gives three panels of 8.33 each. The minimum of one avoids a division by zero
  // when s is 0.
  const int panels = std::max(1, static_cast<int>(std::ceil(s / 10.0)));
  const double width = s / panels;
  double sx = 0.0, sy = 0.0;
  for (int p = 0; p < panels; ++p) {
    const double mid = (p + 0.5) * width, half = width / 2.0;
    for (int i = 0; i < 5; ++i) {
      for (double sign : {-1.0, 1.0}) {
        const double h = heading(mid + sign * kNodes[i] * half);
        sx += kWeights[i] * half * std::cos(h);
        sy += kWeights[i] * half * std::sin(h);
      }
    }
  }
  *dx = sx;
  *dy = sy;
}

UWPoint Plus(const UWPoint& p, double dx, double dy) { return {p.x + dx, p.y + dy, p.z}; }

}  // namespace

// With dx as the first argument the angle counts clockwise from the y axis: (-1, 0) gives -90 and
// then 270. The second test catches a tiny negative angle that becomes exactly 360 by rounding, so
// the result stays below 360.
double UWVector::Bearing() const {
  double degrees = std::atan2(dx, dy) * 180.0 / M_PI;
  if (degrees < 0.0) degrees += 360.0;
  if (degrees >= 360.0) degrees -= 360.0;
  return degrees;
}

// s counts from the segment's start and is not limited to its length here. Type 0 is a straight, 1
// an arc and any other value a spiral. An arc needs a k0 other than zero, since its formula
// divides by it.
void HAlignmentSegment::Evaluate(double s, UWPoint* point, double* h) const {
  if (type == 0) {
    *point = Plus(start, s * std::cos(heading), s * std::sin(heading));
    *h = heading;
  } else if (type == 1) {
    // The closed form of the integral that SpiralDelta approximates. With heading 0, k 0.01 and s
    // 157.08 the heading becomes a quarter turn and the point moves by (100, 100).
    const double k = k0;
    *h = heading + k * s;
    *point = Plus(start, (std::sin(*h) - std::sin(heading)) / k, (std::cos(heading) - std::cos(*h)) / k);
  } else {
    double dx = 0.0, dy = 0.0;
    SpiralDelta(*this, s, &dx, &dy);
    *point = Plus(start, dx, dy);
    *h = heading + k0 * s + (length > 0.0 ? (k1 - k0) / length : 0.0) * s * s / 2.0;
  }
}

// Clears the old geometry first and stores the new one only after every check has passed, so a
// false return leaves the alignment empty. On success tangentPoints_ has one entry per corner
// point, the two ends included.
bool UWAlignment::Build(std::vector<UWHip> hips, double startChain) {
  hips_.clear();
  segments_.clear();
  tangentPoints_.clear();
  startChain_ = endChain_ = startChain;
  if (hips.size() < 2) return false;
  // A leg of zero length has no direction, and the unit vectors below would divide by zero.
  for (size_t i = 0; i + 1 < hips.size(); ++i)
    if (std::hypot(hips[i + 1].point.x - hips[i].point.x, hips[i + 1].point.y - hips[i].point.y) <= 0.0) return false;

  std::vector<HAlignmentSegment> segments;
  std::vector<std::array<double, 4>> tps;
  UWPoint current = hips.front().point;
  double chain = startChain;
  double usedAfter = 0.0;  // tangent length the previous curve took from the current leg
  tps.push_back({chain, chain, chain, chain});
  // Moves current and chain to the end of the new piece and returns the heading there for the next
  // one. Pieces of zero length, such as an absent spiral, are not stored.
  auto addSegment = [&](int type, double length, double k0, double k1, double heading) {
    HAlignmentSegment e;
    e.type = type;
    e.startChain = chain;
    e.length = length;
    e.start = current;
    e.heading = heading;
    e.k0 = k0;
    e.k1 = k1;
    double h = 0.0;
    e.Evaluate(length, &current, &h);
    chain += length;
    if (length > 0.0) segments.push_back(e);
    return h;
  };

  for (size_t i = 1; i + 1 < hips.size(); ++i) {
    const UWHip& hip = hips[i];
    const double inX = hip.point.x - hips[i - 1].point.x, inY = hip.point.y - hips[i - 1].point.y;
    const double outX = hips[i + 1].point.x - hip.point.x, outY = hips[i + 1].point.y - hip.point.y;
    const double inLength = std::hypot(inX, inY), outLength = std::hypot(outX, outY);
    const double ux = inX / inLength, uy = inY / inLength, vx = outX / outLength, vy = outY / outLength;
    // The signed angle from the incoming to the outgoing leg, positive for a left turn.
    const double deflection = std::atan2(Cross(ux, uy, vx, vy), ux * vx + uy * vy);
    const double headingIn = std::atan2(uy, ux);
    double t1 = 0.0, t2 = 0.0;
    HAlignmentSegment probe;
    const bool curved = hip.radius > 0.0 && std::fabs(deflection) > 1e-12;
    double sweep = 0.0, k = 0.0;
    if (curved) {
      const double sign = deflection > 0.0 ? 1.0 : -1.0;
      k = sign / hip.radius;
      // A spiral turns the heading by its length / (2 * radius) and the arc takes the rest. With
      // radius 100, two spirals of 20 and a deflection of 0.5, the sweep is 0.5 - 40 / 200 = 0.3,
      // an arc of 30.
      sweep = std::fabs(deflection) - (hip.spiralIn + hip.spiralOut) / (2.0 * hip.radius);
      if (sweep < -1e-12) return false;
      sweep = std::max(sweep, 0.0);
      // Walk the curve from the origin to find the chord E from its start to its end, then the
      // tangent lengths with E = t1 * u + t2 * v.
      UWPoint walk{0.0, 0.0, 0.0};
      double h = headingIn;
      for (const auto& [type, length, k0, k1] :
           {std::array<double, 4>{2, hip.spiralIn, 0.0, k}, {1, hip.radius * sweep, k, k}, {2, hip.spiralOut, k, 0.0}}) {
        if (length <= 0.0) continue;
        probe.type = static_cast<int>(type);
        probe.start = walk;
        probe.heading = h;
        probe.length = length;
        probe.k0 = k0;
        probe.k1 = k1;
        probe.Evaluate(length, &walk, &h);
      }
      // det is the sine of the deflection. Crossing E with v removes t2 from the equation, and
      // crossing u with E removes t1.
      const double det = Cross(ux, uy, vx, vy);
      t1 = Cross(walk.x, walk.y, vx, vy) / det;
      t2 = Cross(ux, uy, walk.x, walk.y) / det;
      if (t1 < 0.0 || t2 < 0.0) return false;
    }
    // What the two neighbouring curves leave of this leg: of 100 with 30 and 40 taken, 30 remain.
    // A shortfall of up to 1e-9 counts as rounding and becomes zero; a larger one means the curves
    // overlap.
    const double straight = inLength - usedAfter - t1;
    if (straight < -1e-9) return false;
    addSegment(0, std::max(straight, 0.0), 0.0, 0.0, headingIn);
    if (!curved) {
      // An angle point: the next straight starts here.
      tps.push_back({chain, chain, chain, chain});
      // Going back to the exact corner keeps rounding errors from adding up along the alignment;
      // the tangent points below are set for the same reason.
      current = {hip.point.x, hip.point.y, current.z};
      usedAfter = 0.0;
      continue;
    }
    // Start the curve exactly on the tangent point.
    current = {hip.point.x - t1 * ux, hip.point.y - t1 * uy, current.z};
    // Chainages of the curve's start, the arc's start, the arc's end and the curve's end. Without
    // spirals the first two are equal, and so are the last two.
    std::array<double, 4> tp{};
    tp[0] = chain;
    double h = headingIn;
    h = addSegment(2, hip.spiralIn, 0.0, k, h);
    tp[1] = chain;
    h = addSegment(1, hip.radius * sweep, k, k, h);
    tp[2] = chain;
    addSegment(2, hip.spiralOut, k, 0.0, h);
    tp[3] = chain;
    tps.push_back(tp);
    current = {hip.point.x + t2 * vx, hip.point.y + t2 * vy, current.z};
    usedAfter = t2;
  }
  const UWHip& last = hips.back();
  const UWHip& before = hips[hips.size() - 2];
  const double lx = last.point.x - before.point.x, ly = last.point.y - before.point.y;
  const double legLength = std::hypot(lx, ly);
  const double straight = legLength - usedAfter;
  if (straight < -1e-9) return false;
  addSegment(0, std::max(straight, 0.0), 0.0, 0.0, std::atan2(ly, lx));
  tps.push_back({chain, chain, chain, chain});

  hips_ = std::move(hips);
  segments_ = std::move(segments);
  tangentPoints_ = std::move(tps);
  endChain_ = chain;
  return true;
}

// Takes start points, headings and curvatures as given and rewrites only the chainages, so that
// they follow on without gaps. The corner and tangent point lists stay empty.
bool UWAlignment::BuildFromSegments(std::vector<HAlignmentSegment> segments, double startChain) {
  hips_.clear();
  segments_.clear();
  tangentPoints_.clear();
  startChain_ = endChain_ = startChain;
  for (HAlignmentSegment& e : segments) {
    // The negated comparison also drops a NaN length, which would spoil every later chainage.
    if (!(e.length > 0.0) || !std::isfinite(e.length)) continue;
    e.startChain = endChain_;
    endChain_ += e.length;
    segments_.push_back(e);
  }
  return !segments_.empty();
}

void UHorizontalAlignmentBySegments::ConvertFromUWAlignment(const UWAlignment& alignment) {
  segments_ = alignment.Segments();
  startChain_ = alignment.GetStartChain();
}

bool UHorizontalAlignmentBySegments::GetNthSegment(int index, HAlignmentSegment* segment) const {
  if (index < 0 || index >= GetNumberOfSegments()) return false;
  *segment = segments_[static_cast<size_t>(index)];
  return true;
}

bool UWAlignment::GetHIPAt(int index, UWHip* hip) const {
  if (index < 0 || index >= GetHIPCount()) return false;
  *hip = hips_[index];
  return true;
}

bool UWAlignment::ComputePoint(double chain, double offset, UWPoint* point, UWVector* direction) const {
  if (segments_.empty() || chain < startChain_ - kChainTolerance || chain > endChain_ + kChainTolerance) return false;
  // Finds the first segment that ends beyond chain, so a chainage on a joint belongs to the
  // following segment. At the very end there is none, and the last segment is used.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), chain,
                             [](double c, const HAlignmentSegment& e) { return c < e.EndChain(); });
  if (it == segments_.end()) --it;
  const double s = std::clamp(chain - it->startChain, 0.0, it->length);
  UWPoint on;
  double h = 0.0;
  it->Evaluate(s, &on, &h);
  // A positive offset lies to the right of the direction: with heading 0 at the origin, offset 5
  // gives (0, -5).
  const double dx = std::cos(h), dy = std::sin(h);
  *point = {on.x + offset * dy, on.y - offset * dx, on.z};
  *direction = {dx, dy};
  return true;
}

// Stops at the first point that fails and leaves the points before it in the outputs.
bool UWAlignment::ComputePoints(const std::vector<double>& chains, const std::vector<double>& offsets,
                                std::vector<UWPoint>* points, std::vector<UWVector>* directions) const {
  points->clear();
  directions->clear();
  if (chains.size() != offsets.size()) return false;
  for (size_t i = 0; i < chains.size(); ++i) {
    UWPoint p;
    UWVector v;
    if (!ComputePoint(chains[i], offsets[i], &p, &v)) return false;
    points->push_back(p);
    directions->push_back(v);
  }
  return true;
}

// Finds the nearest place on each segment and keeps the best of them. The offset has the same sign
// as in ComputePoint, positive to the right, and the outputs are written only on success.
bool UWAlignment::ProjectPt(const UWPoint& p, UWPoint* projected, double* chain, double* offset) const {
  if (segments_.empty()) return false;
  double bestDistance = INFINITY, bestChain = startChain_;
  for (const HAlignmentSegment& e : segments_) {
    auto distanceAt = [&](double s) {
      UWPoint q;
      double h = 0.0;
      e.Evaluate(s, &q, &h);
      return std::hypot(p.x - q.x, p.y - q.y);
    };
    double s = 0.0;
    if (e.type == 0) {
      s = std::clamp((p.x - e.start.x) * std::cos(e.heading) + (p.y - e.start.y) * std::sin(e.heading), 0.0, e.length);
    } else {
      // Coarse samples, then a golden-section search around the best one.
      const int samples = std::max(8, static_cast<int>(std::ceil(e.length / 1.0)));
      double bestS = 0.0, best = INFINITY;
      for (int i = 0; i <= samples; ++i) {
        const double t = e.length * i / samples;
        const double d = distanceAt(t);
        if (d < best) best = d, bestS = t;
      }
      // The minimum is sought within one sample step on either side of the best sample, cut off at
      // the segment's ends.
      double lo = std::max(0.0, bestS - e.length / samples), hi = std::min(e.length, bestS + e.length / samples);
      const double g = (std::sqrt(5.0) - 1.0) / 2.0;
      double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
      double fa = distanceAt(a), fb = distanceAt(b);
      // Each pass keeps about 61.8 % of the interval and reuses one of the two distances, so it
      // needs only one new evaluation. From a width of 2 it takes about 50 passes.
      while (hi - lo > 1e-10) {
        if (fa < fb) {
          hi = b, b = a, fb = fa, a = hi - g * (hi - lo), fa = distanceAt(a);
        } else {
          lo = a, a = b, fa = fb, b = lo + g * (hi - lo), fb = distanceAt(b);
        }
      }
      s = (lo + hi) / 2.0;
    }
    const double d = distanceAt(s);
    // The small margin keeps the earlier segment when two are equally near at their joint.
    if (d < bestDistance - 1e-12) bestDistance = d, bestChain = e.startChain + s;
  }
  UWPoint foot;
  UWVector direction;
  ComputePoint(bestChain, 0.0, &foot, &direction);
  // How far p lies ahead of the foot along the alignment. At either end a value pointing outwards
  // means that p is before the start or past the end, and the projection is refused.
  const double along = (p.x - foot.x) * direction.dx + (p.y - foot.y) * direction.dy;
  if ((bestChain <= startChain_ + kChainTolerance && along < -1e-6) ||
      (bestChain >= endChain_ - kChainTolerance && along > 1e-6))
    return false;
  *projected = foot;
  *chain = bestChain;
  *offset = Cross(p.x - foot.x, p.y - foot.y, direction.dx, direction.dy) >= 0.0 ? bestDistance : -bestDistance;
  return true;
}

// Each segment adds its start but not its end, so joints appear once; the end of the last segment
// is added after the loop.
UWPolyline UWAlignment::ConvertToPolyline(double tolerance) const {
  UWPolyline line;
  for (const HAlignmentSegment& e : segments_) {
    if (e.type == 0) {
      line.Add(e.start, 0.0);
    } else if (e.type == 1) {
      // The bulge is the tangent of a quarter of the arc's angle, negative for a right turn. A
      // left quarter circle gives tan(pi / 8), about 0.414.
      line.Add(e.start, std::tan(e.k0 * e.length / 4.0));
    } else {
      // Chords of length h stray at most k h^2 / 8 from a curve of curvature k.
      const double k = std::max(std::fabs(e.k0), std::fabs(e.k1));
      // Solves k h^2 / 8 = tolerance for h. With k and tolerance both 0.01 the step is 2.83, so a
      // spiral of length 20 gets 8 chords.
      const double step = k > 0.0 ? std::sqrt(8.0 * tolerance / k) : e.length;
      const int chords = std::max(1, static_cast<int>(std::ceil(e.length / step)));
      for (int i = 0; i < chords; ++i) {
        UWPoint q;
        double h = 0.0;
        e.Evaluate(e.length * i / chords, &q, &h);
        line.Add(q, 0.0);
      }
    }
  }
  if (!segments_.empty()) {
    UWPoint end;
    double h = 0.0;
    segments_.back().Evaluate(segments_.back().length, &end, &h);
    line.Add(end, 0.0);
  }
  return line;
}

}  // namespace kdx
