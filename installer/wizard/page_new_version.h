// The new-version page: a newer program version exists; the user reads its release notes and,
// when its download is offered, downloads its installer or keeps the current version.
#pragma once

#include "PageNewVersionLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageNewVersion : public CWizardPage {
 public:
  CPageNewVersion(instlogic::PageNewVersionLogic& logic, CInstallerWizardDlg& wizard);

  std::u16string GetTitleText() override;
  void OnShown() override;
  // Keeping the current version (or nothing offered to download) goes on; a download first asks
  // for the folder that receives the new installer.
  bool OnWizardNext() override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;

 private:
  instlogic::PageNewVersionLogic& logic_;
};

}  // namespace installer::wizard
