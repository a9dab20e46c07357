/*
 * Checks how plot windows follow survey data that has moved: fitting one window to a region,
 * clipping an updated object to a window, collecting the region of all updates, the full update
 * across drawings, and undo. The fakes stand in for the survey and the host. FakeSurvey holds the
 * present geometry, while each test passes the former geometry separately, so a window is matched
 * against where the data was and moved to where it is now. FakeHost and FakeDrawing keep plain
 * state and counters, which the tests read after a call to see which windows were touched and how
 * often.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "annotation/plot_window.h"

namespace office {
namespace {

using kdx::UWPoint;
using kdx::UWPolyline;
using kdx::UWRect;

// Averages the corners with a fixed weight of 1/4, so it gives the centre only for a polygon with
// exactly four corners and no repeated closing one.
UWPoint Middle(const kdx::UWPolygon& p) {
  UWPoint m;
  for (const UWPoint& c : p.Corners()) m.x += c.x / 4, m.y += c.y / 4;
  return m;
}

// Size on the ground is paper size times scale: 10 x 5 at scale 2 covers 20 x 10, so an unrotated
// window at (0, 0) spans 0..20 by 0..10. The expected values below rest on these numbers.
UPlotWndData Window(double x, double y, double rotation = 0) {
  UPlotWndData d;
  d.m_Origin = {x, y, 0};
  d.m_dScale = 2;
  d.m_dRotation = rotation;
  d.m_dWidth = 10;
  d.m_dHeight = 5;
  return d;
}

// The first corner is repeated as the fifth vertex, because the polyline needs its closing side
// spelled out to run round the whole box.
UWPolyline Outline(const UWRect& r) {
  return UWPolyline({{{r.Left(), r.Bottom(), 0}, 0}, {{r.Right(), r.Bottom(), 0}, 0}, {{r.Right(), r.Top(), 0}, 0},
                     {{r.Left(), r.Top(), 0}, 0}, {{r.Left(), r.Bottom(), 0}, 0}});
}

// Objects as they are now: a point's box or a line's geometry; surfaces by name.
struct FakeSurvey : PlotRegionSource {
  std::map<uint32_t, UWPolyline> now;
  std::map<std::u16string, UWRect> surfaces;
  UWRect GetObjectRegion(uint32_t id, const std::vector<double>* positions) override {
    auto it = now.find(id);
    // An unknown id gives a default rectangle instead of an error, which stands for an object that
    // has no region now.
    if (it == now.end()) return {};
    return RegionAlongGeometry(it->second.GetExtents(), it->second, positions);
  }
  std::optional<UWRect> UpdateSurfaceExtents(const std::u16string& name) override {
    auto it = surfaces.find(name);
    if (it == surfaces.end()) return std::nullopt;
    return it->second;
  }
};

struct FakeDrawing : PlotDrawing {
  std::u16string name;
  UPlotWndData data;
  // Real state rather than a counter, so a test can tell whether a window that was hidden or shown
  // during an update got its earlier visibility back.
  bool visible = true;
  bool views = true;
  int shown = 0, modified = 0, activated = 0;
  std::u16string Name() const override { return name; }
  UPlotWndData GetData() const override { return data; }
  void SetData(const UPlotWndData& d) override { data = d; }
  bool IsPlotWindowVisible() const override { return visible; }
  void SetPlotWindowVisible(bool v) override { visible = v; }
  bool HasViews() const override { return views; }
  void ShowUpdated() override { ++shown; }
  void Activate() override { ++activated; }
  void SetModified() override { ++modified; }
};

struct FakeHost : PlotUpdateHost {
  // Held by pointer so that the references Add returns stay valid when later calls make the vector
  // grow.
  std::vector<std::unique_ptr<FakeDrawing>> drawings;
  bool answer = true;
  bool showsWindows = true;
  int questions = 0, redraws = 0;
  std::vector<std::u16string> undo;
  std::vector<PlotDrawing*> Drawings() override {
    std::vector<PlotDrawing*> list;
    for (auto& d : drawings) list.push_back(d.get());
    return list;
  }
  bool AskYesNo(const std::u16string& question) override {
    ++questions;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return void and this method must
    // return an answer.
    EXPECT_NE(question.find(u"Existing plot windows detected."), std::u16string::npos);
    return answer;
  }
  // Keeps only the names, in call order, which is enough to check which drawings were stored and
  // in what sequence.
  void StoreUndo(const std::u16string& drawing, const UPlotWndData&) override { undo.push_back(drawing); }
  bool ShowsPlotWindows() const override { return showsWindows; }
  void RedrawSurvey() override { ++redraws; }
  FakeDrawing& Add(std::u16string name, UPlotWndData data, bool visible = true) {
    drawings.push_back(std::make_unique<FakeDrawing>());
    drawings.back()->name = std::move(name);
    drawings.back()->data = data;
    drawings.back()->visible = visible;
    return *drawings.back();
  }
};

TEST(PlotWindow, FittingCentresTheWindowAndKeepsItsSizeScaleAndRotation) {
  for (double rotation : {0.0, 30.0, -30.0, 330.0, 400.0}) {
    UPlotWndData d = Window(0, 0, rotation);
    // Taken before the call because fitting changes d in place.
    const kdx::UWPolygon before = d.GetAsPolygon();
    FitPlotWindowToRegion(UWRect{100, 200, 104, 206}, &d, before);
    const kdx::UWPolygon after = d.GetAsPolygon();
    const UWPoint middle = Middle(after);
    EXPECT_NEAR(middle.x, 102, 1e-9) << rotation;
    EXPECT_NEAR(middle.y, 203, 1e-9) << rotation;
    // One side of the window, 10 x 2 = 20, must keep its length at each angle.
    EXPECT_NEAR(std::hypot(after.GetAt(1).x - after.GetAt(0).x, after.GetAt(1).y - after.GetAt(0).y), 20, 1e-9);
    EXPECT_EQ(d.m_dScale, 2);
    // Compared exactly: 400 must stay 400 and not be reduced to 40.
    EXPECT_EQ(d.m_dRotation, rotation);
  }
  // -30 behaves as 330.
  UPlotWndData a = Window(0, 0, -30), b = Window(0, 0, 330);
  FitPlotWindowToRegion(UWRect{5, 5, 7, 7}, &a, a.GetAsPolygon());
  FitPlotWindowToRegion(UWRect{5, 5, 7, 7}, &b, b.GetAsPolygon());
  EXPECT_NEAR(a.m_Origin.x, b.m_Origin.x, 1e-9);
  EXPECT_NEAR(a.m_Origin.y, b.m_Origin.y, 1e-9);
  // A region without size (a point) is widened by 0.001 and the window centred on it.
  UPlotWndData p = Window(0, 0);
  FitPlotWindowToRegion(UWRect{50, 50, 50, 50}, &p, p.GetAsPolygon());
  // The window is 20 x 10, so centring on (50, 50) puts its origin at 50 - 10 = 40 and 50 - 5 =
  // 45.
  EXPECT_NEAR(p.m_Origin.x, 40, 1e-9);
  EXPECT_NEAR(p.m_Origin.y, 45, 1e-9);
}

TEST(PlotWindow, AMovedPointAndALineCrossingTheWindowGiveTheirNewRegion) {
  FakeSurvey survey;
  const kdx::UWPolygon window = Window(0, 0).GetAsPolygon();  // 0..20 x 0..10
  // A point at (5, 5) moved to (60, 60).
  survey.now[1] = Outline({59.9995, 59.9995, 60.0005, 60.0005});
  UWRect region;
  ASSERT_TRUE(ClipUpdatedObjectToWindow(survey, 1, Outline({4.9995, 4.9995, 5.0005, 5.0005}), window, &region));
  EXPECT_NEAR(region.Centre().x, 60, 1e-9);
  EXPECT_NEAR(region.Width(), 0.001, 1e-9);
  // A line from (-10, 5) to (30, 5) moved up by 100: only its part that was inside counts.
  survey.now[2] = UWPolyline({{{-10, 105, 0}, 0}, {{30, 105, 0}, 0}});
  region = {};
  // The old line runs 40 units from x = -10, and the window cuts it at x = 0 and x = 20. The same
  // stretch of the new line, from 10 to 30 units along it, gives 0..20 at y = 105.
  ASSERT_TRUE(ClipUpdatedObjectToWindow(survey, 2, UWPolyline({{{-10, 5, 0}, 0}, {{30, 5, 0}, 0}}), window, &region));
  EXPECT_NEAR(region.Left(), 0, 1e-9);
  EXPECT_NEAR(region.Right(), 20, 1e-9);
  EXPECT_NEAR(region.Top(), 105, 1e-9);
  // Data that was outside the window does not count.
  region = {};
  // Object 2 still exists in the survey, so the refusal comes from its former line at y = 50,
  // above the window's top at 10.
  EXPECT_FALSE(ClipUpdatedObjectToWindow(survey, 2, UWPolyline({{{-10, 50, 0}, 0}, {{30, 50, 0}, 0}}), window, &region));
  EXPECT_TRUE(region.IsEmpty());
}

TEST(PlotWindow, SurfacesCountOnlyWhenTheirFormerExtentsTouchedTheWindow) {
  FakeSurvey survey;
  survey.surfaces[u"EG"] = {300, 300, 400, 350};
  UUpdatedObjectSettings updated;
  updated.m_UpdatedSurfaces[u"EG"] = {50, 50, 60, 60};
  UWRect region;
  // The former extents start at 50, beyond the window's 20 x 10, so the surface is left out
  // although it exists now.
  EXPECT_FALSE(CollectUpdatedRegion(survey, Window(0, 0).GetAsPolygon(), updated, &region));
  updated.m_UpdatedSurfaces[u"EG"] = {15, 5, 60, 60};
  updated.m_UpdatedSurfaces[u"GONE"] = {0, 0, 5, 5};  // no longer exists
  ASSERT_TRUE(CollectUpdatedRegion(survey, Window(0, 0).GetAsPolygon(), updated, &region));
  // Centre of 300..400. The vanished surface also touched the window, yet adds nothing to the
  // region.
  EXPECT_NEAR(region.Centre().x, 350, 1e-9);
}

TEST(PlotWindow, OneQuestionMovesEveryAffectedWindowAndVisibilityIsKeptOnEveryPath) {
  UUpdatedObjectSettings updated;
  updated.m_UpdatedObjects[1] = Outline({4.9995, 4.9995, 5.0005, 5.0005});
  FakeSurvey survey;
  survey.now[1] = Outline({59.9995, 59.9995, 60.0005, 60.0005});

  FakeHost host;
  FakeDrawing& a = host.Add(u"A", Window(0, 0));
  FakeDrawing& far = host.Add(u"Far", Window(500, 500));
  // Spans -5..15 by 0..10, so it also holds the old point (5, 5), and being hidden does not exempt
  // it from the update.
  FakeDrawing& b = host.Add(u"B", Window(-5, 0), /*visible*/ false);
  UpdatePlotWindows(host, survey, updated);
  EXPECT_EQ(host.questions, 1);
  EXPECT_EQ(host.undo, (std::vector<std::u16string>{u"A", u"B"}));
  for (FakeDrawing* d : {&a, &b}) {
    EXPECT_NEAR(Middle(d->data.GetAsPolygon()).x, 60, 1e-9);
    EXPECT_EQ(d->modified, 1);
    EXPECT_EQ(d->shown, 1);
  }
  EXPECT_EQ(far.data.m_Origin.x, 500);
  EXPECT_EQ(far.modified, 0);
  // Each window has the visibility it had before, updated or not.
  EXPECT_TRUE(a.visible);
  EXPECT_TRUE(far.visible);
  EXPECT_FALSE(b.visible);
  EXPECT_EQ(host.redraws, 1);

  // Declined: nothing moves, the window that raised the question is shown again, no redraw.
  FakeHost declining;
  // Both windows cover the moved point, so a single question shows that one refusal settles the
  // matter for the second window too.
  declining.answer = false;
  FakeDrawing& c = declining.Add(u"C", Window(0, 0));
  FakeDrawing& d = declining.Add(u"D", Window(0, 0));
  UpdatePlotWindows(declining, survey, updated);
  EXPECT_EQ(declining.questions, 1);
  EXPECT_EQ(c.data.m_Origin.x, 0);
  EXPECT_EQ(d.data.m_Origin.x, 0);
  EXPECT_TRUE(c.visible);
  EXPECT_TRUE(d.visible);
  EXPECT_EQ(declining.redraws, 0);

  // Nothing covered: no question, only the redraw when plot windows are shown.
  FakeHost quiet;
  quiet.Add(u"E", Window(500, 500));
  UpdatePlotWindows(quiet, survey, updated);
  EXPECT_EQ(quiet.questions, 0);
  EXPECT_EQ(quiet.redraws, 1);
  quiet.showsWindows = false;
  // Same host as before, so a count still at 1 means this run added no redraw.
  UpdatePlotWindows(quiet, survey, updated);
  EXPECT_EQ(quiet.redraws, 1);
}

TEST(PlotWindow, UndoExchangesOriginAndScaleAndTwiceRestores) {
  FakeDrawing drawing;
  drawing.data = Window(1, 2);
  UWPoint origin{7, 8, 0};
  double scale = 5;
  // The call swaps values: the drawing takes 7 and scale 5, while origin and scale receive the old
  // 1 and 2. That makes the same variables ready for the second call, which acts as a redo.
  ASSERT_TRUE(UnDoPlotWndData(&drawing, &origin, &scale));
  EXPECT_EQ(drawing.data.m_Origin.x, 7);
  EXPECT_EQ(drawing.data.m_dScale, 5);
  EXPECT_EQ(origin.x, 1);
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(drawing.activated, 1);
  ASSERT_TRUE(UnDoPlotWndData(&drawing, &origin, &scale));
  EXPECT_EQ(drawing.data.m_Origin.x, 1);
  EXPECT_EQ(drawing.data.m_dScale, 2);
  // Without a drawing there is nothing to exchange, and the call reports that by returning false.
  EXPECT_FALSE(UnDoPlotWndData(nullptr, &origin, &scale));
}

}  // namespace
}  // namespace office
