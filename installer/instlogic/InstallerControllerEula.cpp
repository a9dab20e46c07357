// The licence the package offers for the run's language and the one the user accepted.
#include "InstallerController.h"

namespace instlogic {

Ref<Feature> InstallerController::FindEula() const {
  const Ref<Feature> item = m_package.FindItemByPath(u"extradata/eula");
  return item ? item->FindChildByLocale(m_languageId) : nullptr;
}

bool InstallerController::EulaMatchesInstalled() const {
  return m_hasInstalledLog && EulasEqual(m_installedLog.GetEula(), FindEula());
}

void InstallerController::KeepInstalledEula() {
  if (EulaMatchesInstalled()) m_eula = FindEula();
}

bool EulasEqual(const Ref<Feature>& a, const Ref<Feature>& b) {
  return a && b && a->GetName().CompareNoCase(b->GetName().c_str()) == 0 && a->GetLocaleId() == b->GetLocaleId() &&
         a->GetDigest() == b->GetDigest();
}

}  // namespace instlogic
