/*
 * Decides from the installed-product log who may install: a product for all users needs an
 * administrator, one of another owner is refused with that owner's name, and in the remaining
 * cases the package's setting decides.
 */
#include "InstallRights.h"

#include "HalFileHelpers.h"

namespace instlogic {

int CheckInstallRights(InstallerController& controller, CQvsStringW* owner) {
  if (owner) owner->Empty();
  if (controller.GetOptions().configMode == 2) return kRightsAllowed;  // only writes a settings file
  std::vector<uint8_t> bytes;
  InstalledLog installed;
  // A log that cannot be read or loaded counts as no earlier installation.
  if (ReadFileToBytes(*controller.GetHalOut(), &bytes, controller.GetInstalledLogPath()) && installed.Load(bytes)) {
    if (installed.IsInstalledForAllUsers()) return IsUserAdmin() ? kRightsAllowed : kRightsAdminNeeded;
    if (installed.GetOwner().CompareNoCase(GetCurrentUserName().c_str()) != 0) {
      if (owner) *owner = installed.GetOwner();
      return kRightsOtherOwner;
    }
  }
  const bool adminWanted = controller.GetPackage().GetSettings().RequiresAdminRights();
  return adminWanted && !IsUserAdmin() ? kRightsAdminNeeded : kRightsAllowed;
}

}  // namespace instlogic
