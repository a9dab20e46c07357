#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "alignment.h"
#include "testsupport.h"

namespace kdx {
namespace {

// Straight north, a right turn of 45 degrees (radius 200, 60 m transitions), straight north-east,
// a left turn of 45 degrees on a plain arc of radius 150, straight north.
std::vector<UWHip> Road() {
  return {{{0, 0, 0}}, {{0, 300, 0}, 200, 60, 60}, {{300, 600, 0}, 150}, {{300, 900, 0}}};
}

// The same stations worked out independently with the classic series formulas of a symmetric
// clothoid curve (tangent length (R + p) tan(D/2) + k, spiral offsets by series, the curve's
// middle on the bisector at (R + p) sec(D/2) - R from the IP).
const char* kIndependent = R"PY(
import math
R1, L, D = 200.0, 60.0, math.radians(45)
ts = L / (2 * R1)
X = L * (1 - ts**2 / 10 + ts**4 / 216 - ts**6 / 9360)
Y = L * (ts / 3 - ts**3 / 42 + ts**5 / 1320 - ts**7 / 75600)
p = Y - R1 * (1 - math.cos(ts))
k = X - R1 * math.sin(ts)
T1 = (R1 + p) * math.tan(D / 2) + k
def spiral(l):
    a = R1 * L
    return (l - l**5 / (40 * a**2) + l**9 / (3456 * a**4), l**3 / (6 * a) - l**7 / (336 * a**3) + l**11 / (42240 * a**5))
c_ts = 300 - T1
x, y = spiral(30)
print("spiral30", c_ts + 30, y, 300 - T1 + x)          # right of north is +x
c_mid = c_ts + L + R1 * (D - 2 * ts) / 2
E = (R1 + p) / math.cos(D / 2) - R1
b = (math.sin(math.radians(22.5 + 90)), math.cos(math.radians(22.5 + 90)))  # into the curve: bearing 112.5
print("mid1", c_mid, 0 + E * b[0], 300 + E * b[1])
c_st = c_ts + 2 * L + R1 * (D - 2 * ts)
u = (math.sqrt(0.5), math.sqrt(0.5))
print("st1", c_st, T1 * u[0], 300 + T1 * u[1])
R2 = 150.0
T2 = R2 * math.tan(D / 2)
leg = math.hypot(300, 300)
c_pc = c_st + leg - T1 - T2
print("pc2", c_pc, 300 - T2 * u[0], 600 - T2 * u[1])
c_end = c_pc + R2 * D + 300 - T2
print("end", c_end, 300, 900)
)PY";

struct Station {
  double chain, x, y;
};

std::map<std::string, Station> IndependentStations() {
  const testsupport::ToolResult run = testsupport::RunTool({"python3", "-c", kIndependent});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::map<std::string, Station> stations;
  std::istringstream in(run.output);
  std::string name;
  Station s{};
  while (in >> name >> s.chain >> s.x >> s.y) stations[name] = s;
  return stations;
}

TEST(Alignment, PointsAlongStraightsArcsAndSpiralsMatchAnIndependentComputation) {
  UWAlignment road;
  ASSERT_TRUE(road.Build(Road(), 0.0));
  const auto stations = IndependentStations();
  ASSERT_EQ(stations.size(), 5u);
  EXPECT_NEAR(road.GetEndChain(), stations.at("end").chain, 1e-7);
  for (const auto& [name, s] : stations) {
    UWPoint p;
    UWVector v;
    ASSERT_TRUE(road.ComputePoint(s.chain, 0.0, &p, &v)) << name;
    EXPECT_NEAR(p.x, s.x, 1e-6) << name;
    EXPECT_NEAR(p.y, s.y, 1e-6) << name;
  }
  // The tangent points of the first curve and the directions at them.
  const auto& tp = road.TangentPoints();
  ASSERT_EQ(tp.size(), 4u);
  EXPECT_NEAR(tp[1][3], stations.at("st1").chain, 1e-7);
  EXPECT_NEAR(tp[1][1] - tp[1][0], 60, 1e-9);
  EXPECT_EQ(tp[0][0], 0.0);
  EXPECT_EQ(tp[3][3], road.GetEndChain());
  EXPECT_EQ(tp[2][0], tp[2][1]);  // a plain arc: no transitions
  UWPoint p;
  UWVector v;
  ASSERT_TRUE(road.ComputePoint(tp[1][3], 0, &p, &v));
  EXPECT_NEAR(v.Bearing(), 45, 1e-9);
  ASSERT_TRUE(road.ComputePoint(road.GetEndChain(), 0, &p, &v));
  EXPECT_NEAR(v.Bearing(), 0, 1e-9);
  // Element kinds in order: straight, spiral, arc, spiral, straight, arc, straight.
  std::vector<int> kinds;
  for (const auto& e : road.Segments()) kinds.push_back(e.type);
  EXPECT_EQ(kinds, (std::vector<int>{0, 2, 1, 2, 0, 1, 0}));
}

TEST(Alignment, OffsetsAreRightPositiveAndProjectionGivesThemBack) {
  UWAlignment road;
  ASSERT_TRUE(road.Build(Road(), 1000.0));
  EXPECT_EQ(road.GetStartChain(), 1000.0);
  UWPoint p;
  UWVector v;
  ASSERT_TRUE(road.ComputePoint(1100, 5, &p, &v));  // on the first straight, heading north
  EXPECT_NEAR(p.x, 5, 1e-12);
  EXPECT_NEAR(p.y, 100, 1e-12);
  for (double chain = 1000; chain <= road.GetEndChain(); chain += 7.3) {
    for (double offset : {-12.0, 0.0, 3.5}) {
      ASSERT_TRUE(road.ComputePoint(chain, offset, &p, &v));
      UWPoint foot;
      double c = 0, o = 0;
      ASSERT_TRUE(road.ProjectPt(p, &foot, &c, &o)) << chain;
      EXPECT_NEAR(c, chain, 1e-6) << chain << " " << offset;
      EXPECT_NEAR(o, offset, 1e-6) << chain << " " << offset;
    }
  }
  // Beyond either end there is no perpendicular foot; outside the chainages no point.
  UWPoint foot;
  double c = 0, o = 0;
  EXPECT_FALSE(road.ProjectPt({0, -10, 0}, &foot, &c, &o));
  EXPECT_FALSE(road.ProjectPt({300, 950, 0}, &foot, &c, &o));
  EXPECT_FALSE(road.ComputePoint(999, 0, &p, &v));
  EXPECT_FALSE(road.ComputePoint(road.GetEndChain() + 0.01, 0, &p, &v));
}

TEST(Alignment, PolylineFollowsTheSpiralsWithinTheTolerance) {
  UWAlignment road;
  ASSERT_TRUE(road.Build(Road()));
  for (double tolerance : {1e-2, 1e-4}) {
    const UWPolyline line = road.ConvertToPolyline(tolerance);
    EXPECT_NEAR(line.Length(), road.GetEndChain(), 1e-3);
    double worst = 0;
    for (double chain = 0; chain <= road.GetEndChain(); chain += 0.37) {
      UWPoint p, foot;
      UWVector v;
      double along = 0, offset = 0;
      ASSERT_TRUE(road.ComputePoint(chain, 0, &p, &v));
      ASSERT_TRUE(line.ProjectPt(p, &foot, &along, &offset));
      worst = std::max(worst, std::fabs(offset));
    }
    EXPECT_LE(worst, tolerance * 1.01) << tolerance;
    EXPECT_GT(worst, 0.0);  // the spirals really are chords
  }
}

TEST(Alignment, CurvesThatDoNotFitAreRefused) {
  UWAlignment road;
  // Transitions turning more than the 45 degree deflection.
  EXPECT_FALSE(road.Build({{{0, 0, 0}}, {{0, 300, 0}, 50, 60, 60}, {{300, 600, 0}}}));
  // Two curves whose tangents overlap on a short leg.
  EXPECT_FALSE(road.Build({{{0, 0, 0}}, {{0, 300, 0}, 500}, {{30, 330, 0}, 500}, {{30, 600, 0}}}));
  EXPECT_FALSE(road.Build({{{0, 0, 0}}}));
  // An angle point without a radius is a kink with four equal tangent chainages.
  ASSERT_TRUE(road.Build({{{0, 0, 0}}, {{0, 100, 0}}, {{100, 100, 0}}}));
  EXPECT_NEAR(road.GetEndChain(), 200, 1e-12);
  EXPECT_EQ(road.TangentPoints()[1][0], road.TangentPoints()[1][3]);
  EXPECT_NEAR(road.TangentPoints()[1][0], 100, 1e-12);
}

TEST(Alignment, ElementsGivenOneByOneRebuildTheSameAlignment) {
  UWAlignment road;
  ASSERT_TRUE(road.Build(Road(), 250.0));
  UHorizontalAlignmentBySegments bySegments;
  bySegments.ConvertFromUWAlignment(road);
  ASSERT_EQ(bySegments.GetNumberOfSegments(), static_cast<int>(road.Segments().size()));
  EXPECT_EQ(bySegments.GetStartChain(), 250.0);
  std::vector<HAlignmentSegment> elements;
  HAlignmentSegment e;
  for (int i = 0; bySegments.GetNthSegment(i, &e); ++i) elements.push_back(e);
  EXPECT_FALSE(bySegments.GetNthSegment(-1, &e));
  elements.insert(elements.begin() + 1, HAlignmentSegment{});  // no length: left out

  UWAlignment rebuilt;
  ASSERT_TRUE(rebuilt.BuildFromSegments(elements, 250.0));
  EXPECT_EQ(rebuilt.GetHIPCount(), 0);
  EXPECT_NEAR(rebuilt.GetEndChain(), road.GetEndChain(), 1e-9);
  for (double chain = 250.0; chain <= road.GetEndChain(); chain += 7.3) {
    UWPoint a, b;
    UWVector da, db;
    ASSERT_TRUE(road.ComputePoint(chain, 2.5, &a, &da));
    ASSERT_TRUE(rebuilt.ComputePoint(chain, 2.5, &b, &db));
    EXPECT_NEAR(a.x, b.x, 1e-9) << chain;
    EXPECT_NEAR(a.y, b.y, 1e-9) << chain;
  }
  EXPECT_FALSE(rebuilt.BuildFromSegments({HAlignmentSegment{}}, 0.0));

  // The right turn: entry spiral, arc, exit spiral; then the left turn's arc.
  const auto& s = road.Segments();
  ASSERT_GE(s.size(), 6u);
  EXPECT_TRUE(s[1].IsSpiral() && !s[1].IsExit() && !s[1].IsLeftTurn());
  EXPECT_DOUBLE_EQ(s[1].GetRadius1(), 0.0);
  EXPECT_NEAR(s[1].GetRadius2(), 200.0, 1e-9);
  EXPECT_TRUE(s[2].type == 1 && !s[2].IsLeftTurn());
  EXPECT_TRUE(s[3].IsExit());
  EXPECT_NEAR(s[3].GetRadius1(), 200.0, 1e-9);
  EXPECT_TRUE(s[5].type == 1 && s[5].IsLeftTurn());
  EXPECT_NEAR(s[5].GetRadius1(), 150.0, 1e-9);
}

}  // namespace
}  // namespace kdx
