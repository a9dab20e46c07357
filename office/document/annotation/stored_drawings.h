// The job's drawings (the "Drawings" entry of the job) as the plot-window update sees them. A
// drawing's plot window is its survey object: the first entry of the drawing's table that is
// not its title block. The window's origin, rotation, scale, size and whether it is shown are
// values of that entry, so a moved window is written with the drawing and comes back when the
// job is reopened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plot_window.h"

namespace office {

class UDrawingContainer;
class UDrawingDoc;

class StoredPlotDrawing : public PlotDrawing {
 public:
  // The drawing's plot window; null when the drawing has no survey object.
  static std::unique_ptr<StoredPlotDrawing> Open(UDrawingDoc* drawing, std::u16string name);

  std::u16string Name() const override { return name_; }
  UPlotWndData GetData() const override;
  // Writes the window into the survey object and marks the drawing modified.
  void SetData(const UPlotWndData& data) override;
  bool IsPlotWindowVisible() const override;
  // Shown or hidden for the drawing's views; not a change of the drawing.
  void SetPlotWindowVisible(bool visible) override;
  bool HasViews() const override;
  // Both redraw the drawing's views (there are no frames to bring forward here).
  void ShowUpdated() override;
  void Activate() override;
  void SetModified() override;

 private:
  StoredPlotDrawing(UDrawingDoc* drawing, std::u16string name, std::u16string object)
      : drawing_(drawing), name_(std::move(name)), object_(std::move(object)) {}

  UDrawingDoc* drawing_;
  std::u16string name_;
  std::u16string object_;
};

// Every listed drawing of the container that has a plot window, in listed order.
std::vector<std::unique_ptr<StoredPlotDrawing>> OpenStoredPlotDrawings(UDrawingContainer* drawings);
// The plot window of the drawing of that name; null without one.
std::unique_ptr<StoredPlotDrawing> OpenStoredPlotDrawing(UDrawingContainer* drawings, const std::u16string& name);
// Gives the drawing a plot window: its survey object `object` (added when missing) gets the
// window's values. False when it cannot be stored.
bool SetStoredPlotWindow(UDrawingDoc* drawing, const std::u16string& object, const UPlotWndData& data);

}  // namespace office
