// The chainages an alignment's annotation labels when it takes them from intervals: the start
// and the end, whole multiples of one interval along straights and of another along curves, plus
// or minus the chainages picked in the road's cross-section selection.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "road_data.h"

namespace office {

// One entry of a road's cross-section chainage selection.
using XSectChainageEntry = kdx::UXSectChainageEntry;

struct IntervalChainageRequest {
  double start = 0.0;  // the alignment's start and end chainages
  double end = 0.0;
  double scaleFactor = 1.0;  // the job's scale factor; 0 counts as 1
  double straightInterval = 0.0;
  double curveInterval = 0.0;
  bool labelGeometry = false;  // tangent points are labelled by the geometry labels instead
  // Per intersection point, in chainage order: entry spiral start, arc start, arc end, exit
  // spiral end (four equal values where there is no curve, as at the start and the end).
  std::vector<std::array<double, 4>> tangentGroups;
  std::vector<XSectChainageEntry> selection;
};

// The chainages in ascending order, or nothing when no tangent group reaches the start.
std::optional<std::vector<double>> ComputeIntervalChainages(const IntervalChainageRequest& request);

// Selection entries as the dialog hands them on: a start below the alignment's start is raised
// to it, an end above its end lowered to it, and the step made positive.
XSectChainageEntry ClampSelectionEntry(XSectChainageEntry entry, double start, double end);

// The chainages of a road's chain block from `start` to `end`: each point's chainage except
// those flagged (bit 0) not to be labelled; the start goes before the first point and the end
// after the last point when they are kept and differ from it.
std::vector<double> ChainBlockChainages(const std::vector<kdx::ULSectPt>& block, double start, double end);

}  // namespace office
