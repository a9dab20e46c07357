/*
 * Lets the user choose a storage location and shows its free space, which is measured on another
 * thread. StorageSizesReady runs on that thread, so it only stores the figure under lock_ and
 * posts kMsgStorageSpace; OnMessage then updates the controls. Filling the list, choosing a
 * location and clicking the wipe box all lead to LocationChosen, which starts a new measurement
 * and refreshes the buttons. The page must be detached from its logic before it goes away, so that
 * no report reaches a dead page.
 */
#include "page_destination_storage.h"

#include "PathHelpers.h"
#include "installer_wizard_dlg.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kIntro = 1057, kLocationLabel = 1060, kLocations = 1058, kRefresh = 1059, kSpaceLabel = 1064,
              kSpace = 1065, kWarning = 1061, kWarningPicture = 1062, kWipe = 1063;
constexpr std::uint32_t kWarningBitmap = 222;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageDestinationStorage::CPageDestinationStorage(PageDestinationStorageLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(141, 142, 143, 140), wizard), logic_(logic) {
  logic_.SetObserver(this);
}

// Inside this destructor the call reaches this class's own version, so a running measurement is
// stopped while lock_ and freeBytes_ still exist.
CPageDestinationStorage::~CPageDestinationStorage() { SetLogicAttached(false); }

void CPageDestinationStorage::SetLogicAttached(bool attached) {
  // Only a real change touches the logic, so detaching twice, as when the destructor follows
  // DestroyPage, does not clear the observer again.
  if (attached != IsLogicAttached()) {
    // No measurement may report to a page that stopped listening.
    if (!attached) logic_.StopSpaceCheck();
    logic_.SetObserver(attached ? this : nullptr);
  }
  // Called last, because the comparison above needs the old state.
  CWizardPage::SetLogicAttached(attached);
}

bool CPageDestinationStorage::OnInitDialog() {
  CWizardPage::OnInitDialog();
  wxWindow* refresh = FindWindow(kRefresh);
  UseKitComboBox(kLocations, refresh ? refresh->GetSize().y : GetCharHeight() + 8);
  return true;
}

std::u16string CPageDestinationStorage::GetTitleText() { return X(u"Destination selection"); }

std::u16string CPageDestinationStorage::GetNextText() {
  return logic_.IsLastBeforeInstall() ? X(u"Install") : X(u"Next");
}

void CPageDestinationStorage::StorageSizesReady(bool ready, uint64_t freeBytes) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A report that is not ready leaves the last figure alone; OnMessage shows "Computing..." for
    // it without reading the figure.
    if (ready) freeBytes_ = freeBytes;
  }
  PostToPage(kMsgStorageSpace, ready ? 1 : 0);
}

// With `show` false the text is ignored and both the message and its picture are hidden.
void CPageDestinationStorage::ShowWarning(const std::u16string& text, bool show) {
  if (show) SetText(kWarning, text);
  ShowItem(kWarning, show);
  SetStaticBitmap(kWarningPicture, kWarningBitmap, show);
}

void CPageDestinationStorage::OnShown() {
  SetText(kIntro, XlateFormat(u"Select folder where {1} will install files.", wizard_.GetTitle(false).c_str()).c_str());
  SetText(kLocationLabel, X(u"Location:"));
  SetText(kSpaceLabel, X(u"Space available:"));
  SetItemText(kRefresh, X(u"Refresh"));
  SetText(kSpace, {});
  SetItemText(kWipe, X(u"Delete existing user settings"));
  ShowItem(kWipe, logic_.IsWipeAllowed());
  // Must be set before FillLocations, which uses it for the selection and, through LocationChosen,
  // for the warning.
  selectable_ = logic_.IsStorageSelectable();
  EnableItem(kLocationLabel, selectable_);
  EnableItem(kLocations, selectable_);
  ShowItem(kRefresh, selectable_);
  ShowWarning(X(u"On this device you can install the program only on the internal storage location."), !selectable_);
  FillLocations();
  platform::ui::SendMessage(GetItem(kWipe), hvf_ui::kBmSetCheck, logic_.GetWipeOldInst() ? 1 : 0);
  CWizardPage::OnShown();
  FocusItem(selectable_ ? kLocations : kIdNext);
}

void CPageDestinationStorage::FillLocations() {
  auto* list = dynamic_cast<hvf_ui::CQvsComboBox*>(FindWindow(kLocations));
  if (!list) return;
  list->Clear();
  logic_.ScanStorageLocations();
  for (int i = 0; i < logic_.GetLocationCount(); ++i) list->Append(hvf_ui::ToWxString(logic_.GetLocationName(i).c_str()));
  list->SetSelection(selectable_ ? logic_.GetSelectedLocationIndex() : 0);
  // Treats the preset selection like a choice of the user, so opening the page and Refresh start a
  // measurement too.
  LocationChosen();
}

void CPageDestinationStorage::LocationChosen() {
  auto* list = dynamic_cast<hvf_ui::CQvsComboBox*>(FindWindow(kLocations));
  if (!list) return;
  logic_.SelectLocation(list->GetSelection());
  logic_.StartSpaceCheck();
  // With a fixed location the warning set in OnShown has to stay; this check would overwrite or
  // hide it.
  if (selectable_)
    ShowWarning(X(u"The location you have selected seems to be read-only or write protected."),
                !logic_.IsSelectedLocationUsable());
  UpdateButtons();
}

bool CPageDestinationStorage::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  switch (static_cast<int>(id)) {
    case kLocations:
      // Either notification is enough, so LocationChosen has to bear being called twice for one
      // choice.
      if (code == hvf_ui::kCbnSelChange || code == hvf_ui::kCbnSelEndOk) LocationChosen();
      return true;
    case kRefresh: FillLocations(); return true;
    case kWipe:
      if (logic_.IsWipeAllowed()) logic_.SetWipeOldInst(IsItemChecked(kWipe) != 0);
      // The logic has the new wipe setting before the measurement starts again.
      LocationChosen();
      return true;
    default: return CWizardPage::OnCommand(id, code, lParam);
  }
}

bool CPageDestinationStorage::OnMessage(platform::ui::Message& msg) {
  if (msg.id != kMsgStorageSpace) return false;
  // A report posted before the detachment can still arrive afterwards; it is swallowed without
  // touching the controls.
  if (!IsLogicAttached()) return true;
  if (msg.wParam == 0) {
    SetText(kSpace, X(u"Computing..."));
  } else {
    uint64_t bytes = 0;
    {
      // The figure is copied under the lock and formatted outside it, so the measuring thread is
      // not held up by the display.
      std::lock_guard<std::mutex> guard(lock_);
      bytes = freeBytes_;
    }
    SetText(kSpace, FormatByteSize(bytes, 2, false).c_str());
  }
  UpdateButtons();
  return true;
}

}  // namespace installer::wizard
