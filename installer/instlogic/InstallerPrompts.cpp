/*
 * Answers the install logic's questions when no user is there: each override writes to the log,
 * and those that ask something return a fixed answer at once. Failures are written as banners and
 * answered no, so nothing is retried, resumed or forced. Questions not overridden here keep the
 * defaults of InstallerPrompts and leave no line from this class.
 */
#include "InstallerPrompts.h"

#include "InstallLogLines.h"

namespace instlogic {

bool InstallLogEvents::ConfirmRemoveInstalled(const CQvsStringW& name) {
  WriteInstallLogLine(name + u" has already been installed. Continuing with the installation will remove it.");
  return true;
}

bool InstallLogEvents::AskRetryDownload(const CQvsStringW& feature) {
  WriteInstallLogBanner(u"An error occurred while trying to download the feature: " + feature);
  return false;
}

bool InstallLogEvents::AskResumeInstallation() {
  WriteInstallLogBanner(u"An error occurred while trying to installing program's features");
  return false;
}

bool InstallLogEvents::AskRetryUninstall() {
  WriteInstallLogBanner(u"An error occurred while trying to uninstall program's features");
  return false;
}

bool InstallLogEvents::AskForceUninstall() {
  WriteInstallLogBanner(u"An error occurred while trying to uninstall the program.");
  return false;
}

// 0 means ignore: the run goes on and the file is replaced at the restart.
int InstallLogEvents::AskFileInUse(const CQvsStringW&) {
  WriteInstallLogLine(u"System reboot is required to finalize the installation.");
  return 0;
}

bool InstallLogEvents::AskReboot() {
  WriteInstallLogLine(u"System reboot is required to finalize the installation");
  return false;
}

void InstallLogEvents::ShowMessage(const CQvsStringW& text, bool error) {
  if (error) WriteInstallLogBanner(text);
  else WriteInstallLogLine(text);
}

}  // namespace instlogic
