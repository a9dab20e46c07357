// The users page: the program installed for everybody on the computer or for the current user.
#pragma once

#include "PageWelcomeLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageUsers : public CWizardPage {
 public:
  CPageUsers(instlogic::PageUsersLogic& logic, CInstallerWizardDlg& wizard);

  std::u16string GetTitleText() override;
  void OnShown() override;
  bool OnWizardNext() override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;

 private:
  instlogic::PageUsersLogic& logic_;
};

}  // namespace installer::wizard
