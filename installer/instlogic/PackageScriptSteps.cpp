#include "PackageScriptSteps.h"

#include "InstallLogLines.h"

namespace instlogic {

PackageScriptSteps::PackageScriptSteps(InstallerController& controller)
    : m_controller(controller), m_actions(controller), m_redists(controller) {
  if (!m_redists.LoadCatalog()) WriteInstallLogBanner(u"The redistributables of the package cannot be read");
  m_controller.SetScriptSteps(this);
}

PackageScriptSteps::~PackageScriptSteps() {
  if (m_controller.GetScriptSteps() == this) m_controller.SetScriptSteps(nullptr);
}

int PackageScriptSteps::InstallRedistributables() {
  if (m_redists.CollectRequiredRedists() == 0) return 0;
  m_redists.RunChecks();
  CQvsStringW failed;
  if (!m_redists.CheckResults(&failed)) {
    WriteInstallLogBanner(u"The check of the redistributable " + failed + u" failed");
    return 2;
  }
  return m_redists.InstallAll();
}

}  // namespace instlogic
