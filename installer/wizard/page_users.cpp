/*
 * Lets the user pick between an installation for everybody and one for the current user, and keeps
 * that choice in the page logic. OnShown sets the radio buttons from the logic and OnCommand
 * writes a click back at once, so OnWizardNext asks the logic and not the controls. Without
 * administrator rights it refuses to go on with an installation for everybody.
 */
#include "page_users.h"

#include "PackageItem.h"
#include "installer_wizard_dlg.h"
#include "message_box.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kText = 1079, kAnyone = 1080, kJustMe = 1081, kShield = 1082;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageUsers::CPageUsers(PageUsersLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(163, 165, 145, 145), wizard), logic_(logic) {}

std::u16string CPageUsers::GetTitleText() { return X(u"Choose users"); }

void CPageUsers::OnShown() {
  SetText(kText, X(u"Select whether you want to install the program for yourself or for all users of this computer."));
  // Layouts 1 and 2 share template 145, and only they get the longer label.
  const bool wide = currentLayout == 1 || currentLayout == 2;
  SetItemText(kAnyone, wide ? X(u"Install for anyone using this computer") : X(u"Install for anyone"));
  SetItemText(kJustMe, X(u"Install just for me"));
  const bool canChoose = logic_.CanChooseAnyone();
  EnableItem(kAnyone, canChoose);
  const bool anyone = canChoose && logic_.IsForAnyone();
  platform::ui::SendMessage(GetItem(kAnyone), hvf_ui::kBmSetCheck, anyone ? 1 : 0);
  platform::ui::SendMessage(GetItem(kJustMe), hvf_ui::kBmSetCheck, anyone ? 0 : 1);
  if (IsUserAdmin()) ShowItem(kShield, false);
  else SetStaticBitmap(kShield, canChoose ? 228 : 229, true);
  // Written back because the logic may still say everybody while canChoose is false; OnWizardNext
  // would then act on a choice the buttons don't show.
  logic_.SetForAnyone(anyone);
  CWizardPage::OnShown();
  FocusItem(anyone ? kAnyone : kJustMe);
}

bool CPageUsers::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  if (static_cast<int>(id) == kAnyone || static_cast<int>(id) == kJustMe) {
    logic_.SetForAnyone(static_cast<int>(id) == kAnyone);
    return true;
  }
  return CWizardPage::OnCommand(id, code, lParam);
}

bool CPageUsers::OnWizardNext() {
  if (!logic_.IsForAnyone() || IsUserAdmin()) return true;
  // An installation for everybody needs an administrator.
  wizard_.Ask(X(u"The installer needs administrator privileges to proceed."),
              platform::ui::kMbOk | platform::ui::kMbIconHand);
  // False keeps the base OnCommand from posting kMsgWizardNext, so the user stays here and can
  // change the choice.
  return false;
}

}  // namespace installer::wizard
