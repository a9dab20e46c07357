/*
 * Moves plot windows so that they follow survey objects and surfaces that have changed. For each
 * drawing, UpdatePlotWindows collects the new region of whatever touched its window, and
 * FitPlotWindowToRegion centres the window on that region, keeping its size, scale and rotation.
 * Objects are traced by fractions of their length, so a part seen before can be found again on
 * changed geometry. The user is asked once, before the first window moves, and the old data goes
 * to the undo store before it is overwritten.
 */
#include "plot_window.h"

#include <cmath>

#include "bulge_arc.h"
#include "qvs_xlate.h"

namespace office {

namespace {

constexpr double kInflate = 0.001;

kdx::UWPoint Rotated(const kdx::UWPoint& p, const kdx::UWPoint& about, double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  const double dx = p.x - about.x, dy = p.y - about.y;
  return {about.x + dx * c - dy * s, about.y + dx * s + dy * c, 0.0};
}

double Distance(const kdx::UWPoint& a, const kdx::UWPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Moves a and b towards each other by d each along a -> b (apart for a negative d).
void Pull(kdx::UWPoint* a, kdx::UWPoint* b, double d) {
  // From (0, 0) and (10, 0), d = 2 gives x = 2 and 8, and d = -3 gives -3 and 13. Coincident
  // points have no direction and stay put, so a flat region must be inflated before its corners
  // come here.
  const double length = Distance(*a, *b);
  if (length <= 0.0) return;
  const double ux = (b->x - a->x) / length, uy = (b->y - a->y) / length;
  *a = {a->x + d * ux, a->y + d * uy, 0.0};
  *b = {b->x - d * ux, b->y - d * uy, 0.0};
}

}  // namespace

// Corner order matters: FitPlotWindowToRegion measures the width between corners 0 and 1 and the
// height between 0 and 3. With rotation 90 the width runs from the origin towards -y.
kdx::UWPolygon UPlotWndData::GetAsPolygon() const {
  const double w = m_dWidth * m_dScale, h = m_dHeight * m_dScale;
  // Clockwise by the rotation: the x axis turns towards -y.
  const double r = -m_dRotation * M_PI / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  auto corner = [&](double x, double y) {
    return kdx::UWPoint{m_Origin.x + x * c - y * s, m_Origin.y + x * s + y * c, 0.0};
  };
  return kdx::UWPolygon({corner(0, 0), corner(w, 0), corner(w, h), corner(0, h)});
}

kdx::UWRect RegionAlongGeometry(const kdx::UWRect& extents, const kdx::UWPolyline& geometry,
                                const std::vector<double>* positions) {
  if (!positions) return extents;
  const double length = geometry.Length();
  kdx::UWPolyline along;
  // Positions are fractions of the length: 0.25 and 0.75 on a geometry 80 long are read at 20 and
  // 60. Those that PtOffset rejects are skipped.
  for (double f : *positions) {
    kdx::UWPoint p;
    double bulge = 0.0;
    if (geometry.PtOffset(f * length, &p, &bulge)) along.Add(p, bulge);
  }
  if (along.GetCount() == 0) return {};
  kdx::UWRect box = along.GetExtents();
  // A region at exactly (0, 0) with no size would read as no region at all.
  if (box.IsEmpty()) box = {-kInflate, -kInflate, kInflate, kInflate};
  return box;
}

bool ClipUpdatedObjectToWindow(PlotRegionSource& source, uint32_t id, const kdx::UWPolyline& former,
                               const kdx::UWPolygon& window, kdx::UWRect* region) {
  const double length = former.Length();
  std::vector<kdx::UWPolyline> pieces;
  if (!former.Clip2(window, &pieces)) return false;
  bool inside = false;
  for (const kdx::UWPolyline& piece : pieces) {
    if (piece.GetCount() < 2 || !window.Contains(piece)) continue;
    inside = true;
    std::vector<double> positions;
    for (int i = 0; i < piece.GetCount(); ++i) {
      kdx::UWPoint foot;
      double distance = 0.0, offset = 0.0;
      if (length > 0.0 && former.ProjectPt(piece.GetAt(i).point, &foot, &distance, &offset))
        positions.push_back(distance / length);
    }
    if (!positions.empty()) *region |= source.GetObjectRegion(id, &positions);
  }
  return inside;
}

bool CollectUpdatedRegion(PlotRegionSource& source, const kdx::UWPolygon& window,
                          const UUpdatedObjectSettings& updated, kdx::UWRect* region) {
  bool affected = false;
  for (const auto& [id, former] : updated.m_UpdatedObjects) {
    kdx::UWRect part;
    if (ClipUpdatedObjectToWindow(source, id, former, window, &part)) {
      affected = true;
      *region |= part;
    }
  }
  for (const auto& [name, extents] : updated.m_UpdatedSurfaces) {
    // Surfaces are not clipped: the listed extents decide whether the window is touched, and the
    // extents returned by the source enlarge the region.
    if (!kdx::Intersects(extents, window)) continue;
    const std::optional<kdx::UWRect> now = source.UpdateSurfaceExtents(name);
    if (!now) continue;
    affected = true;
    *region |= *now;
  }
  return affected;
}

void FitPlotWindowToRegion(kdx::UWRect region, UPlotWndData* data, const kdx::UWPolygon& window) {
  if (kdx::IsDistZero(region.Width())) region.Inflate(kInflate, 0.0);
  if (kdx::IsDistZero(region.Height())) region.Inflate(0.0, kInflate);
  const kdx::UWPoint centre = region.Centre();
  double a = data->m_dRotation;
  if (a < 0.0) a += 360.0;
  if (a > 360.0) a -= 360.0;
  // Negative because window rotation is clockwise, as in GetAsPolygon, while Rotated turns
  // counter-clockwise.
  const double turn = -a * M_PI / 180.0;
  kdx::UWPoint q0 = Rotated({region.Left(), region.Bottom(), 0}, centre, turn);
  kdx::UWPoint q1 = Rotated({region.Right(), region.Bottom(), 0}, centre, turn);
  kdx::UWPoint q2 = Rotated({region.Left(), region.Top(), 0}, centre, turn);
  kdx::UWPoint q3 = Rotated({region.Right(), region.Top(), 0}, centre, turn);
  // With fewer than four window corners the region's own size stands in, so both differences below
  // are zero and nothing is pulled.
  kdx::UWPoint w0 = q0, w1 = q1, w3 = q2;
  if (window.GetCount() > 3) w0 = window.GetAt(0), w1 = window.GetAt(1), w3 = window.GetAt(3);
  const double width = Distance(w0, w1), height = Distance(w0, w3);
  // Half the excess goes to each side, which keeps the centre fixed. For an unrotated region from
  // (0, 0) to (40, 20) and a window of 100 by 60, the pulls are -30 and -20, so the origin lands
  // at (-30, -20).
  const double dWidth = (Distance(q0, q1) - width) / 2.0;
  Pull(&q0, &q1, dWidth);
  Pull(&q2, &q3, dWidth);
  const double dHeight = (Distance(q0, q2) - height) / 2.0;
  Pull(&q0, &q2, dHeight);
  Pull(&q1, &q3, dHeight);
  data->m_Origin = {q0.x, q0.y, data->m_Origin.z};
}

std::u16string PlotWindowUpdateQuestion() {
  return std::u16string(Xlate(u"Existing plot windows detected. Update plot windows?").c_str()) + u"\n" +
         std::u16string(
             Xlate(u"Note: If scale was adjusted, contents of plot window may change, please verify plot window contents.")
                 .c_str());
}

void UpdatePlotWindows(PlotUpdateHost& host, PlotRegionSource& source, const UUpdatedObjectSettings& updated) {
  bool asked = false;
  for (PlotDrawing* drawing : host.Drawings()) {
    if (!drawing) continue;
    UPlotWndData data = drawing->GetData();
    const bool wasVisible = drawing->IsPlotWindowVisible();
    // Hidden while the region is collected; each way out of this iteration has to restore the
    // former visibility.
    drawing->SetPlotWindowVisible(false);
    const kdx::UWPolygon window = data.GetAsPolygon();
    kdx::UWRect region;
    if (!CollectUpdatedRegion(source, window, updated, &region)) {
      drawing->SetPlotWindowVisible(wasVisible);
      continue;
    }
    if (!asked) {
      asked = true;
      // Declining ends the update for all drawings. No window has moved yet, since the question
      // comes with the first affected one.
      if (!host.AskYesNo(PlotWindowUpdateQuestion())) {
        drawing->SetPlotWindowVisible(wasVisible);
        return;
      }
    }
    host.StoreUndo(drawing->Name(), data);
    FitPlotWindowToRegion(region, &data, window);
    drawing->SetData(data);
    if (drawing->HasViews()) drawing->ShowUpdated();
    drawing->SetPlotWindowVisible(wasVisible);
    drawing->SetModified();
  }
  if (host.ShowsPlotWindows()) host.RedrawSurvey();
}

bool UnDoPlotWndData(PlotDrawing* drawing, kdx::UWPoint* origin, double* scale) {
  if (!drawing) return false;
  UPlotWndData data = drawing->GetData();
  // Swapping hands the replaced values back to the caller, so a second call with the same
  // variables redoes the change. A null drawing leaves them untouched.
  std::swap(data.m_Origin, *origin);
  std::swap(data.m_dScale, *scale);
  drawing->SetData(data);
  if (drawing->HasViews()) drawing->Activate();
  return true;
}

}  // namespace office
