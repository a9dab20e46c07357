/*
 * Checks UWArc built from three points on circles of radius 10 about the origin, where bulge and
 * midpoint are easy to work out by hand, and then the fallback values of an arc whose points lie
 * on one line.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "warc.h"

namespace kdx {
namespace {

TEST(ThreePointArc, BulgeAndMidpointFollowTheThirdPoint) {
  const double r = std::sqrt(0.5);
  struct Case {
    const char* what;
    UWPoint start, end, third;
    double bulge;
    UWPoint mid;
  } cases[] = {
      {"quarter, counter-clockwise", {10, 0}, {0, 10}, {10 * r, 10 * r}, std::tan(M_PI / 8), {10 * r, 10 * r}},
      {"half, counter-clockwise", {10, 0}, {-10, 0}, {0, 10}, 1.0, {0, 10}},
      {"half, clockwise", {10, 0}, {-10, 0}, {0, -10}, -1.0, {0, -10}},
      // Three quarters: the third point lies on the long way round.
      {"three quarters", {10, 0}, {0, -10}, {-10, 0}, std::tan(3 * M_PI / 8), {-10 * r, 10 * r}},
      {"third point off the middle", {10, 0}, {-10, 0}, {6, 8}, 1.0, {0, 10}},
  };
  // The half circle through (6, 8) has to give the same bulge 1 and midpoint (0, 10) as the one
  // through (0, 10), since the third point only picks the circle and the side.
  for (const Case& c : cases) {
    UWArc arc(c.start, c.end, c.third);
    ASSERT_TRUE(arc.IsValid()) << c.what;
    EXPECT_NEAR(arc.GetRadius(), 10.0, 1e-12) << c.what;
    EXPECT_NEAR(arc.GetBulgeFactor(), c.bulge, 1e-12) << c.what;
    EXPECT_NEAR(arc.MidPt().x, c.mid.x, 1e-9) << c.what;
    EXPECT_NEAR(arc.MidPt().y, c.mid.y, 1e-9) << c.what;
  }
}

TEST(ThreePointArc, PointsOnALineSpanNoArc) {
  // The third point lies between the ends, on the end, on the start and beyond the end.
  for (const UWPoint third : {UWPoint{5, 0}, UWPoint{10, 0}, UWPoint{0, 0}, UWPoint{20, 0}}) {
    UWArc arc({0, 0}, {10, 0}, third, 2);
    EXPECT_FALSE(arc.IsValid());
    EXPECT_EQ(arc.GetBulgeFactor(), 0.0);
    EXPECT_EQ(arc.MidPt().x, 5.0);
    EXPECT_EQ(arc.GetArcType(), 2);
  }
}

}  // namespace
}  // namespace kdx
