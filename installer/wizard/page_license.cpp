/*
 * Shows the licence agreement and lets the user go on only with the accept box ticked. OnShown
 * displays the text the logic already has or starts a download, keeping the box disabled
 * meanwhile. The end of a download comes back as message 0x784, and OnMessage then shows the text
 * or the reason for its absence. Ticks go to the logic at once, which is where OnShown reads the
 * box's state from.
 */
#include "page_license.h"

#include "installer_wizard_dlg.h"
#include "licence_printing.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kIntro = 1026, kText = 1028, kAccept = 1027, kPrint = 1091;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageLicense::CPageLicense(PageLicenseLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(133, 134, 135, 132), wizard), logic_(logic) {
  logic_.SetObserver(this);
}

CPageLicense::~CPageLicense() { SetLogicAttached(false); }

void CPageLicense::SetLogicAttached(bool attached) {
  // The old state is needed for the comparison, hence the base call comes last.
  if (attached != IsLogicAttached()) logic_.SetObserver(attached ? this : nullptr);
  CWizardPage::SetLogicAttached(attached);
}

std::u16string CPageLicense::GetTitleText() { return X(u"License Agreement"); }

bool CPageLicense::IsNextEnabled() { return IsItemChecked(kAccept) != 0; }

// A download still running has no page to report to once the user leaves, so it is stopped here
// and in OnExitConfirmed.
bool CPageLicense::OnWizardBack() {
  logic_.StopDownload(true);
  return true;
}

bool CPageLicense::OnExitConfirmed() {
  logic_.StopDownload(true);
  return true;
}

// The code travels in the message, so that the controls are updated in OnMessage and not inside
// the logic's callback.
void CPageLicense::EulaDownloadEnded(int code) { PostToPage(0x784, static_cast<platform::ui::WParam>(code)); }

void CPageLicense::OnShown() {
  SetText(kIntro, X(u"Please read the following license agreement carefully."));
  SetItemText(kAccept, X(u"I accept the license agreement"));
  SetItemText(kPrint, X(u"Print"));
  platform::ui::SendMessage(GetItem(kAccept), hvf_ui::kBmSetCheck, logic_.IsAccepted() ? 1 : 0);
  CQvsStringW address;
  if (logic_.StartEulaDownload(&address)) {
    SetItemText(kText, X(u"Downloading license agreement..."));
    EnableItem(kAccept, false);
    logic_.LoadEula(address);
  } else {
    const CQvsStringW text = logic_.GetEulaText();
    SetItemText(kText, text.c_str());
    // An empty text leaves the box disabled, as there is nothing to accept.
    EnableItem(kAccept, !text.IsEmpty());
  }
  CWizardPage::OnShown();
  FocusItem(kAccept);
}

bool CPageLicense::OnMessage(platform::ui::Message& msg) {
  if (msg.id != 0x784) return false;
  // A download may end after the logic was detached; its message is then dropped.
  if (!IsLogicAttached()) return true;
  switch (static_cast<int>(msg.wParam)) {
    // Only code 0 enables the box. After a failure it stays disabled as OnShown left it, and the
    // reason stands in place of the text.
    case 0:
      SetItemText(kText, logic_.GetEulaText().c_str());
      EnableItem(kAccept, true);
      break;
    case 1: SetItemText(kText, X(u"Update server is unreachable")); break;
    case 2: SetItemText(kText, X(u"No EULA found on the server")); break;
    case 3: SetItemText(kText, X(u"Error in reading EULA")); break;
    case 5: SetItemText(kText, X(u"Operation cancelled by user")); break;
    default: break;
  }
  UpdateButtons();
  return true;
}

bool CPageLicense::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  if (static_cast<int>(id) == kAccept) {
    if (IsItemChecked(kAccept)) logic_.Accept();
    else logic_.Decline();
    UpdateButtons();
    return true;
  }
  if (static_cast<int>(id) == kPrint) {
    Print();
    return true;
  }
  return CWizardPage::OnCommand(id, code, lParam);
}

void CPageLicense::Print() {
  const std::u16string document =
      XlateFormat(u"{1} End User License Agreement", wizard_.GetProgramName().c_str()).c_str();
  PrintLicenceText(this, document, logic_.GetEulaText().c_str());
}

}  // namespace installer::wizard
