// The start page's questions as a run without a user answers them (the wizard asks the user
// instead): nothing is stopped, downloaded or taken over unasked, and a downgrade goes on. The
// reports go to ShowMessage, which writes them to the log without a user.
#include "InstallerPrompts.h"

namespace instlogic {

bool InstallerPrompts::ConfirmStopUpdateSearch() { return false; }
bool InstallerPrompts::ConfirmInstallPcVersion() { return false; }
bool InstallerPrompts::ConfirmDowngrade(const CQvsStringW&) { return true; }
bool InstallerPrompts::ConfirmProceedOffline() { return false; }
bool InstallerPrompts::ConfirmDownloadRevision(const CQvsStringW&) { return false; }
bool InstallerPrompts::ConfirmUpdateInstaller() { return false; }

void InstallerPrompts::ReportMustUninstallFirst() {
  ShowMessage(InstXlate(u"You must uninstall the program before continuing."), false);
}

void InstallerPrompts::ReportMustUninstallProduct(const CQvsStringW& name) {
  CQvsStringW text = InstXlate(u"You must uninstall {1} before continuing.");
  text.Replace(u"{1}", name.c_str());
  ShowMessage(text, false);
}

void InstallerPrompts::ReportUninstallFailed(const CQvsStringW& name) {
  CQvsStringW text = InstXlate(u"An error occurred while uninstalling {1}.\nThe installation cannot continue.");
  text.Replace(u"{1}", name.c_str());
  ShowMessage(text, true);
}

void InstallerPrompts::ReportUpdateServerUnreachable() {
  ShowMessage(InstXlate(u"Failed estabilishing a connection to the update server.\nThe installation cannot continue."), true);
}

}  // namespace instlogic
