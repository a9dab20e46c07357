/*
 * Measures, projects and clips polylines of straights and arcs, and tests points, lines and
 * rectangles against straight-edged polygons. Polyline work goes segment by segment: each segment
 * is built on demand from two neighbouring vertices, and a running start distance turns its local
 * distances into distances along the whole line. Clipping and the rectangle test share one
 * crossing routine. Clipping cuts each segment at its crossings and then asks the polygon whether
 * the middle of each part is inside.
 */
#include "polyline.h"

#include <algorithm>
#include <cmath>

namespace kdx {

namespace {

// A fraction of the edge's length, not a distance: on a 100 m edge it allows 1e-5 m. It keeps a
// crossing at a corner from slipping between the two edges that meet there, at the price of
// possible duplicates.
constexpr double kEdgeTolerance = 1e-7;

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Distances along `segment` where it crosses the straight edge p-q (strictly inside the segment).
void Crossings(const UWBulgeSegment& segment, const UWPoint& p, const UWPoint& q, std::vector<double>* out) {
  const double length = segment.Length();
  if (length <= 0.0) return;
  const double ex = q.x - p.x, ey = q.y - p.y;
  const double edge = std::hypot(ex, ey);
  if (edge <= 0.0) return;
  if (!segment.IsArc()) {
    const double dx = segment.b.x - segment.a.x, dy = segment.b.y - segment.a.y;
    const double denom = Cross(dx, dy, ex, ey);
    // A segment lying on the edge gets no cut here either; the neighbouring edges supply the cuts
    // at the corners.
    if (std::fabs(denom) < 1e-15) return;  // parallel
    // Solves a + t d = p + u e, with t and u as fractions of segment and edge. For (0,0)-(10,0)
    // against the edge (4,-1)-(4,1), denom is 20, t = 8 / 20 = 0.4 and u = 0.5, so the distance 4
    // is stored.
    const double t = Cross(p.x - segment.a.x, p.y - segment.a.y, ex, ey) / denom;
    const double u = Cross(p.x - segment.a.x, p.y - segment.a.y, dx, dy) / denom;
    if (t > 0.0 && t < 1.0 && u >= -kEdgeTolerance && u <= 1.0 + kEdgeTolerance) out->push_back(t * length);
    return;
  }
  // Circle-line intersection, then keep the points on both the edge and the arc.
  const UWPoint c = segment.Centre();
  const double r = segment.Radius();
  const double fx = p.x - c.x, fy = p.y - c.y;
  // Coefficients of |p + u e - c|^2 = r^2 as a quadratic in u; a negative discriminant means that
  // the edge's line misses the circle.
  const double A = ex * ex + ey * ey, B = 2.0 * (fx * ex + fy * ey), C = fx * fx + fy * fy - r * r;
  const double disc = B * B - 4.0 * A * C;
  if (disc < 0.0) return;
  const double root = std::sqrt(disc);
  for (double u : {(-B - root) / (2.0 * A), (-B + root) / (2.0 * A)}) {
    if (u < -kEdgeTolerance || u > 1.0 + kEdgeTolerance) continue;
    const UWPoint x{p.x + u * ex, p.y + u * ey, 0.0};
    UWPoint near;
    double along = 0.0;
    segment.Nearest(x, &near, &along);
    // Nearest stays on the arc, so a point on the rest of the circle comes back as one of the
    // arc's ends, away from x, and is dropped.
    if (std::hypot(near.x - x.x, near.y - x.y) > 1e-6) continue;
    if (along > 0.0 && along < length) out->push_back(along);
    // A tangent line has two equal roots; one is enough.
    if (disc == 0.0) break;
  }
}

}  // namespace

// The index is not checked: it must lie in 0 .. GetCount() - 2.
UWBulgeSegment UWPolyline::Segment(int index) const {
  return {vertices_[index].point, vertices_[index + 1].point, vertices_[index].bulge};
}

double UWPolyline::Length() const {
  double total = 0.0;
  for (int i = 0; i + 1 < GetCount(); ++i) total += Segment(i).Length();
  return total;
}

bool UWPolyline::PtOffset(double distance, UWPoint* point, double* bulge) const {
  if (vertices_.empty()) return false;
  if (vertices_.size() == 1 || distance <= 0.0) {
    *point = vertices_.front().point;
    *bulge = vertices_.size() > 1 ? vertices_.front().bulge : 0.0;
    return true;
  }
  double start = 0.0;
  for (int i = 0; i + 1 < GetCount(); ++i) {
    const UWBulgeSegment segment = Segment(i);
    const double length = segment.Length();
    // A distance exactly at a joint belongs to the earlier segment, so the bulge returned there is
    // 0 even if an arc follows. The last segment also takes distances past the end, which min()
    // then clamps.
    if (distance <= start + length || i + 2 == GetCount()) {
      const double along = std::min(distance - start, length);
      *point = segment.PointAt(along);
      *bulge = segment.BulgeBetween(along, length);
      return true;
    }
    start += length;
  }
  return false;
}

bool UWPolyline::ProjectPt(const UWPoint& p, UWPoint* point, double* distance, double* offset) const {
  if (vertices_.empty()) return false;
  if (vertices_.size() == 1) {
    *point = vertices_.front().point;
    *distance = 0.0;
    *offset = std::hypot(p.x - point->x, p.y - point->y);
    return true;
  }
  double best = INFINITY, start = 0.0;
  for (int i = 0; i + 1 < GetCount(); ++i) {
    const UWBulgeSegment segment = Segment(i);
    UWPoint near;
    double along = 0.0;
    segment.Nearest(p, &near, &along);
    const double d = std::hypot(p.x - near.x, p.y - near.y);
    // The margin lets the earlier segment win a tie, as at a shared vertex, so the sign of the
    // offset comes from its direction.
    if (d < best - 1e-12) {
      best = d;
      *point = near;
      *distance = start + along;
      double dx = 0.0, dy = 0.0;
      segment.DirectionAt(along, &dx, &dy);
      // Right of the direction of travel is positive.
      *offset = Cross(p.x - near.x, p.y - near.y, dx, dy) >= 0.0 ? d : -d;
    }
    start += segment.Length();
  }
  return true;
}

UWRect UWPolyline::GetExtents() const {
  UWRect r;
  if (vertices_.empty()) return r;
  const UWPoint& first = vertices_.front().point;
  // Seeded from the first vertex, so a single vertex gives a box of zero size.
  UWRect box{first.x, first.y, first.x, first.y};
  for (int i = 0; i + 1 < GetCount(); ++i) {
    const UWRect s = Segment(i).Extents();
    box = {std::min(box.x1, s.x1), std::min(box.y1, s.y1), std::max(box.x2, s.x2), std::max(box.y2, s.y2)};
  }
  return box;
}

bool UWPolyline::Clip2(const UWPolygon& window, std::vector<UWPolyline>* pieces) const {
  pieces->clear();
  if (GetCount() < 2 || window.GetCount() < 3) return false;
  UWPolyline current;
  // Closes the piece being built. A lone vertex makes no segment and is discarded.
  auto flush = [&] {
    if (current.GetCount() >= 2) pieces->push_back(current);
    current = UWPolyline();
  };
  for (int i = 0; i + 1 < GetCount(); ++i) {
    const UWBulgeSegment segment = Segment(i);
    const double length = segment.Length();
    // Both ends are cuts too, so the parts cover the whole segment: crossings at 3 and 7 on a
    // length of 10 give 0-3, 3-7 and 7-10. Crossings arrive in edge order and need the sort.
    std::vector<double> cuts{0.0, length};
    for (int e = 0; e < window.GetCount(); ++e)
      Crossings(segment, window.GetAt(e), window.GetAt((e + 1) % window.GetCount()), &cuts);
    std::sort(cuts.begin(), cuts.end());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
      const double from = cuts[k], to = cuts[k + 1];
      if (to - from <= 1e-12) continue;
      // No edge is crossed between neighbouring cuts, so the middle speaks for the whole part.
      const bool inside = window.Contains(segment.PointAt((from + to) / 2.0));
      if (!inside) {
        flush();
        continue;
      }
      const UWPoint a = segment.PointAt(from);
      if (current.GetCount() == 0) current.Add(a);
      // A vertex holds the bulge of the segment leaving it, so the bulge goes on the last vertex
      // before the part's end is added.
      current.vertices_.back().bulge = segment.BulgeBetween(from, to);
      current.Add(segment.PointAt(to));
    }
  }
  flush();
  // True means only that clipping was possible; pieces is empty when the line lies wholly outside.
  return true;
}

bool UWPolygon::Contains(const UWPoint& p) const {
  const int n = GetCount();
  if (n < 3) return false;
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const UWPoint& a = corners_[i];
    const UWPoint& b = corners_[j];
    // On the edge counts as inside.
    UWBulgeSegment edge{a, b, 0.0};
    UWPoint near;
    double along = 0.0;
    edge.Nearest(p, &near, &along);
    if (std::hypot(p.x - near.x, p.y - near.y) <= 1e-6) return true;
    // Counts the edges crossed by a ray towards +x; an odd count is inside. Comparing both ends
    // with > counts a shared corner once and skips horizontal edges, which also keeps b.y - a.y
    // from being zero.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

bool UWPolygon::Contains(const UWPolyline& line) const {
  if (line.GetCount() == 0) return false;
  for (int i = 0; i < line.GetCount(); ++i)
    if (!Contains(line.GetAt(i).point)) return false;
  for (int i = 0; i + 1 < line.GetCount(); ++i) {
    // Catches a segment that bows out between two inside vertices, such as an arc.
    const UWBulgeSegment segment = line.Segment(i);
    if (!Contains(segment.PointAt(segment.Length() / 2.0))) return false;
  }
  return true;
}

UWRect UWPolygon::GetExtents() const {
  if (corners_.empty()) return {};
  UWRect box{corners_[0].x, corners_[0].y, corners_[0].x, corners_[0].y};
  for (const UWPoint& c : corners_)
    box = {std::min(box.x1, c.x), std::min(box.y1, c.y), std::max(box.x2, c.x), std::max(box.y2, c.y)};
  return box;
}

bool Intersects(const UWRect& rect, const UWPolygon& polygon) {
  if (polygon.GetCount() < 3) return false;
  const UWPolygon box({{rect.Left(), rect.Bottom(), 0}, {rect.Right(), rect.Bottom(), 0},
                       {rect.Right(), rect.Top(), 0}, {rect.Left(), rect.Top(), 0}});
  for (const UWPoint& c : polygon.Corners())
    if (box.Contains(c)) return true;
  for (const UWPoint& c : box.Corners())
    if (polygon.Contains(c)) return true;
  // Edges that cross each other.
  for (int i = 0; i < 4; ++i) {
    // Needed for overlaps without a corner inside the other shape: a wide flat rectangle and a
    // tall thin polygon forming a cross.
    const UWBulgeSegment edge{box.GetAt(i), box.GetAt((i + 1) % 4), 0.0};
    for (int e = 0; e < polygon.GetCount(); ++e) {
      std::vector<double> cuts;
      Crossings(edge, polygon.GetAt(e), polygon.GetAt((e + 1) % polygon.GetCount()), &cuts);
      if (!cuts.empty()) return true;
    }
  }
  return false;
}

}  // namespace kdx
