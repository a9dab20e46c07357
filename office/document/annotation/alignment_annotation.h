// The labels of an alignment's annotation: stations at the chosen chainages, codes at the
// boundaries between straights, arcs and spirals, the intersection points, tick marks and the
// paired "STA AHEAD = " / "STA BACK = " labels of station equations with their leader. This file
// works the labels out; storing them in the survey database or drawing a preview is the
// caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alignment.h"
#include "alignment_text.h"
#include "kdx_types.h"

namespace office {

// The settings and station equations are kept by the survey database.
using kdx::UAlignmentTextEntry;
using kdx::UAlignmentTextHeader;
using kdx::UStationEquationObject;

// How a station is written: decimals, field width and the two format flags of a justification
// table entry.
struct StationFormat {
  int16_t decimals = 3;
  int16_t width = 0;
  bool firstFlag = false;
  bool secondFlag = false;
};

// The station at a chainage: behind the first equation the chainage itself, past an equation its
// ahead station plus the distance from it.
double ConvertToAheadStation(double chainage, const std::vector<UStationEquationObject>& equations);
// "1+234.560": kilometres, "+", metres padded to three digits, the decimals; the width pads the
// kilometres with zeros. A negative station starts with "-".
std::u16string StationToString(double station, const StationFormat& format);
// The value rounded to `decimals` places, the key under which equations are filed.
double ConvertDoubleTo(double value, int decimals);
// A tick size that is not a positive finite number becomes 1.
double CheckTickSize(double size);

// The boundary code between two elements (0 straight, 1 arc, 2 spiral).
std::u16string BoundaryCode(int type, int next, bool productVariant);

// Everything a run reads, gathered by the caller.
struct AnnotationInput {
  const kdx::UWAlignment* geometry = nullptr;
  UAlignmentTextHeader header;
  std::vector<UAlignmentTextEntry> entries;  // empty: one entry over the whole alignment
  std::vector<UStationEquationObject> equations;
  std::vector<double> chainages;  // from the cross-section chainages or the intervals
  bool productVariant = true;     // the variant with PI labels and "PC"/"PT" codes
  StationFormat defaultFormat;
  // The justification-table entry of that name, if the table has one.
  std::function<std::optional<StationFormat>(const std::u16string&)> formatByName;
  // The size of a text at a height in world units: along the text, then across it.
  std::function<std::pair<double, double>(const std::u16string& text, double height)> textSize;
  double labelHeight = 1.0;    // the label text height in paper units
  double paperToWorld = 1.0;   // world units per paper unit
  std::u16string aheadPrefix = u"STA AHEAD = ";
  std::u16string backPrefix = u"STA BACK = ";
};

struct PlannedLabel {
  double chainage = 0.0;
  std::u16string text;
  kdx::UWPoint position;
  double rotation = 0.0;  // degrees
  int justification = 4;
  int horizontal = 0;
  std::u16string style;   // the entry's text style, empty for the current one
  bool isPi = false;
  int source = -1;        // equation labels: the index of their chainage label in `labels`
};

struct PlannedTick {
  kdx::UWPoint position;
  double rotation = 0.0;  // degrees, 180 - bearing
  double scaleY = 1.0;    // the tick size
};

struct PlannedLeader {
  kdx::UWPoint from;
  kdx::UWPoint to;
  int source = -1;  // the index of the chainage label in `labels`
};

struct AnnotationPlan {
  std::vector<PlannedLabel> labels;
  std::vector<PlannedTick> ticks;
  std::vector<PlannedLabel> equationLabels;  // ahead then back, per equation
  std::vector<PlannedLeader> leaders;
};

// Works out every label of the run (nothing when the input has no geometry).
AnnotationPlan PlanAlignmentAnnotation(const AnnotationInput& input);

// The two equation labels and the leader for the chainage label `label` (carrying the opposite
// justification pair). False, adding nothing, when the positions cannot be computed.
bool PlanStationEquationLabels(const AnnotationInput& input, const UStationEquationObject& equation,
                               const PlannedLabel& label, const StationFormat& format, AnnotationPlan* plan);

}  // namespace office
