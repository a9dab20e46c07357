/*
 * Checks which chainages are listed along an alignment, first at set intervals and then from a
 * road's chain block. The interval tests take the request PlainArc builds, change some of its
 * fields and compare the answer with a list worked out by hand. Straights and curves are stepped
 * separately, selected and omitted chainages are merged in, and the sorted values are scaled after
 * that. The interval result can be empty-handed, so it is tested for presence before its values
 * are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "annotation/interval_chainages.h"

namespace office {
namespace {

using Chainages = std::vector<double>;

// An alignment from 0 to 100 with one plain arc from 45 to 75.
IntervalChainageRequest PlainArc() {
  IntervalChainageRequest r;
  r.start = 0;
  r.end = 100;
  r.straightInterval = 20;
  r.curveInterval = 10;
  // Each group holds four chainages in rising order. The arc repeats its ends, 45 and 75, while
  // the alignment's two ends are groups with one value four times over.
  r.tangentGroups = {{0, 0, 0, 0}, {45, 45, 75, 75}, {100, 100, 100, 100}};
  return r;
}

// NAN as the end marks the entry as a single chainage, not as a range of no length.
XSectChainageEntry Single(double at, bool omit = false) { return {at, NAN, 0, omit}; }
XSectChainageEntry Range(double from, double to, double step, bool omit = false) { return {from, to, step, omit}; }

// With the arc from 45 to 75, the straight gives 0, 20 and 40 and the curve 50, 60 and 70. The
// tangent points 45 and 75 are multiples of neither interval and are not listed.
TEST(IntervalChainages, StraightsAndCurvesEachTakeTheirOwnInterval) {
  // After the arc the straight resumes at the next multiple of 20 above the last placed 70.
  EXPECT_EQ(ComputeIntervalChainages(PlainArc()), (Chainages{0, 20, 40, 50, 60, 70, 80, 100}));
}

TEST(IntervalChainages, CasesOfTangentPointsIntervalsAndSelections) {
  struct Case {
    const char* what;
    // Edits a fresh PlainArc request, so a case names just what differs from it. The lambdas
    // capture nothing, which is what lets them convert to this plain function pointer.
    void (*change)(IntervalChainageRequest&);
    Chainages expected;
  } cases[] = {
      {"a tangent point is left to the geometry labels",
       [](IntervalChainageRequest& r) {
         // Moves the tangent points onto multiples of 20, so that 40 and 80 would be interval
         // chainages if geometry labels did not claim them.
         r.tangentGroups[1] = {40, 40, 80, 80};
         r.labelGeometry = true;
       },
       {0, 20, 50, 60, 70, 100}},
      {"without geometry labels the tangent point is an interval chainage",
       [](IntervalChainageRequest& r) { r.tangentGroups[1] = {40, 40, 80, 80}; },
       {0, 20, 40, 50, 60, 70, 80, 100}},
      {"an alignment starting inside a curve takes the curve interval from its start",
       [](IntervalChainageRequest& r) {
         // The start lies between 30 and 70, so stepping begins with the curve's 10: 40, 50, 60.
         // The curve's end at 70 is not listed, and the straight goes on at 80.
         r.start = 40;
         r.tangentGroups = {{30, 30, 70, 70}, {100, 100, 100, 100}};
       },
       {40, 50, 60, 80, 100}},
      {"a single selected chainage is added and an omit entry removes one",
       [](IntervalChainageRequest& r) { r.selection = {Single(25.3), Single(20, true)}; },
       {0, 25.3, 40, 50, 60, 70, 80, 100}},
      {"a range offers its steps and its end, never twice within 0.005",
       [](IntervalChainageRequest& r) {
         r.end = 200;
         r.tangentGroups.back() = {200, 200, 200, 200};
         // An interval longer than the alignment leaves the straights with nothing but the two
         // ends, so the range's own values stand out in the result.
         r.straightInterval = 1000;
         // The first range offers 100, 110, 120 and 130. The second offers 110.003, which is 0.003
         // from 110 and so is dropped.
         r.selection = {Range(100, 130, 10), Range(110.003, 110.003, 1)};
       },
       {0, 50, 60, 70, 100, 110, 120, 130, 200}},
      {"a range with a step below 0.005 adds nothing, not even its ends",
       [](IntervalChainageRequest& r) { r.selection = {Range(10, 30, 0.004)}; },
       {0, 20, 40, 50, 60, 70, 80, 100}},
      {"a single chainage below the start is raised to it and kept once",
       [](IntervalChainageRequest& r) { r.selection = {ClampSelectionEntry(Single(-5), r.start, r.end)}; },
       {0, 20, 40, 50, 60, 70, 80, 100}},
      {"an infinite end marks a single chainage too: the omission takes 20 only",
       [](IntervalChainageRequest& r) { r.selection = {ClampSelectionEntry({20, INFINITY, 0, true}, r.start, r.end)}; },
       {0, 40, 50, 60, 70, 80, 100}},
      {"range values are added only strictly inside the alignment",
       [](IntervalChainageRequest& r) {
         r.straightInterval = 1000;
         r.curveInterval = 0;
         // Clamping turns -50 to 500 into 0 to 100, and steps of 45 from there give 0, 45 and 90.
         // The ends are already listed and come once.
         r.selection = {ClampSelectionEntry(Range(-50, 500, 45), r.start, r.end)};
       },
       {0, 45, 90, 100}},
      {"an omitted range removes everything inside it",
       [](IntervalChainageRequest& r) { r.selection = {Range(35, 65, 1, true)}; },
       {0, 20, 70, 80, 100}},
      {"a zero curve interval moves on to the end of the curve",
       [](IntervalChainageRequest& r) { r.curveInterval = 0; },
       {0, 20, 40, 80, 100}},
  };
  for (const Case& c : cases) {
    IntervalChainageRequest r = PlainArc();
    c.change(r);
    const auto got = ComputeIntervalChainages(r);
    // The fatal checks on presence and size come first, because the loop below dereferences the
    // result and indexes both lists.
    ASSERT_TRUE(got) << c.what;
    ASSERT_EQ(got->size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < got->size(); ++i) EXPECT_NEAR((*got)[i], c.expected[i], 1e-9) << c.what << " #" << i;
  }
}

TEST(IntervalChainages, ScaleFactorAppliesInsideButNotToTheEnds) {
  IntervalChainageRequest r = PlainArc();
  r.scaleFactor = 2;
  // The selected 10 becomes 20 and falls together with the interval chainage 20, so it adds no
  // value of its own. The unscaled end, 100, then follows 160, so a scaled list need not be in
  // rising order.
  r.selection = {Single(10)};
  // The sorted candidates 0, 20 (the selected 10, scaled), 40 ... 80, 100 are scaled after
  // sorting, except the start and the end.
  EXPECT_EQ(ComputeIntervalChainages(r), (Chainages{0, 40, 80, 100, 120, 140, 160, 100}));
  // A zero scale factor counts as 1.
  r.scaleFactor = 0;
  r.selection.clear();
  EXPECT_EQ(ComputeIntervalChainages(r), (Chainages{0, 20, 40, 50, 60, 70, 80, 100}));
}

TEST(IntervalChainages, NoGroupReachingTheStartStopsTheRun) {
  IntervalChainageRequest r = PlainArc();
  // The last tangent group ends at 100, short of the start at 150, so there is no element to begin
  // stepping from and no list comes back.
  r.start = 150;
  r.end = 300;
  EXPECT_FALSE(ComputeIntervalChainages(r));
  r.tangentGroups.clear();
  EXPECT_FALSE(ComputeIntervalChainages(r));
}

// The cross sections of a road's chain block, framed by the alignment's start and end; points
// flagged (bit 0) are not labelled, and a flagged first or last point brings no start or end.
TEST(ChainBlockChainages, CasesOfEndsAndFlaggedPoints) {
  using kdx::ULSectPt;
  // A flag of 3 contains bit 0 and a flag of 2 does not. Flagging the last point at 80 therefore
  // removes both 80 and the end at 100, while a point flagged 2 keeps both ends.
  struct Case {
    const char* what;
    std::vector<ULSectPt> block;
    Chainages expected;
  } cases[] = {
      {"start and end framed", {ULSectPt(20), ULSectPt(50), ULSectPt(80)}, {0, 20, 50, 80, 100}},
      {"ends that are cross sections come once", {ULSectPt(0), ULSectPt(50), ULSectPt(100)}, {0, 50, 100}},
      {"a flagged first point", {ULSectPt(20, 1), ULSectPt(50), ULSectPt(80)}, {50, 80, 100}},
      {"a flagged last point", {ULSectPt(20), ULSectPt(50), ULSectPt(80, 3)}, {0, 20, 50}},
      {"other flag bits are labelled", {ULSectPt(20, 2)}, {0, 20, 100}},
      {"an empty block", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChainBlockChainages(c.block, 0, 100), c.expected) << c.what;
}

}  // namespace
}  // namespace office
