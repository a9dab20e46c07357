/*
 * Greets the user in a first installation, or offers up to three radio options over an installed
 * product. OnShown turns the logic's page kind into texts and an Option array, and SetUpOptions
 * maps the array onto the fixed buttons and remembers their mode codes in codes_. Clicks on the
 * buttons merely enable or disable the wipe box. The choice reaches the logic in OnWizardNext,
 * which reads the buttons and translates them back through codes_; optionsShown_ tells it whether
 * there was anything to choose.
 */
#include "page_welcome.h"

#include "installer_wizard_dlg.h"
#include "message_box.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"
#include "wizard_pages.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kText = 1013, kPicture = 1011, kWipe = 1069, kDetails = 1010;
constexpr int kRadios[3] = {1066, 1067, 1068};
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageWelcome::CPageWelcome(PageWelcomeLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(103, 104, 101, 102), wizard), logic_(logic) {
  logic_.InitMode();
}

std::u16string CPageWelcome::GetTitleText() {
  switch (logic_.GetPageKind()) {
    case kMaintenancePage:
    case kUpdateOrRemovePage: return X(u"Update or remove the program");
    case kUpdatePage: return X(u"Update the program");
    case kRepairPage: return X(u"Repair the program");
    default: return XlateFormat(u"Welcome to {1} wizard", wizard_.GetTitle(false).c_str()).c_str();
  }
}

void CPageWelcome::ShowPicture() {
  const int layout = currentLayout;
  const std::uint32_t id = layout == 0 ? 201 : layout == 1 ? 203 : layout == 3 ? 202 : 200;
  SetStaticBitmap(kPicture, id, true);
}

void CPageWelcome::OnLayoutChanged() {
  // The base call comes first because it updates currentLayout, which ShowPicture reads.
  CWizardPage::OnLayoutChanged();
  ShowPicture();
}

// Code 0 or hidden takes a button off the page, while disabled leaves it visible but greyed. The
// code is stored even for a hidden button, so a reader of codes_ must also test visibility, as
// OnWizardNext does.
void CPageWelcome::SetUpOptions(const Option (&options)[3], int preselected, bool wipeBox) {
  optionsShown_ = true;
  int visible = 0;
  for (int i = 0; i < 3; ++i) {
    codes_[i] = options[i].code;
    wxWindow* radio = FindWindow(kRadios[i]);
    if (!radio) continue;
    if (options[i].code == 0 || options[i].hidden) {
      radio->Hide();
      continue;
    }
    ++visible;
    radio->SetLabel(hvf_ui::ToWxString(options[i].text));
    radio->Show();
    radio->Enable(!options[i].disabled);
    platform::ui::SendMessage(platform::ui::HandleOf(radio), hvf_ui::kBmSetCheck,
                              options[i].code == preselected ? 1 : 0);
  }
  // The visible options keep even spacing from the first radio button's place.
  if (visible > 0 && visible < 3) {
    wxWindow* first = FindWindow(kRadios[0]);
    wxWindow* last = FindWindow(kRadios[2]);
    if (first && last) {
      const int top = first->GetPosition().y;
      // The span from the first to the third button is shared out: with tops at 100 and 160, two
      // visible buttons get step 60 and land on 100 and 160. A single one moves to 100, and its
      // step of 0 avoids a division by zero. With three, the template's places are kept.
      const int step = visible > 1 ? (last->GetPosition().y - top) / (visible - 1) : 0;
      int at = top;
      for (int id : kRadios) {
        wxWindow* radio = FindWindow(id);
        if (!radio || !radio->IsShown()) continue;
        radio->Move(radio->GetPosition().x, at);
        at += step;
      }
    }
  }
  const bool wipeAllowed = wipeBox && logic_.IsWipeAllowed() && options[0].code != kModeInstallOver;
  ShowItem(kWipe, wipeAllowed);
  // This is only the starting state; OnCommand switches the box as the selection moves to or from
  // Uninstall.
  EnableItem(kWipe, preselected == kModeUninstall);
}

void CPageWelcome::OnShown() {
  const std::u16string program = wizard_.GetProgramName();
  const std::u16string title = wizard_.GetTitle(false);
  // A bulletin already at hand counts as online even when online features are turned off.
  const bool online = Controller().GetUseOnlineFeatures() || Controller().GetBulletin() != nullptr;
  ShowItem(kDetails, false);
  ShowItem(kWipe, false);
  // OnShown can run again for another page kind, so the flag starts from false and SetUpOptions
  // raises it.
  optionsShown_ = false;
  switch (logic_.GetPageKind()) {
    case kWelcomePage:
      SetText(kText, XlateFormat(u"The {1} wizard will install {2} on your computer.\nClick Next to continue.",
                                 title.c_str(), program.c_str())
                         .c_str());
      for (int id : kRadios) ShowItem(id, false);
      break;
    case kMaintenancePage:
    case kUpdateOrRemovePage: {
      SetText(
          kText,
          XlateFormat(
              u"Welcome to the {1} setup maintenance program. This program lets you modify the current installation.",
              program.c_str())
              .c_str());
      const bool change = logic_.IsChangeOffered(online);
      // Change carries the install-over code when the logic is in that mode, and the maintenance
      // code otherwise. Repair is hidden, not greyed, on the update-or-remove page or when the
      // logic doesn't offer it.
      const Option options[3] = {
          {logic_.GetMode() == kModeInstallOver ? kModeInstallOver : kModeMaintenance, X(u"Change"), false, !change},
          {kModeRepairUpdate, X(u"Repair"), !(logic_.GetPageKind() == kMaintenancePage && logic_.IsRepairOffered()),
           false},
          {kModeUninstall, X(u"Uninstall the program"), false, false}};
      // Uninstall is never greyed here, so it is the fallback when Change is.
      const int preselected = (!change || logic_.GetMode() == kModeUninstall) ? kModeUninstall : options[0].code;
      SetUpOptions(options, preselected, true);
      break;
    }
    case kUpdatePage: {
      SetText(
          kText,
          XlateFormat(u"Welcome to the {1} setup update program. This program lets you update or, modify the current "
                      u"installation.",
                      program.c_str())
              .c_str());
      const bool change = logic_.IsChangeOffered(online);
      const Option options[3] = {{kModeUpdate, X(u"Update installed features"), false, !change},
                                 {kModeChangeFeatures, X(u"Add/Remove optional features"), false, !change},
                                 {0, {}, true, false}};
      SetUpOptions(options, logic_.GetMode() == kModeUpdate ? kModeUpdate : kModeChangeFeatures, false);
      break;
    }
    case kRepairPage: {
      const bool repair = logic_.CanRepair();
      SetText(
          kText,
          XlateFormat(
              repair
                  ? u"{1} installation is broken: some files are missing. {2} can repair your installation."
                  : u"{1} installation is broken: some files are missing. {2} isn't able to repair your installation.",
              program.c_str(), title.c_str())
              .c_str());
      const Option options[3] = {{kModeRepair, X(u"Repair the program"), false, !repair},
                                 {0, {}, true, false},
                                 {kModeUninstall, X(u"Uninstall the program"), false, false}};
      SetUpOptions(options, repair ? kModeRepair : kModeUninstall, true);
      ShowItem(kDetails, true);
      break;
    }
    default: break;
  }
  ShowPicture();
  CWizardPage::OnShown();
  // The first option (or Next) has the focus, so Tab and the arrows start there.
  for (int id : kRadios) {
    wxWindow* radio = FindWindow(id);
    if (radio && radio->IsShown() && radio->IsEnabled() && IsItemChecked(id)) {
      FocusItem(id);
      return;
    }
  }
  // Reached when no option is shown, as in a first installation, or when the checked one is
  // greyed.
  FocusItem(kIdNext);
}

bool CPageWelcome::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  // These are the ids in kRadios. Where the wipe box is shown, Uninstall sits on 1068, so that
  // button alone enables it.
  if (id == 1066 || id == 1067) {
    EnableItem(kWipe, false);
    return true;
  }
  if (id == 1068) {
    EnableItem(kWipe, true);
    return true;
  }
  if (static_cast<int>(id) == kDetails) {
    ShowTextDialog(wizard_, TextDialogKind::kDetails, logic_.GetDetailsText().c_str());
    return true;
  }
  return CWizardPage::OnCommand(id, code, lParam);
}

bool CPageWelcome::OnWizardNext() {
  if (!optionsShown_) return true;
  int chosen = 0;
  for (int i = 0; i < 3; ++i) {
    wxWindow* radio = FindWindow(kRadios[i]);
    // Visibility counts because a hidden button may still hold a check mark from an earlier
    // showing: SetUpOptions skips it before resetting the mark.
    if (radio && radio->IsShown() && IsItemChecked(kRadios[i])) chosen = codes_[i];
  }
  if (chosen == 0) return false;
  if (chosen == kModeUninstall) {
    const std::u16string question =
        X(u"Do you want to completely remove the selected application and all of its features?");
    if (QvsMessageBoxEx(Handle(), question.c_str(), wizard_.GetTitle(false).c_str(),
                        platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) != platform::ui::kIdYes)
      return false;
    wxWindow* wipe = FindWindow(kWipe);
    // A hidden wipe box counts as not ticked.
    logic_.SelectUninstall(wipe && wipe->IsShown() && IsItemChecked(kWipe));
    return true;
  }
  logic_.SelectMode(chosen);
  return true;
}

}  // namespace installer::wizard
