// The finish page: the outcome of the run, the offer to launch the installed program and to run
// the package's post-exit action; Finish lets the page logic do its closing work.
#pragma once

#include "PageFinishLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageFinish : public CWizardPage, private instlogic::FinishPageSink {
 public:
  CPageFinish(instlogic::PageFinishLogic& logic, CInstallerWizardDlg& wizard);
  ~CPageFinish() override;

  std::u16string GetTitleText() override;
  std::u16string GetNextText() override;
  bool IsBackEnabled() override { return false; }
  bool IsBackVisible() override { return false; }
  void OnShown() override;
  bool OnWizardNext() override;
  bool OnCancelRequest() override;
  void SetLogicAttached(bool attached) override;
  bool OnMessage(platform::ui::Message& msg) override;

  // The title for a wizard mode and an install result (0 or 2 success, 1 failure, 3 cancelled).
  static std::u16string TitleFor(int mode, int result);

 private:
  void DisableFinishControls() override;
  void RunFinishAction(bool succeeded) override { PostToPage(0x7cb, succeeded ? 1 : 0); }
  std::u16string OutcomeText(int mode, int result);

  instlogic::PageFinishLogic& logic_;
  CQvsStringW postExitCommand_;
};

}  // namespace installer::wizard
