// The destination folder page: the user types or browses for the installation folder and sees
// the free space of its file system.
#pragma once

#include "PageDestinationFolderLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageDestinationFolder : public CWizardPage {
 public:
  CPageDestinationFolder(instlogic::PageDestinationFolderLogic& logic, CInstallerWizardDlg& wizard);

  std::u16string GetTitleText() override;
  std::u16string GetNextText() override;
  bool IsNextEnabled() override;
  bool OnWizardNext() override { return logic_.ValidateDestinationSpace(); }
  bool OnBackKey() override;
  void OnShown() override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;

 private:
  void ShowFreeSpace();
  void PutFolder(const std::u16string& folder);

  instlogic::PageDestinationFolderLogic& logic_;
};

}  // namespace installer::wizard
