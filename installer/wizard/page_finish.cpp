/*
 * Reports how the run ended and brings the wizard to its close. The logic supplies a mode and a
 * result, from which the title, the text, the button caption and two optional check boxes are
 * chosen. Finish either starts the post-exit command or posts message 0x7cb at once; the logic
 * posts the same message through RunFinishAction. OnMessage then carries out the closing steps in
 * a fixed order: restart, launch of the program, or simply moving on.
 */
#include "page_finish.h"

#include "installer_wizard_dlg.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kOutcome = 1016, kPostExit = 1070, kLaunch = 1096;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageFinish::CPageFinish(PageFinishLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(117, 116, 118, 112), wizard), logic_(logic) {
  logic_.SetObserver(this);
}

CPageFinish::~CPageFinish() { SetLogicAttached(false); }

void CPageFinish::SetLogicAttached(bool attached) {
  // Compared before the base class takes over the new value, so that the observer is set or
  // removed only on a real change.
  if (attached != IsLogicAttached()) logic_.SetObserver(attached ? this : nullptr);
  CWizardPage::SetLogicAttached(attached);
}

// The mode picks a set of three titles and the result picks one of them. Result 2 counts as done,
// except for a download of a new version: an update with result 2 gives "Update completed", a
// download with result 2 gives "Download failed". An unknown mode or result gives an empty title.
std::u16string CPageFinish::TitleFor(int mode, int result) {
  struct Titles {
    const char16_t *done, *failed, *canceled;
  };
  Titles t{};
  switch (mode) {
    case kModeInstall: t = {u"Installation completed", u"Installation failed", u"Installation canceled"}; break;
    case kModeUpdate:
    case kModeChangeFeatures: t = {u"Update completed", u"Update failed", u"Update canceled"}; break;
    case kModeUninstall: t = {u"Uninstallation completed", u"Uninstallation failed", u"Uninstallation canceled"}; break;
    case kModeMaintenance:
    case kModeInstallOver: t = {u"Maintenance completed", u"Maintenance failed", u"Maintenance canceled"}; break;
    case kModeNewVersionDownload: t = {u"Download completed", u"Download failed", u"Download canceled"}; break;
    case kModeRepair:
    case kModeRepairUpdate: t = {u"Repair completed", u"Repair failed", u"Repair canceled"}; break;
    default: return {};
  }
  switch (result) {
    case 0: return X(t.done);
    case 2: return X(mode == kModeNewVersionDownload ? t.failed : t.done);
    case 1: return X(t.failed);
    case 3: return X(t.canceled);
    default: return {};
  }
}

std::u16string CPageFinish::GetTitleText() {
  // In this configuration mode the title is fixed, whatever the outcome.
  if (wizard_.Options().configMode == 2) return X(u"Administrative config");
  int mode = 0, result = 0;
  logic_.GetOutcome(&mode, &result);
  return TitleFor(mode, result);
}

std::u16string CPageFinish::GetNextText() {
  int mode = 0, result = 0;
  logic_.GetOutcome(&mode, &result);
  // Only a finished download leaves an installer to start; in the other cases the button just
  // closes the wizard.
  return mode == kModeNewVersionDownload && result == 0 ? X(u"Start") : X(u"Finish");
}

std::u16string CPageFinish::OutcomeText(int mode, int result) {
  const CQvsStringW program(std::u16string_view(wizard_.GetProgramName()));
  // Checked ahead of the mode, since the outcome here concerns the saved log file and not an
  // installation.
  if (wizard_.Options().configMode == 2) {
    return XlateFormat(result == 0 ? u"Administrative log file {1} correctly saved."
                                   : u"Error saving administrative log file: {1}",
                       wizard_.Options().configPath)
        .c_str();
  }
  switch (mode) {
    case kModeInstall:
    case kModeInstallOver:
      if (result != 0) return X(u"Installation failed.\nClick 'Finish' to exit the wizard.");
      return XlateFormat(logic_.WasInstalledOnDevice()
                             ? u"{1} was successfully installed on your device.\n\nClick 'Finish' to exit the wizard "
                               u"and reboot the total station."
                             : u"{1} was successfully installed on your device.\n\nClick 'Finish' to exit the wizard.",
                         program)
          .c_str();
    case kModeUpdate:
      if (result == 0)
        return XlateFormat(u"{1} was successfully updated.\n\nClick 'Finish' to exit the wizard.", program).c_str();
      // For an update, result 2 has its own text: there was nothing newer to install.
      if (result == 2)
        return X(u"The program was already updated to the latest version.\n\nClick 'Finish' to exit the wizard.");
      return XlateFormat(u"Update of {1} installation was unsuccessful.\nClick 'Finish' to exit the wizard.", program)
          .c_str();
    case kModeUninstall:
      if (result == 0)
        return XlateFormat(u"{1} was successfully removed from your device\n\nClick 'Finish' to exit the wizard.",
                           program)
            .c_str();
      return X(u"Uninstallation failed.\nClick 'Finish' to exit the wizard.");
    case kModeNewVersionDownload:
      if (result == 0)
        return X(u"The installer of the new version has been downloaded.\n\nClick 'Start' to begin the installation.");
      return X(u"Failed to download the installer of the new version.\nClick 'Finish' to exit the wizard.");
    // Changing features, maintenance and both kinds of repair end up here, together with modes not
    // named above.
    default:
      if (result == 0)
        return XlateFormat(
                   u"Successfully finished performing maintenance on {1}.\n\nClick 'Finish' to exit the wizard.",
                   program)
            .c_str();
      if (result == 2)
        return X(u"The program was already updated to the latest version.\n\nClick 'Finish' to exit the wizard.");
      return XlateFormat(u"Update of {1} installation was unsuccessful.\nClick 'Finish' to exit the wizard.", program)
          .c_str();
  }
}

void CPageFinish::OnShown() {
  int mode = 0, result = 0;
  logic_.GetOutcome(&mode, &result);
  // Both boxes start hidden and the post-exit box unticked, so that an offer counts only if the
  // code below makes it again.
  platform::ui::SendMessage(GetItem(kPostExit), hvf_ui::kBmSetCheck, 0);
  ShowItem(kPostExit, false);
  ShowItem(kLaunch, false);
  SetText(kOutcome, OutcomeText(mode, result));
  // The package's own action is offered only after a successful installation, not after an update,
  // a repair or a saved configuration.
  if ((mode == kModeInstall || mode == kModeInstallOver) && result == 0 && wizard_.Options().configMode != 2) {
    CQvsStringW command, description;
    bool checked = false;
    if (logic_.GetPostExitAction(&command, &description, &checked)) {
      // Kept in a member because the command is not run until Finish is pressed.
      postExitCommand_ = command;
      SetItemText(kPostExit, Xlate(description.c_str()).c_str());
      platform::ui::SendMessage(GetItem(kPostExit), hvf_ui::kBmSetCheck, checked ? 1 : 0);
      ShowItem(kPostExit, true);
    }
  }
  CQvsStringW name;
  // Without a program name the launch box has nothing to show and stays hidden.
  if (logic_.CanLaunchProgram(&name) && !name.IsEmpty()) {
    SetItemText(kLaunch, XlateFormat(u"Launch {1}", name).c_str());
    platform::ui::SendMessage(GetItem(kLaunch), hvf_ui::kBmSetCheck, 1);
    ShowItem(kLaunch, true);
  }
  CWizardPage::OnShown();
  FocusItem(kIdNext);
}

// Returns false on every path, so the page is not left here. Leaving it is up to OnMessage, once
// the post-exit work has ended or been skipped.
bool CPageFinish::OnWizardNext() {
  // A second press while the command is still running must not start it again.
  if (logic_.IsPostInstallRunning()) return false;
  wxWindow* postExit = FindWindow(kPostExit);
  // IsShown is tested as well as the tick, because the box is hidden when there is no command to
  // run.
  if (wizard_.Options().configMode == 2 || !postExit || !postExit->IsShown() || !IsItemChecked(kPostExit)) {
    // With nothing to run, the closing steps are asked for right away, with 1 standing for
    // success.
    PostToPage(0x7cb, 1);
    return false;
  }
  // The wizard is out of the way while the command runs; OnMessage brings it back.
  wizard_.Iconize(true);
  logic_.StartPostInstall({std::u16string(postExitCommand_.c_str())});
  return false;
}

// Cancel does the same as Finish on this page, since the run is already over. While the command is
// running it has no effect.
bool CPageFinish::OnCancelRequest() {
  if (!logic_.IsPostInstallRunning()) OnWizardNext();
  return true;
}

void CPageFinish::DisableFinishControls() {
  // Called where the post-install work is started, on the page's own thread.
  EnableItem(kIdNext, false);
  EnableItem(kPostExit, false);
}

bool CPageFinish::OnMessage(platform::ui::Message& msg) {
  if (msg.id != 0x7cb) return false;
  // A message posted earlier can arrive after the logic was detached; it is consumed without
  // touching the logic.
  if (!IsLogicAttached()) return true;
  wizard_.Iconize(false);
  wizard_.Raise();
  bool restart = false;
  // The logic finishes first, because it may ask for a restart, and that takes precedence over
  // launching the program.
  logic_.OnPostInstallFinished(msg.wParam != 0, &restart);
  if (restart) {
    wizard_.EndWizard(kWizardRestartTarget);
    return true;
  }
  wxWindow* launch = FindWindow(kLaunch);
  if (launch && launch->IsShown() && IsItemChecked(kLaunch)) {
    int mode = 0, result = 0;
    logic_.GetOutcome(&mode, &result);
    // The program is launched only if the outcome is a success; otherwise the wizard moves on as
    // if the box were unticked.
    if (result == 0) {
      wizard_.EndWizard(kWizardLaunchProgram);
      return true;
    }
  }
  // Posted, so that the wizard handles the step after this handler has returned.
  platform::ui::PostMessage(wizard_.Handle(), kMsgWizardNext, 0, 0);
  return true;
}

}  // namespace installer::wizard
