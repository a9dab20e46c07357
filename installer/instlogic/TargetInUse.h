// Whether a program of the installation folder is running: an executable that cannot be opened
// for writing is in use.
#pragma once

#include <vector>

#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

// Walks the folder and its sub-folders on `hal`; true at the first file ending in ".exe"
// (without case) that cannot be opened for writing.
bool IsAnyExecutableInUse(HalAccess& hal, const CQvsStringW& folder);
// Every such file.
std::vector<CQvsStringW> FindExecutablesInUse(HalAccess& hal, const CQvsStringW& folder);

}  // namespace instlogic
