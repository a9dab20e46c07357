/*
 * Turns the install logic's questions into modal boxes and hands back what the user chose. The
 * yes/no questions build a translated text and pass through AskYesNo to Show, which picks an owner
 * window and runs the box on the UI thread while the caller waits for the answer. AskFileInUse
 * makes the same hop to the UI thread but opens a dialog of its own. The controller and dialog
 * pointers are set from outside and may be null, so GetCaption and Show each have a fallback.
 */
#include "wizard_prompts.h"

#include <wx/app.h>

#include "InstallLogLines.h"
#include "installer_wizard_dlg.h"
#include "kit_layout.h"
#include "message_box.h"
#include "qvs_message_box.h"
#include "qvs_xlate.h"
#include "ui_thread.h"
#include "wizard_page.h"
#include "wizard_pages.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

// Works without a controller too: a box shown before SetController gets the fixed title.
std::u16string WizardPrompts::GetCaption() const {
  return controller_ ? GetInstallerTitle(*controller_, true) : std::u16string(u"Halcyra Installer");
}

// The lambda writes the answer into a local by reference, so this relies on RunOnUiThread
// returning only after the lambda has run. The answer starts as cancel, which AskYesNo does not
// count as yes.
int WizardPrompts::Show(const std::u16string& text, std::uint32_t style) {
  int answer = platform::ui::kIdCancel;
  RunOnUiThread([&] {
    // Loads the atomic pointer once, so the null test and the calls below work on the same value
    // even if SetDialog runs meanwhile.
    CInstallerWizardDlg* dialog = dialog_;
    platform::ui::WindowHandle owner = platform::ui::WindowHandle::kNull;
    // The current page is preferred as owner; between pages the wizard itself takes its place.
    if (dialog) owner = dialog->CurrentPage() ? dialog->CurrentPage()->Handle() : dialog->Handle();
    if (owner == platform::ui::WindowHandle::kNull) {
      owner = hvf_ui::GetDialogOwnerWindow();
      hvf_ui::SetDialogOwnerWindow(owner);
    }
    answer = QvsMessageBoxEx(owner, text.c_str(), GetCaption().c_str(), style);
  });
  return answer;
}

bool WizardPrompts::ConfirmExit() {
  return AskYesNo(XlateFormat(u"Are you sure you want to exit {1}?", GetCaption().c_str()).c_str());
}

bool WizardPrompts::ConfirmStopEulaDownload() {
  return AskYesNo(X(u"Are you sure you want to stop the EULA download in progress?"));
}

// The name replaces {1}; the other questions that carry a value fill their text the same way,
// except AskRetryDownload.
bool WizardPrompts::ConfirmRemoveInstalled(const CQvsStringW& name) {
  return AskYesNo(XlateFormat(u"{1} has already been installed. Continuing with the installation will remove it.\n\nDo "
                              u"you want to continue?",
                              name)
                      .c_str());
}

// The feature's name is joined between two separately translated pieces, so both literals must
// stay as they are to match their translations.
bool WizardPrompts::AskRetryDownload(const CQvsStringW& feature) {
  return AskYesNo(X(u"An error occurred while trying to download the feature: ") + feature.c_str() +
                  X(u"\n\nDo you want to try to download it again?\n\nChoosing No will abort installation."));
}

bool WizardPrompts::AskResumeInstallation() {
  return AskYesNo(X(
      u"An error occurred while installing features to the destination folder.\nDo you want to resume installation?\n\n"
      u"Choosing No will abort installation."));
}

bool WizardPrompts::AskRetryUninstall() {
  return AskYesNo(
      X(u"An error occurred while trying to uninstall the program.\n\nPlease make sure that the application is not "
        u"running "
        u"and the destination folder isn't write-protected.\nDo you want to retry the uninstallation?\n\nChoosing No "
        u"will "
        u"abort installation."));
}

bool WizardPrompts::AskForceUninstall() {
  return AskYesNo(X(
      u"An error occurred while trying to uninstall the program.\n\nYou can force the uninstallation but this could "
      u"leave "
      u"some file on your device.\nDo you want to force the uninstallation?\n\nChoosing No will abort installation."));
}

// The path goes only to the log; the dialog gets an empty process list and still offers Exit.
int WizardPrompts::AskFileInUse(const CQvsStringW& path) {
  WriteInstallLogLine(u"A file to be replaced is in use: " + path);
  // 2 is the dialog's exit answer, so exit is what the caller gets unless the dialog sets another.
  int answer = 2;
  RunOnUiThread([&] { answer = ::installer::wizard::AskFileInUse(dialog_, {}, false); });
  return answer;
}

// Only the uninstall mode changes the wording; without a controller the installation text is used.
bool WizardPrompts::AskReboot() {
  const bool uninstall = controller_ && controller_->GetNavigator().GetWizardMode() == kModeUninstall;
  return AskYesNo(uninstall ? X(u"In order to complete the uninstallation, a system reboot is necessary.\n\nWould you "
                                u"like to reboot now?")
                            : X(u"In order to complete the installation, a system reboot is necessary.\n\nWould you "
                                u"like to reboot now?"));
}

// The base class gets the message first, because Show then blocks until the user closes the box.
// The pressed button is dropped, as OK is the only one.
void WizardPrompts::ShowMessage(const CQvsStringW& text, bool error) {
  InstallLogEvents::ShowMessage(text, error);
  Show(text.c_str(), platform::ui::kMbOk | (error ? platform::ui::kMbIconHand : platform::ui::kMbIconExclamation));
}

bool WizardPrompts::ConfirmStopUpdateSearch() {
  return AskYesNo(X(u"Are you sure you want to stop the research for new updates?"));
}

bool WizardPrompts::ConfirmInstallPcVersion() {
  return AskYesNo(X(u"Controller not found. Do you want to install the PC version?"));
}

bool WizardPrompts::ConfirmDowngrade(const CQvsStringW& packageVersion) {
  return AskYesNo(
      XlateFormat(u"A more recent version is already installed.\nContinuing with this installation will downgrade the "
                  u"installed program to version {1}.\n\nDo you want to proceed?",
                  packageVersion)
          .c_str());
}

bool WizardPrompts::ConfirmProceedOffline() {
  return AskYesNo(
      X(u"Without connecting to the update server you cannot install or update features.\nDo you want to proceed "
        u"anyway?"));
}

bool WizardPrompts::ConfirmDownloadRevision(const CQvsStringW& revision) {
  return AskYesNo(XlateFormat(u"Revision number {1} is available.\n\nDo you want to download it?", revision).c_str());
}

bool WizardPrompts::ConfirmUpdateInstaller() {
  return AskYesNo(X(u"A new version of the installation manager has been released.\n\nDo you want to update it?"));
}

}  // namespace installer::wizard
