// The licence page: the agreement in the run's language (from the archive, a file or a
// download), the accept box that enables Next, and printing.
#pragma once

#include "PageLicenseLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageLicense : public CWizardPage, private instlogic::LicensePageSink {
 public:
  CPageLicense(instlogic::PageLicenseLogic& logic, CInstallerWizardDlg& wizard);
  ~CPageLicense() override;

  std::u16string GetTitleText() override;
  bool IsNextEnabled() override;
  bool OnWizardBack() override;
  bool OnExitConfirmed() override;
  void OnShown() override;
  void SetLogicAttached(bool attached) override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;
  bool OnMessage(platform::ui::Message& msg) override;

 private:
  void EulaDownloadProgress(uint64_t) override {}
  void EulaDownloadEnded(int code) override;
  void Print();

  instlogic::PageLicenseLogic& logic_;
};

}  // namespace installer::wizard
