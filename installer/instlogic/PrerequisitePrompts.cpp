// The start page's questions as a run without a user answers them: every one is logged; the
// search is stopped when asked, the computer itself is taken as the target, an installation
// without connection goes on offline, and a newer build of the installer is taken; nothing is
// downgraded and no online revision is chosen instead of the package's own.
#include "InstallLogLines.h"
#include "InstallerPrompts.h"

namespace instlogic {

bool InstallerPrompts::ConfirmStopUpdateSearch() {
  WriteInstallLogLine(u"The update search is stopped");
  return true;
}

bool InstallerPrompts::ConfirmInstallPcVersion() {
  WriteInstallLogLine(u"No device is connected: the product is installed on this computer");
  return true;
}

bool InstallerPrompts::ConfirmDowngrade(const CQvsStringW& packageVersion) {
  WriteInstallLogBanner(u"A newer version is installed; it is not replaced by version " + packageVersion);
  return false;
}

bool InstallerPrompts::ConfirmProceedOffline() {
  WriteInstallLogLine(u"The update server cannot be reached; the installation goes on offline");
  return true;
}

bool InstallerPrompts::ConfirmDownloadRevision(const CQvsStringW& revision) {
  WriteInstallLogLine(u"The update server offers revision " + revision + u"; the package's own features are used");
  return false;
}

bool InstallerPrompts::ConfirmUpdateInstaller() {
  WriteInstallLogLine(u"A newer build of the installer is taken");
  return true;
}

void InstallerPrompts::ReportMustUninstallFirst() {
  ShowMessage(InstXlate(u"You must uninstall the program before continuing."), true);
}

void InstallerPrompts::ReportMustUninstallProduct(const CQvsStringW& name) {
  ShowMessage(InstXlate(u"You must uninstall the program before continuing.") + u" (" + name + u")", true);
}

void InstallerPrompts::ReportUninstallFailed(const CQvsStringW& name) {
  ShowMessage(InstXlate(u"The earlier installation could not be removed: ") + name, true);
}

void InstallerPrompts::ReportUpdateServerUnreachable() {
  ShowMessage(InstXlate(u"Failed estabilishing a connection to the update server.\nThe installation cannot continue."), true);
}

}  // namespace instlogic
