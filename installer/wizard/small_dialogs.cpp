// The wizard's small dialogs: About, the release notes and missing-files viewers, and the File
// in Use question; and the folder and file choosers of the pages.
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>

#include "InstallerController.h"
#include "installer_wizard_dlg.h"
#include "kit_wx.h"
#include "message_box.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"
#include "wizard_page.h"
#include "wizard_pages.h"

namespace installer::wizard {

using namespace instlogic;

namespace {

// The installer's own version, apart from the program's, which comes from the package settings.
constexpr char16_t kInstallerVersion[] = u"4.0";
constexpr char16_t kInstallerBuild[] = u"242361";
constexpr char16_t kInstallerDate[] = u"2016-06-30";

std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }

// An empty build leaves out the bracketed part: before translation, 2.1 with build 57 gives
// "Version 2.1 (build 57)", and without a build "Version 2.1".
std::u16string VersionText(const CQvsStringW& version, const CQvsStringW& build) {
  CQvsStringW text = version;
  if (!build.IsEmpty()) text += XlateFormat(u" (build {1})", build);
  return XlateFormat(u"Version {1}", text).c_str();
}

// Shows two sets of version lines: the program's, read from the package settings when the dialog
// opens, and the installer's own in controls 1106 and 1107.
class CAboutDlg : public hvf_ui::CDlgBase {
 public:
  explicit CAboutDlg(CInstallerWizardDlg& wizard)
      : hvf_ui::CDlgBase(FieldOrder(159, 160, 161, 158), &wizard, true, kModule), wizard_(wizard) {
    HideBackTitleButton();
    HideHelpTitleButton();
  }
  bool OnInitDialog() override {
    hvf_ui::CDlgBase::OnInitDialog();
    InstallerController& controller = wizard_.Controller();
    const ProjectSettings& settings = controller.GetPackage().GetSettings();
    SetTitle(XlateFormat(u"About {1}", wizard_.GetTitle(false).c_str()).c_str());
    SetItemText(1100, wizard_.GetProgramName());
    SetItemText(1101, VersionText(settings.GetProgramVersionText(), settings.GetValue(kSettingRevisionNumber)));
    SetItemText(1102, settings.GetValue(kSettingRevisionDate).c_str());
    SetItemText(1103, settings.GetCopyright().c_str());
    SetItemText(1106, VersionText(kInstallerVersion, kInstallerBuild));
    SetItemText(1107, kInstallerDate);
    // A click toggles the installer's own version lines.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      for (int id : {1106, 1107})
        if (wxWindow* w = FindWindow(id)) w->Show(!w->IsShown());
      // Skip lets the click go on to its normal handling after the toggle.
      e.Skip();
    });
    return true;
  }

 private:
  CInstallerWizardDlg& wizard_;
};

// One class serves both viewers: the kind picks the template set in the constructor and the
// matching controls in OnInitDialog. The text is kept as a member because the controls are filled
// only when the dialog initialises.
class CTextViewDlg : public hvf_ui::CDlgBase {
 public:
  CTextViewDlg(CInstallerWizardDlg& wizard, TextDialogKind kind, std::u16string text)
      : hvf_ui::CDlgBase(
            kind == TextDialogKind::kReleaseNotes ? FieldOrder(151, 152, 153, 150) : FieldOrder(155, 156, 157, 154),
            &wizard, true, kModule),
        kind_(kind),
        text_(std::move(text)) {
    HideBackTitleButton();
    HideHelpTitleButton();
  }
  bool OnInitDialog() override {
    hvf_ui::CDlgBase::OnInitDialog();
    if (kind_ == TextDialogKind::kReleaseNotes) {
      SetTitle(X(u"Release Notes"));
      SetItemText(1087, text_);
    } else {
      SetTitle(X(u"Details"));
      SetItemText(1098, X(u"The following files are missing:"));
      SetItemText(1097, text_);
    }
    return true;
  }

 private:
  TextDialogKind kind_;
  std::u16string text_;
};

// Asks what to do about locked files. The dialog ends with one of the ids 1113, 1114 and 1115,
// which AskFileInUse turns into its result. The wizard pointer may be null. With hideExit the exit
// button 1113 is not offered, so closing the dialog needs another answer.
class CFileInUseDlg : public hvf_ui::CDlgBase {
 public:
  CFileInUseDlg(CInstallerWizardDlg* wizard, std::vector<std::u16string> processes, bool hideExit)
      : hvf_ui::CDlgBase(FieldOrder(170, 171, 172, 169), wizard, true, kModule),
        wizard_(wizard),
        processes_(std::move(processes)),
        hideExit_(hideExit) {
    HideBackTitleButton();
    HideHelpTitleButton();
    if (!hideExit) UseCancelTitleButton();
  }
  bool OnInitDialog() override {
    hvf_ui::CDlgBase::OnInitDialog();
    if (hideExit_) ShowItem(1113, false);
    if (auto* list = dynamic_cast<wxListBox*>(FindWindow(1116))) {
      for (const std::u16string& p : processes_) list->Append(hvf_ui::ToWxString(p));
    }
    // With no process to name, the list is hidden and the text announces the reboot that ignoring
    // will need.
    if (processes_.empty()) {
      ShowItem(1116, false);
      SetItemText(
          1117,
          X(u"Some files that should be updated are locked. Close all the applications and then click Retry or click "
            u"Ignore to continue the setup. If you select ignore a reboot will be required at the end of the setup."));
    } else {
      SetItemText(
          1117,
          X(u"The following applications use files that should be updated. Close them and then click Retry, or click "
            u"Ignore to continue the setup."));
    }
    return true;
  }
  bool OnCommand(unsigned id, unsigned, platform::ui::LParam) override {
    switch (id) {
      case 1113:
        // Exit is confirmed only when there are a wizard and a prompts object to ask; without
        // either, the dialog ends at once. A refused confirmation leaves it open, yet the command
        // still counts as handled.
        if (!wizard_ || !wizard_->Controller().GetPrompts() || wizard_->Controller().GetPrompts()->ConfirmExit())
          EndDialog(1113);
        return true;
      case 1114: EndDialog(1114); return true;
      case 1115: EndDialog(1115); return true;
      default: return false;
    }
  }
  // Cancelling follows the exit path with its confirmation, unless exit is hidden; then the dialog
  // ends with 1115, which becomes result 1.
  void OnCancel() override {
    if (hideExit_) EndDialog(1115);
    else OnCommand(1113, 0, 0);
  }

 private:
  CInstallerWizardDlg* wizard_;
  std::vector<std::u16string> processes_;
  bool hideExit_;
};

}  // namespace

void ShowAboutDialog(CInstallerWizardDlg& wizard) {
  CAboutDlg about(wizard);
  hvf_ui::RunKeepingFocus(about);
}

void ShowTextDialog(CInstallerWizardDlg& wizard, TextDialogKind kind, const std::u16string& text) {
  CTextViewDlg dialog(wizard, kind, text);
  hvf_ui::RunKeepingFocus(dialog);
}

// Returns 0 for button 1114, 1 for 1115 and 2 for anything else, which includes a confirmed exit.
int AskFileInUse(CInstallerWizardDlg* wizard, const std::vector<std::u16string>& processes, bool hideExit) {
  CFileInUseDlg dialog(wizard, processes, hideExit);
  const int answer = dialog.DoModal();
  return answer == 1114 ? 0 : answer == 1115 ? 1 : 2;
}

// Returns false when the user cancels and leaves *chosen untouched. The pointer must not be null,
// since it is written without a test.
bool ChooseFolder(CWizardPage& page, const std::u16string& title, const std::u16string& start, std::u16string* chosen) {
  wxDirDialog dialog(&page, hvf_ui::ToWxString(title), hvf_ui::ToWxString(start), wxDD_DEFAULT_STYLE);
  if (dialog.ShowModal() != wxID_OK) return false;
  *chosen = hvf_ui::FromWxString(dialog.GetPath());
  return true;
}

// Repeats the file chooser until a path is accepted or the user gives up, which returns false. For
// an accepted path the result is that of PrepareNewVersionDownload.
bool ChooseNewInstallerPath(CInstallerWizardDlg& wizard, const CQvsStringW& fileName, uint64_t size) {
  for (;;) {
    wxFileDialog dialog(&wizard, wxString(), wxString(), hvf_ui::ToWxString(fileName.c_str()), "*", wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) {
      if (wizard.Ask(X(u"Are you sure you want to abort the update?"),
                     platform::ui::kMbYesNo | platform::ui::kMbIconQuestion | platform::ui::kMbDefButton2) ==
          platform::ui::kIdYes)
        return false;
      // Any answer but Yes reopens the chooser, again with the suggested file name.
      continue;
    }
    const std::u16string path = hvf_ui::FromWxString(dialog.GetPath());
    const CQvsStringW folder = instpath::GetFolder(CQvsStringW(std::u16string_view(path)));
    const int check = wizard.Controller().CheckTargetSpace(folder, size);
    const std::uint32_t exclamation = platform::ui::kMbOk | platform::ui::kMbIconExclamation;
    switch (check) {
      // This break leaves only the switch and reaches the return below, while the continue in
      // cases 0 to 2 restarts the outer loop with a new chooser.
      case 4: break;
      case 0:
        wizard.Ask(X(u"Cannot save the installer in the folder you have selected.\n\nPlease select a different folder"),
                   exclamation);
        continue;
      case 1:
        wizard.Ask(X(u"There is no enough space to store the installer.\n\nPlease select a different folder"),
                   exclamation);
        continue;
      case 2:
        wizard.Ask(X(u"The folder you have selected is read only.\n\nPlease select a different folder"), exclamation);
        continue;
      // For any other result the space is uncertain and the user decides; declining ends the whole
      // choice instead of reopening the chooser.
      default:
        if (wizard.Ask(X(u"The folder you have selected could not have enough space available.\n\nDo you want to save "
                         u"the installer in "
                         u"that folder anyway?"),
                       platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) != platform::ui::kIdYes)
          return false;
        break;
    }
    return wizard.Controller().PrepareNewVersionDownload(CQvsStringW(std::u16string_view(path)));
  }
}

}  // namespace installer::wizard
