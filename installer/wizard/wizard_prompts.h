// The wizard's answers to the install logic's questions: each question becomes a message box of
// the dialog kit owned by the wizard's page (or the wizard), the file-in-use question the File
// in Use dialog. Questions may come from any thread; the boxes are shown on the wizard's thread.
// Messages are also written to the installation log.
#pragma once

#include <atomic>
#include <string>

#include "InstallerController.h"
#include "InstallerPrompts.h"

namespace installer::wizard {

class CInstallerWizardDlg;

class WizardPrompts : public instlogic::InstallLogEvents {
 public:
  void SetController(instlogic::InstallerController* controller) { controller_ = controller; }
  // The wizard while it runs (null before and after).
  void SetDialog(CInstallerWizardDlg* dialog) { dialog_ = dialog; }

  bool ConfirmExit() override;
  bool ConfirmStopEulaDownload() override;
  bool ConfirmRemoveInstalled(const CQvsStringW& name) override;
  bool AskRetryDownload(const CQvsStringW& feature) override;
  bool AskResumeInstallation() override;
  bool AskRetryUninstall() override;
  bool AskForceUninstall() override;
  int AskFileInUse(const CQvsStringW& path) override;
  bool AskReboot() override;
  void ShowMessage(const CQvsStringW& text, bool error) override;
  bool ConfirmStopUpdateSearch() override;
  bool ConfirmInstallPcVersion() override;
  bool ConfirmDowngrade(const CQvsStringW& packageVersion) override;
  bool ConfirmProceedOffline() override;
  bool ConfirmDownloadRevision(const CQvsStringW& revision) override;
  bool ConfirmUpdateInstaller() override;

  // The box's caption: the installer's title, the short name preferred.
  std::u16string GetCaption() const;
  // Shows the kit's message box on the wizard's thread; the pressed button.
  int Show(const std::u16string& text, std::uint32_t style);

 private:
  bool AskYesNo(const std::u16string& text) { return Show(text, 0x4 | 0x20) == 6; }

  instlogic::InstallerController* controller_ = nullptr;
  std::atomic<CInstallerWizardDlg*> dialog_{nullptr};
};

}  // namespace installer::wizard
