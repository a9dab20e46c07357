// A survey point delivered in bulk (a point list of the automation server), waiting to be imported
// into a job: its number, plane coordinates, height and code text.
#pragma once

#include <cmath>
#include <string>

#include "kdx_types.h"

namespace kdx {

struct UPointEntryDataObject {
  UPointNumber number;
  double x = 0.0;
  double y = 0.0;
  double height = std::nan("");  // a quiet NaN: the point has no height
  std::u16string code;
};

}  // namespace kdx
