// Where survey objects lie now, for the plot-window update: each object's extents and, for
// relative positions along it, the part through those positions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot_window.h"

namespace kdx {
class USurveyDoc;
}

namespace office {

class SurveyPlotRegionSource : public PlotRegionSource {
 public:
  explicit SurveyPlotRegionSource(kdx::USurveyDoc* doc) : doc_(doc) {}
  // Points, lines, strings, polygons, dimensions, texts (their insertion point) and alignments;
  // an empty region for other kinds and for objects that do not load.
  kdx::UWRect GetObjectRegion(uint32_t id, const std::vector<double>* positions) override;
  // The survey data here keep no surface models: nothing.
  std::optional<kdx::UWRect> UpdateSurfaceExtents(const std::u16string& name) override;

 private:
  kdx::USurveyDoc* doc_;
};

}  // namespace office
