#include <gtest/gtest.h>

#include <cmath>

#include "polyline.h"

namespace kdx {
namespace {

constexpr double kEps = 1e-9;

UWPolygon Square(double x1, double y1, double x2, double y2) {
  return UWPolygon({{x1, y1, 0}, {x2, y1, 0}, {x2, y2, 0}, {x1, y2, 0}});
}

TEST(BulgeArc, HalfCircleMeasuresAndBoundsItself) {
  // From (0,0) to (2,0) counter-clockwise: the arc passes below the chord through (1,-1).
  const UWBulgeSegment arc{{0, 0, 0}, {2, 0, 0}, 1.0};
  EXPECT_NEAR(arc.Length(), M_PI, kEps);
  EXPECT_NEAR(arc.Radius(), 1.0, kEps);
  const UWPoint mid = arc.PointAt(M_PI / 2);
  EXPECT_NEAR(mid.x, 1.0, kEps);
  EXPECT_NEAR(mid.y, -1.0, kEps);
  const UWRect box = arc.Extents();
  EXPECT_NEAR(box.y1, -1.0, kEps);
  EXPECT_NEAR(box.y2, 0.0, kEps);
  // The clockwise half circle bulges the other way.
  EXPECT_NEAR(UWBulgeSegment({{0, 0, 0}, {2, 0, 0}, -1.0}).PointAt(M_PI / 2).y, 1.0, kEps);
  // A quarter of the arc has the bulge of a quarter sweep.
  EXPECT_NEAR(arc.BulgeBetween(0, M_PI / 2), std::tan(M_PI / 2 / 4), kEps);
}

TEST(Polyline, LengthPointsAndProjectionsAlongStraightsAndArcs) {
  UWPolyline line;
  line.Add({0, 0, 0});
  line.Add({10, 0, 0}, 1.0);  // a half circle of radius 5 to (20, 0), below the axis
  line.Add({20, 0, 0});
  EXPECT_NEAR(line.Length(), 10 + 5 * M_PI, kEps);

  struct Case {
    double distance, x, y;
  } cases[] = {{0, 0, 0}, {4, 4, 0}, {10 + 5 * M_PI / 2, 15, -5}, {1e9, 20, 0}};
  for (const Case& c : cases) {
    UWPoint p;
    double bulge = 0;
    ASSERT_TRUE(line.PtOffset(c.distance, &p, &bulge));
    EXPECT_NEAR(p.x, c.x, 1e-9) << c.distance;
    EXPECT_NEAR(p.y, c.y, 1e-9) << c.distance;
  }

  // Left of the direction of travel is negative: north of the eastward straight, and towards the
  // centre of the counter-clockwise arc.
  UWPoint foot;
  double along = 0, offset = 0;
  ASSERT_TRUE(line.ProjectPt({3, 2, 0}, &foot, &along, &offset));
  EXPECT_NEAR(along, 3, kEps);
  EXPECT_NEAR(offset, -2, kEps);
  ASSERT_TRUE(line.ProjectPt({15, -2, 0}, &foot, &along, &offset));  // the arc's centre is (15, 0)
  EXPECT_NEAR(foot.y, -5, 1e-9);
  EXPECT_NEAR(along, 10 + 5 * M_PI / 2, 1e-9);
  EXPECT_NEAR(offset, -3, 1e-9);
  ASSERT_TRUE(line.ProjectPt({15, -7, 0}, &foot, &along, &offset));
  EXPECT_NEAR(offset, 2, 1e-9);

  const UWRect box = line.GetExtents();
  EXPECT_NEAR(box.y1, -5, kEps);
  EXPECT_NEAR(box.x2, 20, kEps);
  EXPECT_FALSE(UWPolyline().PtOffset(0, &foot, &offset));
}

TEST(Polygon, ContainsInsideAndBorderButNotOutside) {
  const UWPolygon triangle({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {{1, 1, true}, {5, 5, true}, {0, 5, true}, {6, 6, false}, {-0.1, 1, false}, {10, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(triangle.Contains(UWPoint{c.x, c.y, 0}), c.inside) << c.x << "," << c.y;
  EXPECT_TRUE(Intersects(UWRect{-5, -5, 1, 1}, triangle));
  EXPECT_TRUE(Intersects(UWRect{-1, -1, 20, 20}, triangle));  // holds it whole
  EXPECT_FALSE(Intersects(UWRect{8, 8, 9, 9}, triangle));
  // Crossing edges without any corner inside the other.
  EXPECT_TRUE(Intersects(UWRect{-1, 4, 20, 5}, Square(4, -10, 5, 20)));
}

TEST(Polyline, ClipKeepsOnlyThePartsInsideTheWindowCutOnTheArc) {
  // A straight through a 10 x 10 window, leaving and coming back on a half circle.
  UWPolyline line;
  line.Add({-5, 5, 0});
  line.Add({8, 5, 0}, -1.0);  // clockwise half circle about (12, 5) through (12, 9)
  line.Add({16, 5, 0});
  line.Add({16, 8, 0});
  std::vector<UWPolyline> pieces;
  ASSERT_TRUE(line.Clip2(Square(0, 0, 10, 10), &pieces));
  ASSERT_EQ(pieces.size(), 1u);
  const UWPolyline& inside = pieces[0];
  EXPECT_NEAR(inside.GetAt(0).point.x, 0, 1e-9);
  const UWPoint last = inside.GetAt(inside.GetCount() - 1).point;
  EXPECT_NEAR(last.x, 10, 1e-9);  // cut where the arc leaves through x = 10
  EXPECT_NEAR(std::hypot(last.x - 12, last.y - 5), 4, 1e-9);
  EXPECT_TRUE(Square(0, 0, 10, 10).Contains(inside));
  // Length inside: the straight from 0 to 8, then the arc up to x = 10 (60 degrees of radius 4).
  EXPECT_NEAR(inside.Length(), 8 + 4 * M_PI / 3, 1e-9);

  // Two separate visits give two pieces; a line wholly outside gives none.
  UWPolyline zigzag({{{-5, 2, 0}, 0}, {{5, 2, 0}, 0}, {{5, 20, 0}, 0}, {{8, 20, 0}, 0}, {{8, 5, 0}, 0}, {{20, 5, 0}, 0}});
  ASSERT_TRUE(zigzag.Clip2(Square(0, 0, 10, 10), &pieces));
  EXPECT_EQ(pieces.size(), 2u);
  ASSERT_TRUE(UWPolyline({{{20, 20, 0}, 0}, {{30, 30, 0}, 0}}).Clip2(Square(0, 0, 10, 10), &pieces));
  EXPECT_TRUE(pieces.empty());
  EXPECT_FALSE(UWPolyline({{{1, 1, 0}, 0}}).Clip2(Square(0, 0, 10, 10), &pieces));
}

TEST(Rect, UnionInflateAndCentre) {
  UWRect r;
  r |= UWRect{2, 3, 1, 1};
  EXPECT_EQ(r.Left(), 1);
  EXPECT_EQ(r.Top(), 3);
  r |= UWRect{5, 5, 6, 7};
  EXPECT_EQ(r.Right(), 6);
  EXPECT_EQ(r.Top(), 7);
  r.Inflate(1, 2);
  EXPECT_EQ(r.Width(), 7);
  EXPECT_EQ(r.Height(), 10);
  EXPECT_EQ(r.Centre().x, 3.5);
}

}  // namespace
}  // namespace kdx
