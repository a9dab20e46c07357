// The installer's main window: a modal dialog of the dialog kit that shows one wizard page at a
// time. The controller's page navigation decides the order of the pages; the dialog builds the
// page the navigation names. It ends with 1 finished, 2 cancelled or failed, 25 restart the
// install target, 26 launch the installed program.
#pragma once

#include <memory>
#include <string>

#include "InstallerController.h"
#include "InstallerOptions.h"
#include "dlg_base.h"

namespace installer::wizard {

class CWizardPage;

inline constexpr int kWizardFinished = 1;
inline constexpr int kWizardCancelled = 2;
inline constexpr int kWizardRestartTarget = 25;
inline constexpr int kWizardLaunchProgram = 26;
inline constexpr int kCmdAbout = 57664;

// "<name> Installer": the package's short program name when asked for and the screen layout is
// 0, else its program name.
std::u16string GetInstallerTitle(const instlogic::InstallerController& controller, bool preferShort);

class CInstallerWizardDlg : public hvf_ui::CDlgBase {
 public:
  CInstallerWizardDlg(const instlogic::InstallerOptions& options, instlogic::InstallerController& controller);
  ~CInstallerWizardDlg() override;

  instlogic::InstallerController& Controller() { return controller_; }
  const instlogic::InstallerOptions& Options() const { return options_; }
  CWizardPage* CurrentPage() const { return page_; }
  using hvf_ui::CDlgBase::GetTitle;
  std::u16string GetTitle(bool preferShort) const { return GetInstallerTitle(controller_, preferShort); }
  std::u16string GetProgramName() const;
  void UpdateTitle();
  // Destroys the page shown and shows the one the navigation names.
  void ShowCurrentPage();
  // Tells the user when the run lacks the rights for the installed product and ends the wizard;
  // true when it ended.
  bool CheckRightsOrRelaunch();
  // Asks where the newer installer is saved and prepares its download; false when none is
  // offered or the user gave up.
  bool ChooseInstallerSaveFolder();
  // Ends the modal run with `result`.
  void EndWizard(int result);
  bool SetStayOnTop(bool stay);
  // A message box of the kit owned by the wizard (or its page), captioned with the wizard title.
  int Ask(const std::u16string& text, std::uint32_t style);

  bool OnInitDialog() override;
  void OnDeferredInit() override;
  void OnCancel() override;
  // Enter is the page's default action; the wizard itself has no OK.
  int OnKeyEnter() override;
  void OnOK() override {}
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;
  bool OnMessage(platform::ui::Message& msg) override;
  void ApplyCurrentLayout() override;

 private:
  void GoNext();
  void GoBack();
  void BuildTitleMenu();
  void DestroyPage();

  instlogic::InstallerOptions options_;
  instlogic::InstallerController& controller_;
  CWizardPage* page_ = nullptr;
  bool stayOnTop_ = true;
  bool tabletMode_ = false;
  bool ending_ = false;
};

}  // namespace installer::wizard
