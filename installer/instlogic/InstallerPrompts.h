// The questions and reports of the install logic. The wizard answers them with dialogs; runs
// without a user answer them through InstallLogEvents, which writes them to the log.
#pragma once

#include "InstTypes.h"

namespace instlogic {

class InstallerPrompts {
 public:
  virtual ~InstallerPrompts() = default;
  virtual bool ConfirmExit() { return false; }
  // The licence page is left while its text downloads: stop the download?
  virtual bool ConfirmStopEulaDownload() { return false; }
  virtual bool ConfirmRemoveInstalled(const CQvsStringW&) { return true; }
  // The download of the feature failed: try it again? No aborts the installation.
  virtual bool AskRetryDownload(const CQvsStringW&) { return false; }
  virtual bool AskResumeInstallation() { return false; }
  virtual bool AskRetryUninstall() { return false; }
  virtual bool AskForceUninstall() { return false; }
  // 0 ignore (replace at restart), 1 retry, 2 exit.
  virtual int AskFileInUse(const CQvsStringW&) { return 0; }
  virtual bool AskReboot() { return false; }
  // An error or a note for the user; `error` picks the form.
  virtual void ShowMessage(const CQvsStringW& text, bool error) = 0;

  // The start page's questions and reports. The defaults are the answers of a run without a
  // user: no to each question but the downgrade (see PrerequisitePrompts.cpp).
  virtual bool ConfirmStopUpdateSearch();
  virtual bool ConfirmInstallPcVersion();
  virtual bool ConfirmDowngrade(const CQvsStringW& packageVersion);
  virtual bool ConfirmProceedOffline();
  virtual bool ConfirmDownloadRevision(const CQvsStringW& revision);
  virtual bool ConfirmUpdateInstaller();
  virtual void ReportMustUninstallFirst();
  virtual void ReportMustUninstallProduct(const CQvsStringW& name);
  virtual void ReportUninstallFailed(const CQvsStringW& name);
  virtual void ReportUpdateServerUnreachable();
};

// The answers of a run without a user: every question is logged and answered so that the run
// goes on where that is safe and stops where it is not. Never shows a window.
class InstallLogEvents : public InstallerPrompts {
 public:
  bool ConfirmRemoveInstalled(const CQvsStringW& name) override;
  bool AskRetryDownload(const CQvsStringW& feature) override;
  bool AskResumeInstallation() override;
  bool AskRetryUninstall() override;
  bool AskForceUninstall() override;
  int AskFileInUse(const CQvsStringW& path) override;
  bool AskReboot() override;
  void ShowMessage(const CQvsStringW& text, bool error) override;
};

}  // namespace instlogic
