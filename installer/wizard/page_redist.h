// The redistributables page: the runtime packages the chosen features need that are not on the
// computer yet, and a warning when some must be downloaded without an Internet connection.
#pragma once

#include "PageRedistLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageRedist : public CWizardPage {
 public:
  CPageRedist(instlogic::PageRedistLogic& logic, CInstallerWizardDlg& wizard);

  std::u16string GetTitleText() override;
  std::u16string GetNextText() override;
  bool IsNextEnabled() override { return !downloadNeeded_ || connected_; }
  bool OnWizardNext() override { return logic_.CheckRedistResults(); }
  void OnShown() override;
  bool OnInitDialog() override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;

 private:
  void RefreshConnection();

  instlogic::PageRedistLogic& logic_;
  bool downloadNeeded_ = false;
  bool connected_ = false;
};

}  // namespace installer::wizard
