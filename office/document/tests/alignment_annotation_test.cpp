#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "annotation/alignment_annotation.h"
#include "testsupport.h"

namespace office {
namespace {

// Straight north, a right turn of 45 degrees (radius 200, 60 m transitions), straight north-east,
// a left turn of 45 degrees on a plain arc of radius 150, straight north.
kdx::UWAlignment Road() {
  kdx::UWAlignment road;
  EXPECT_TRUE(road.Build({{{0, 0, 0}}, {{0, 300, 0}, 200, 60, 60}, {{300, 600, 0}, 150}, {{300, 900, 0}}}));
  return road;
}

AnnotationInput Input(const kdx::UWAlignment& road) {
  AnnotationInput in;
  in.geometry = &road;
  in.header.m_bLabelGeometry = false;
  in.textSize = [](const std::u16string& text, double height) {
    return std::pair<double, double>(0.5 * height * text.size(), height);
  };
  return in;
}

const PlannedLabel* LabelAt(const AnnotationPlan& plan, double chainage) {
  for (const PlannedLabel& l : plan.labels)
    if (std::fabs(l.chainage - chainage) < 1e-6) return &l;
  return nullptr;
}

// Label points 5 m right of the road, and their rotations (90 less the bearing), worked out
// with the series formulas of the clothoid and the circle's own geometry.
const char* kExpectedLabels = R"PY(
import math
R1, L, D = 200.0, 60.0, math.radians(45)
ts = L / (2 * R1)
X = L * (1 - ts**2 / 10 + ts**4 / 216 - ts**6 / 9360)
Y = L * (ts / 3 - ts**3 / 42 + ts**5 / 1320 - ts**7 / 75600)
p = Y - R1 * (1 - math.cos(ts)); k = X - R1 * math.sin(ts)
T1 = (R1 + p) * math.tan(D / 2) + k
c_ts = 300 - T1
def label(c, x, y, bearing):
    b = math.radians(bearing)
    print(c, x + 5 * math.cos(b), y - 5 * math.sin(b), 90 - bearing)
label(100, 0, 100, 0)
l = 30.0
a = R1 * L
label(c_ts + l, l**3 / (6 * a) - l**7 / (336 * a**3), c_ts + l - l**5 / (40 * a**2) + l**9 / (3456 * a**4),
      math.degrees(l * l / (2 * a)))
E = (R1 + p) / math.cos(D / 2) - R1
label(c_ts + L + R1 * (D - 2 * ts) / 2, E * math.sin(math.radians(112.5)), 300 + E * math.cos(math.radians(112.5)), 22.5)
c_st = c_ts + 2 * L + R1 * (D - 2 * ts)
R2 = 150.0; T2 = R2 * math.tan(D / 2)
c_pc = c_st + math.hypot(300, 300) - T1 - T2
E2 = R2 / math.cos(D / 2) - R2
label(c_pc + R2 * D / 2, 300 + E2 * math.sin(math.radians(292.5)), 600 + E2 * math.cos(math.radians(292.5)), 22.5)
)PY";

TEST(AlignmentAnnotation, LabelsOnStraightsSpiralsAndArcsMatchAnIndependentComputation) {
  const testsupport::ToolResult run = testsupport::RunTool({"python3", "-c", kExpectedLabels});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  struct Expected {
    double chain, x, y, rotation;
  };
  std::vector<Expected> expected;
  std::istringstream lines(run.output);
  Expected e{};
  while (lines >> e.chain >> e.x >> e.y >> e.rotation) expected.push_back(e);
  ASSERT_EQ(expected.size(), 4u);

  const kdx::UWAlignment road = Road();
  AnnotationInput in = Input(road);
  in.entries = {{0, road.GetEndChain(), 5.0, 1, false, u"", u""}};
  in.header.m_bKeepUpright = false;
  for (const Expected& x : expected) in.chainages.push_back(x.chain);
  const AnnotationPlan plan = PlanAlignmentAnnotation(in);
  ASSERT_EQ(plan.labels.size(), 4u);
  for (const Expected& x : expected) {
    const PlannedLabel* label = LabelAt(plan, x.chain);
    ASSERT_NE(label, nullptr) << x.chain;
    EXPECT_NEAR(label->position.x, x.x, 1e-6) << x.chain;
    EXPECT_NEAR(label->position.y, x.y, 1e-6) << x.chain;
    EXPECT_NEAR(label->rotation, x.rotation, 1e-7) << x.chain;
    EXPECT_EQ(label->justification, 4);
  }
  EXPECT_EQ(LabelAt(plan, 100)->text, u"0+100.000");
}

TEST(AlignmentAnnotation, BoundaryCodesByElementPairAndProductVariant) {
  struct Case {
    int type, next;
    const char16_t* code;
    const char16_t* other;
  } cases[] = {{0, 1, u"PC", u"TP"}, {0, 2, u"TS", u"TS"}, {1, 0, u"PT", u"TP"}, {1, 2, u"CS", u"CS"},
               {1, 1, u"PC", u"TP"}, {2, 1, u"SC", u"SC"}, {2, 0, u"ST", u"ST"}, {2, 2, u"SS", u"SS"},
               {0, 0, u"", u""}};
  for (const Case& c : cases) {
    EXPECT_EQ(BoundaryCode(c.type, c.next, true), c.code) << c.type << c.next;
    EXPECT_EQ(BoundaryCode(c.type, c.next, false), c.other) << c.type << c.next;
  }
}

TEST(AlignmentAnnotation, GeometryLabelsMarkEveryBoundaryAndTheIntersectionPoints) {
  const kdx::UWAlignment road = Road();
  AnnotationInput in = Input(road);
  in.header.m_bLabelGeometry = true;
  in.header.m_bDrawTicks = true;
  in.header.m_dTickSize = -3;  // not a usable size: 1
  const AnnotationPlan plan = PlanAlignmentAnnotation(in);
  std::vector<std::u16string> codes;
  for (const PlannedLabel& l : plan.labels) {
    const size_t blank = l.text.find(u' ');
    codes.push_back(blank == std::u16string::npos ? u"" : l.text.substr(0, blank));
  }
  // The first boundary (straight to spiral) is labelled like every other one.
  EXPECT_EQ(codes, (std::vector<std::u16string>{u"", u"TS", u"SC", u"CS", u"ST", u"PC", u"PT", u"End", u"PI", u"PI"}));
  ASSERT_EQ(plan.ticks.size(), plan.labels.size());
  EXPECT_EQ(plan.ticks[0].scaleY, 1.0);
  EXPECT_NEAR(plan.ticks[0].rotation, 180.0, 1e-9);
  // A PI label sits on the intersection point itself, at its plan-distance station.
  const PlannedLabel& pi = plan.labels[8];
  EXPECT_TRUE(pi.isPi);
  EXPECT_EQ(pi.position.x, 0);
  EXPECT_EQ(pi.position.y, 300);
  EXPECT_EQ(pi.text, u"PI 0+300.000");

  // The other variant: "TP" at arcs, no PI labels.
  in.productVariant = false;
  const AnnotationPlan other = PlanAlignmentAnnotation(in);
  EXPECT_EQ(other.labels.size(), 8u);
  EXPECT_EQ(other.labels[5].text.substr(0, 3), u"TP ");

  // A single straight: the start (station only) and "End".
  kdx::UWAlignment straight;
  ASSERT_TRUE(straight.Build({{{0, 0, 0}}, {{0, 50, 0}}}));
  in.geometry = &straight;
  const AnnotationPlan single = PlanAlignmentAnnotation(in);
  ASSERT_EQ(single.labels.size(), 2u);
  EXPECT_EQ(single.labels[0].text, u"0+000.000");
  EXPECT_EQ(single.labels[1].text, u"End 0+050.000");
}

TEST(AlignmentAnnotation, CodePositionFlipUprightSideAndRanges) {
  kdx::UWAlignment west;  // bearing 270 throughout
  ASSERT_TRUE(west.Build({{{100, 0, 0}}, {{0, 0, 0}}}));
  struct Case {
    const char* what;
    bool keepUpright, flip;
    int16_t side;
    int codePosition;
    double rotation;
    int justification;
    const char16_t* text;
  } cases[] = {
      {"upright turns a westward label", true, false, 1, 0, 0, 4, u"End 0+100.000"},
      {"without upright it stays", false, false, 1, 1, -180, 4, u"0+100.000 End"},
      {"flip turns it whatever upright says", true, true, 2, 2, 0, 6, u"0+100.000"},
  };
  for (const Case& c : cases) {
    AnnotationInput in = Input(west);
    in.header.m_bLabelGeometry = true;
    in.header.m_bKeepUpright = c.keepUpright;
    in.header.m_nCodePosition = c.codePosition;
    in.entries = {{0, 100, 2, c.side, c.flip, u"Small", u""}};
    const AnnotationPlan plan = PlanAlignmentAnnotation(in);
    ASSERT_EQ(plan.labels.size(), 2u) << c.what;
    const PlannedLabel& end = plan.labels[1];
    EXPECT_NEAR(end.rotation, c.rotation, 1e-9) << c.what;
    EXPECT_EQ(end.justification, c.justification) << c.what;
    EXPECT_EQ(end.horizontal, c.justification == 4 ? 0 : 2) << c.what;
    EXPECT_EQ(end.text, c.text) << c.what;
    EXPECT_EQ(end.style, u"Small") << c.what;
    EXPECT_NEAR(end.position.y, 2, 1e-9) << c.what;  // 2 m right of a westward line is north
  }

  // Chainages outside every entry get nothing; equal ones within the tolerance one label; an
  // entry's own number format is used inside it.
  kdx::UWAlignment north;
  ASSERT_TRUE(north.Build({{{0, 0, 0}}, {{0, 200, 0}}}));
  AnnotationInput in = Input(north);
  in.entries = {{0, 50, 0, 1, false, u"", u""}, {120, 200, 0, 1, false, u"", u"$$COARSE"}};
  in.formatByName = [](const std::u16string& name) -> std::optional<StationFormat> {
    if (name == u"$$COARSE") return StationFormat{1, 2, false, false};
    return std::nullopt;
  };
  in.chainages = {10, 10 + 1e-12, 60, 130};
  const AnnotationPlan plan = PlanAlignmentAnnotation(in);
  ASSERT_EQ(plan.labels.size(), 2u);
  EXPECT_EQ(plan.labels[0].text, u"0+010.000");
  EXPECT_EQ(plan.labels[1].text, u"00+130.0");
}

TEST(AlignmentAnnotation, StationEquationsGetAheadAndBackLabelsWithALeader) {
  kdx::UWAlignment north;
  ASSERT_TRUE(north.Build({{{0, 0, 0}}, {{0, 200, 0}}}));
  AnnotationInput in = Input(north);
  in.labelHeight = 2;
  in.entries = {{0, 200, 5, 1, false, u"", u""}};
  in.equations = {{100, 100, 1000}};
  in.chainages = {50, 100, 150};
  const AnnotationPlan plan = PlanAlignmentAnnotation(in);
  ASSERT_EQ(plan.labels.size(), 3u);
  // Stations past the equation continue from its ahead station.
  EXPECT_EQ(plan.labels[2].text, u"1+050.000");
  EXPECT_EQ(plan.labels[1].text, u"1+000.000");
  ASSERT_EQ(plan.equationLabels.size(), 2u);
  const PlannedLabel& ahead = plan.equationLabels[0];
  const PlannedLabel& back = plan.equationLabels[1];
  EXPECT_EQ(ahead.text, u"STA AHEAD = 1+000.000");
  EXPECT_EQ(back.text, u"STA BACK = 0+100.000");
  // On the other side, half the label's height and the 0.6 gap before and after the chainage.
  EXPECT_NEAR(ahead.position.x, -5, 1e-9);
  EXPECT_NEAR(ahead.position.y, 101.6, 1e-9);
  EXPECT_NEAR(back.position.y, 98.4, 1e-9);
  EXPECT_EQ(ahead.justification, 6);
  // The leader runs from between them along the text, away from the line, as long as the
  // longer text at the label height.
  ASSERT_EQ(plan.leaders.size(), 1u);
  EXPECT_NEAR(plan.leaders[0].from.x, -5, 1e-9);
  EXPECT_NEAR(plan.leaders[0].from.y, 100, 1e-9);
  EXPECT_NEAR(plan.leaders[0].to.x, -5 - 0.5 * 2 * ahead.text.size(), 1e-9);
  EXPECT_NEAR(plan.leaders[0].to.y, 100, 1e-9);

  // A flipping entry swaps them; an equation at the end keeps the ahead label on its chainage.
  in.entries[0].m_bFlip = true;
  in.equations = {{200, 200, 900}};
  in.chainages = {200};
  const AnnotationPlan end = PlanAlignmentAnnotation(in);
  ASSERT_EQ(end.equationLabels.size(), 2u);
  EXPECT_NEAR(end.equationLabels[0].position.y, 198.4, 1e-9);  // ahead text at the lower point
  EXPECT_NEAR(end.equationLabels[1].position.y, 200, 1e-9);
}

TEST(AlignmentAnnotation, StationTextsAndRounding) {
  struct Case {
    double station;
    StationFormat format;
    const char16_t* text;
  } cases[] = {{0, {}, u"0+000.000"},         {1234.5678, {}, u"1+234.568"},   {999.9996, {}, u"1+000.000"},
               {-12.5, {1, 0, false, false}, u"-0+012.5"}, {87, {0, 3, false, false}, u"000+087"}};
  for (const Case& c : cases) EXPECT_EQ(StationToString(c.station, c.format), c.text) << c.station;
  EXPECT_EQ(ConvertDoubleTo(1.23456, 3), 1.235);
  EXPECT_EQ(ConvertToAheadStation(50, {{100, 100, 1000}}), 50);
  EXPECT_EQ(ConvertToAheadStation(150, {{100, 100, 1000}, {120, 1020, 5000}}), 5030);
}

}  // namespace
}  // namespace office
