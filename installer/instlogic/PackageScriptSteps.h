// The script steps of a run as the installer carries them out: the custom-action runner and the
// redistributable installer over one controller.
#pragma once

#include "CustomActionRunner.h"
#include "InstallerScriptSteps.h"
#include "RedistributableInstaller.h"

namespace instlogic {

class PackageScriptSteps : public InstallerScriptSteps {
 public:
  // Registers itself with the controller and reads the redistributable catalogue.
  explicit PackageScriptSteps(InstallerController& controller);
  ~PackageScriptSteps() override;

  bool RunCustomActions(const CQvsStringW& trigger) override { return m_actions.RunTrigger(trigger); }
  bool RunFeatureScriptAction(const CQvsStringW& actionName) override {
    return m_actions.RunFeatureScriptAction(actionName);
  }
  bool RunChosenCustomActions(const CQvsStringW& trigger, const std::set<std::u16string>& chosen) override {
    return m_actions.RunTrigger(trigger, &chosen);
  }
  std::vector<MissingRedist> CollectMissingRedists() override;
  bool CheckRedistResults(CQvsStringW* failed) override { return m_redists.CheckResults(failed); }
  // Checks which redistributables the run needs and installs the missing ones.
  int InstallRedistributables() override;
  void RefreshOnlineData() override { m_redists.RefreshOnlineData(); }
  void BringActionWindowToFront() override { m_actions.BringActionWindowToFront(); }
  bool RunScriptFunction(const CQvsStringW& text, const char16_t* function) override;

  CustomActionRunner& GetActions() { return m_actions; }
  RedistributableInstaller& GetRedistributables() { return m_redists; }

 private:
  InstallerController& m_controller;
  CustomActionRunner m_actions;
  RedistributableInstaller m_redists;
};

}  // namespace instlogic
