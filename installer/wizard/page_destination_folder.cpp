/*
 * Keeps the folder field, the page's logic and the free space display in step. Typing and browsing
 * both pass the folder to the logic and then call ShowFreeSpace, which shows the result of the
 * logic's query and refreshes the buttons. Next rests on the same query, so it is enabled only
 * while the free space can be read.
 */
#include "page_destination_folder.h"

#include <wx/textctrl.h>

#include "PathHelpers.h"
#include "installer_wizard_dlg.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"
#include "wizard_pages.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kIntro = 1057, kLabel = 1060, kFolder = 1076, kBrowse = 1077, kSpaceLabel = 1064, kSpace = 1065;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageDestinationFolder::CPageDestinationFolder(PageDestinationFolderLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(162, 164, 144, 144), wizard), logic_(logic) {}

std::u16string CPageDestinationFolder::GetTitleText() { return X(u"Destination selection"); }

std::u16string CPageDestinationFolder::GetNextText() {
  return logic_.IsLastBeforeInstall() ? X(u"Install") : X(u"Next");
}

bool CPageDestinationFolder::IsNextEnabled() {
  uint64_t bytes = 0;
  return logic_.GetDiskFreeSpace(&bytes);
}

bool CPageDestinationFolder::OnBackKey() {
  // The folder field keeps Backspace for itself.
  wxWindow* focus = wxWindow::FindFocus();
  if (focus && focus->GetId() == kFolder) return false;
  return CWizardPage::OnBackKey();
}

void CPageDestinationFolder::PutFolder(const std::u16string& folder) {
  if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kFolder))) {
    // ChangeValue sends no text event, unlike SetValue, so filling the field does not count as
    // typing; the code that calls PutFolder deals with the logic itself.
    edit->ChangeValue(hvf_ui::ToWxString(folder));
    edit->SetInsertionPointEnd();
    edit->ShowPosition(edit->GetLastPosition());
  }
}

// Call it after the logic has the new folder. A failed query empties the display, and the button
// update then disables Next.
void CPageDestinationFolder::ShowFreeSpace() {
  uint64_t bytes = 0;
  SetText(kSpace,
          logic_.GetDiskFreeSpace(&bytes) ? std::u16string(FormatByteSize(bytes, 2, false).c_str()) : std::u16string());
  UpdateButtons();
}

void CPageDestinationFolder::OnShown() {
  SetText(kIntro, XlateFormat(u"Select folder where {1} will install files.", wizard_.GetTitle(false).c_str()).c_str());
  SetText(kLabel, X(u"Destination:"));
  SetText(kSpaceLabel, X(u"Space available:"));
  SetItemText(kBrowse, X(u"Browse..."));
  PutFolder(logic_.GetFolder().c_str());
  logic_.SetFolder(logic_.GetFolder());
  ShowFreeSpace();
  CWizardPage::OnShown();
  FocusItem(kFolder);
}

bool CPageDestinationFolder::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  // Runs at each edit, so the free space and Next follow a path while it is still being typed.
  if (static_cast<int>(id) == kFolder && code == platform::ui::kEnChange) {
    logic_.SetFolder(CQvsStringW(std::u16string_view(GetItemText(kFolder))));
    ShowFreeSpace();
    return true;
  }
  if (static_cast<int>(id) == kBrowse) {
    std::u16string chosen;
    CQvsStringW start = logic_.GetBrowseFolder();
    // When no folder is chosen, the field and the logic keep what they had.
    if (ChooseFolder(*this, X(u"Select a destination folder"), start.c_str(), &chosen)) {
      PutFolder(chosen);
      logic_.SetFolder(CQvsStringW(std::u16string_view(chosen)));
      ShowFreeSpace();
    }
    return true;
  }
  return CWizardPage::OnCommand(id, code, lParam);
}

}  // namespace installer::wizard
