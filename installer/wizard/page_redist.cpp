/*
 * Lists the runtime packages still to be installed and holds back Next while a needed download has
 * no connection. OnShown asks the logic whether a download is needed, fills the list and lets
 * RefreshConnection probe the server and set the warning, its picture and the Retry button. The
 * two flags set on the way, downloadNeeded_ and connected_, decide IsNextEnabled, so both must be
 * current before UpdateButtons runs.
 */
#include "page_redist.h"

#include "installer_wizard_dlg.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kIntro = 1108, kList = 1109, kWarning = 1110, kWarningPicture = 1111, kRetry = 1112;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageRedist::CPageRedist(PageRedistLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(167, 168, 166, 166), wizard), logic_(logic) {}

bool CPageRedist::OnInitDialog() {
  CWizardPage::OnInitDialog();
  UseKitList(kList);
  return true;
}

std::u16string CPageRedist::GetTitleText() { return X(u"Redistributable Prerequisites"); }
std::u16string CPageRedist::GetNextText() { return X(u"Install"); }

void CPageRedist::OnShown() {
  downloadNeeded_ = logic_.RequiresDownload();
  SetText(kIntro, XlateFormat(u"{1} requires the following components to be installed on your computer.",
                              wizard_.GetProgramName().c_str())
                      .c_str());
  ShowItem(kRetry, false);
  if (auto* list = dynamic_cast<hvf_ui::CQvsListCtrl*>(FindWindow(kList))) {
    // ClearAll drops the column as well as the rows, so the page can be shown again without
    // doubling either.
    list->ClearAll();
    list->InsertColumn(0, hvf_ui::ToWxString(X(u"Pending installations")));
    for (int i = 0; i < logic_.GetRedistCount(); ++i)
      list->InsertItem(i, hvf_ui::ToWxString(logic_.GetRedistName(i).c_str()));
    list->SetColumnWidth(0, std::max(list->GetClientSize().x - 2, 40));
    RefreshConnection();
    // Without a warning the list takes its place, down to 10 pixels above the warning text.
    wxWindow* warning = FindWindow(kWarning);
    if (!downloadNeeded_ && warning) {
      const wxRect r = list->GetRect();
      // The height runs from the list's top to 10 pixels above the warning's bottom edge: a list
      // at y 50 with that edge at 250 gets 190. std::max keeps a list that is already taller.
      list->SetSize(r.width, std::max(r.height, warning->GetRect().GetBottom() - r.y - 10));
    }
  } else {
    RefreshConnection();
  }
  CWizardPage::OnShown();
  FocusItem(kIdNext);
}

// Without a needed download connected_ is false, which does not block Next because IsNextEnabled
// tests downloadNeeded_ first.
void CPageRedist::RefreshConnection() {
  // Only a download needs the server: nothing is probed (and the page never waits) otherwise.
  connected_ = downloadNeeded_ && logic_.CheckInternetConnection();
  if (downloadNeeded_) {
    SetStaticBitmapForLayout(kWarningPicture, connected_ ? 227 : 233, connected_ ? 227 : 233,
                             connected_ ? 225 : 232, connected_ ? 226 : 231, true);
    SetText(kWarning, connected_ ? X(u"Requires Internet connection") : X(u"Internet connection not available"));
    ShowItem(kWarning, true);
    ShowItem(kRetry, !connected_);
  } else {
    SetStaticBitmap(kWarningPicture, 227, false);
    ShowItem(kWarning, false);
  }
  UpdateButtons();
}

bool CPageRedist::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  if (static_cast<int>(id) == kRetry) {
    RefreshConnection();
    return true;
  }
  return CWizardPage::OnCommand(id, code, lParam);
}

}  // namespace installer::wizard
