// The welcome page: in a first installation it welcomes the user; over an installed product it
// becomes the maintenance page, where the user chooses to change, update, repair or uninstall.
#pragma once

#include "PageWelcomeLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageWelcome : public CWizardPage {
 public:
  CPageWelcome(instlogic::PageWelcomeLogic& logic, CInstallerWizardDlg& wizard);

  std::u16string GetTitleText() override;
  bool IsBackVisible() override { return logic_.CanGoBack(); }
  void OnShown() override;
  void OnLayoutChanged() override;
  bool OnWizardNext() override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;

 private:
  struct Option {
    int code = 0;
    std::u16string text;
    bool hidden = false;
    bool disabled = false;
  };
  void ShowPicture();
  void SetUpOptions(const Option (&options)[3], int preselected, bool wipeBox);

  instlogic::PageWelcomeLogic& logic_;
  int codes_[3] = {0, 0, 0};
  bool optionsShown_ = false;
};

}  // namespace installer::wizard
