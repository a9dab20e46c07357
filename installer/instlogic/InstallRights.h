// Who may install over what is already on the target.
#pragma once

#include "InstallerController.h"

namespace instlogic {

enum InstallRights : int { kRightsAllowed = 0, kRightsOtherOwner = 1, kRightsAdminNeeded = 2 };

// 0 allowed, 1 installed by another user (its name in `owner`), 2 administrator rights needed.
int CheckInstallRights(InstallerController& controller, CQvsStringW* owner);

}  // namespace instlogic
