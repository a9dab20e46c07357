// Plot windows of the job's drawings: each drawing shows part of the survey through a rotated
// rectangle of fixed size and scale. When survey objects or surface models change, the windows
// that covered the changed data are moved (after asking once) to be centred on where it now lies.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kdx_types.h"
#include "polyline.h"
#include "updated_objects.h"

namespace office {

// A drawing's plot window. It extends from `m_Origin` by width x height sheet units times the
// scale, turned clockwise by `m_dRotation` degrees (the sense of bearings).
struct UPlotWndData {
  kdx::UWPoint m_Origin;
  double m_dScale = 1.0;
  double m_dRotation = 0.0;
  double m_dWidth = 0.0;
  double m_dHeight = 0.0;
  // The four corners: origin, along the width, the far corner, along the height.
  kdx::UWPolygon GetAsPolygon() const;
};

// What changed: objects with their former geometry, surface models with their former extents.
using UUpdatedObjectSettings = kdx::UUpdatedObjectSettings;

// What the region search needs of the survey data.
class PlotRegionSource {
 public:
  virtual ~PlotRegionSource() = default;
  // The object's extents now; with relative positions (0 .. 1 along its geometry) only the part
  // through those positions. Empty when the object does not load.
  virtual kdx::UWRect GetObjectRegion(uint32_t id, const std::vector<double>* positions) = 0;
  // Recomputes the surface's extents and gives them; nothing when the surface no longer exists.
  virtual std::optional<kdx::UWRect> UpdateSurfaceExtents(const std::u16string& name) = 0;
};

// The region of an object from its extents or, with positions, from the points at those relative
// positions along its geometry.
kdx::UWRect RegionAlongGeometry(const kdx::UWRect& extents, const kdx::UWPolyline& geometry,
                                const std::vector<double>* positions);

// Whether the object's former geometry had a part inside the window; the object's present region
// around those parts is united into `region`.
bool ClipUpdatedObjectToWindow(PlotRegionSource& source, uint32_t id, const kdx::UWPolyline& former,
                               const kdx::UWPolygon& window, kdx::UWRect* region);
// Whether the window covered any changed data; `region` gets where that data lies now.
bool CollectUpdatedRegion(PlotRegionSource& source, const kdx::UWPolygon& window,
                          const UUpdatedObjectSettings& updated, kdx::UWRect* region);
// Moves the window's origin so that, with its size, scale and rotation kept, it is centred on
// the region.
void FitPlotWindowToRegion(kdx::UWRect region, UPlotWndData* data, const kdx::UWPolygon& window);

// One drawing with a plot window.
class PlotDrawing {
 public:
  virtual ~PlotDrawing() = default;
  virtual std::u16string Name() const = 0;
  virtual UPlotWndData GetData() const = 0;
  virtual void SetData(const UPlotWndData& data) = 0;
  virtual bool IsPlotWindowVisible() const = 0;
  virtual void SetPlotWindowVisible(bool visible) = 0;
  virtual bool HasViews() const = 0;
  // Brings the first view's frame to the top and redraws.
  virtual void ShowUpdated() = 0;
  virtual void Activate() = 0;
  virtual void SetModified() = 0;
};

// The job's side of the update: its drawings, the question, undo and the survey redraw.
class PlotUpdateHost {
 public:
  virtual ~PlotUpdateHost() = default;
  virtual std::vector<PlotDrawing*> Drawings() = 0;
  // Asks the yes/no question; true for Yes.
  virtual bool AskYesNo(const std::u16string& question) = 0;
  virtual void StoreUndo(const std::u16string& drawing, const UPlotWndData& before) = 0;
  virtual bool ShowsPlotWindows() const = 0;
  virtual void RedrawSurvey() = 0;
};

// The question asked before the first window moves (translated).
std::u16string PlotWindowUpdateQuestion();

// Moves every plot window that covered changed data, after one question. A window is hidden
// while it is examined and gets its former visibility back on every path.
void UpdatePlotWindows(PlotUpdateHost& host, PlotRegionSource& source, const UUpdatedObjectSettings& updated);

// Exchanges the drawing's window origin and scale with the given ones; calling it again with
// the values it gave back restores the first state. False without a drawing.
bool UnDoPlotWndData(PlotDrawing* drawing, kdx::UWPoint* origin, double* scale);

}  // namespace office
