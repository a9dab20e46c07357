// The shortcuts of an installed feature: created after its files are in place (desktop entries on
// this system), recorded with their resolved targets, and deleted again with the feature.
#pragma once

#include <vector>

#include "InstallerController.h"

namespace instlogic {

// Creates each shortcut of `feature` whose target expands on the target; the shortcuts made,
// with their resolved targets, go to `made`. A shortcut that cannot be made is logged and skipped.
void CreateFeatureShortcuts(const InstallerController& controller, const Feature& feature, std::vector<Ref<Shortcut>>* made);

// Deletes the recorded shortcuts; failures are ignored.
void DeleteFeatureShortcuts(const InstallerController& controller, const Feature& installed);

}  // namespace instlogic
