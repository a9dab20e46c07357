#include "InstallerController.h"

#include "HalFileHelpers.h"
#include "PathHelpers.h"
#include "TargetVariables.h"

namespace instlogic {

int PageNavigator::GetNextPageId() const {
  static const int kInstall[] = {kPageStart, kPageDestination, kPageFeatures, kPageProgress, kPageFinish, 0};
  static const int kUninstall[] = {kPageStart, kPageProgress, kPageFinish, 0};
  const int* sequence = m_mode == kModeUninstall ? kUninstall : kInstall;
  for (int i = 0; sequence[i]; ++i) {
    if (sequence[i] == m_page) return sequence[i + 1];
  }
  return 0;
}

InstallerController::InstallerController(const InstallerOptions& options, Ref<HalAccess> halIn)
    : m_options(options),
      m_halIn(halIn),
      m_halOut(halIn),
      m_archive(halIn),
      m_target([this](const CQvsStringW& variable, CQvsStringW* folder) { return ExpandVariables(variable, folder); }) {}

bool InstallerController::LoadInstallerData(const CQvsStringW& archivePath, int* code) {
  const bool opened = archivePath.IsEmpty() ? m_archive.OpenDefault(code) : m_archive.Open(archivePath, code);
  if (!opened) return false;
  if (!m_archive.VerifyEntry(u"Data", code)) return false;
  std::vector<uint8_t> bytes;
  if (!m_archive.ReadEntryToBuffer(u"Data", &bytes) || !m_package.Load(bytes)) {
    *code = kArchiveDamaged;
    return false;
  }
  if (m_archive.FindEntry(u"InstallerInfo") >= 0) {
    bytes.clear();
    if (!m_archive.ReadEntryToBuffer(u"InstallerInfo", &bytes) || !m_configuration.Load(bytes)) {
      *code = kLoadBadConfiguration;
      return false;
    }
  }
  *code = 0;
  return true;
}

CQvsStringW InstallerController::GetProductDataFolder() const {
  CQvsStringW folder = m_halOut->GetInstallerPath();
  if (m_package.GetSettings().IsMergeProject()) folder = JoinPath(folder, u"merge projects");
  return JoinPath(folder, m_package.GetSettings().GetProgramUuid());
}

CQvsStringW InstallerController::GetInstalledLogPath() const { return JoinPath(GetProductDataFolder(), u"InstalledLog.xml"); }

bool InstallerController::ExpandVariables(const CQvsStringW& text, CQvsStringW* result) const {
  return ExpandVariablesForTarget(text, m_package, m_forAnyone, *m_halOut, m_targetFolder, result);
}

bool InstallerController::PrepareRun(int* code) {
  m_halOut = m_halIn;
  // The program uuid names the product data folder: it must be one plain name.
  if (!IsSafePathComponent(m_package.GetSettings().GetProgramUuid())) {
    *code = kPrepareNoTarget;
    return false;
  }
  std::vector<uint8_t> bytes;
  m_hasInstalledLog = ReadFileToBytes(*m_halOut, &bytes, GetInstalledLogPath()) && m_installedLog.Load(bytes);
  if (!m_hasInstalledLog) m_installedLog.Reset();
  // An installed product keeps its folder; otherwise the package's default folder.
  if (m_hasInstalledLog && !m_installedLog.GetTargetDir().IsEmpty()) {
    m_targetFolder = m_installedLog.GetTargetDir();
  } else {
    CQvsStringW folder;
    if (!ExpandVariablesForTarget(m_package.GetSettings().GetInstallFolderWindows(), m_package, m_forAnyone, *m_halOut,
                                  CQvsStringW(), &folder) ||
        folder.IsEmpty()) {
      *code = kPrepareNoTarget;
      return false;
    }
    m_targetFolder = folder;
  }
  DetermineWizardMode();
  *code = 0;
  return true;
}

void InstallerController::DetermineWizardMode() {
  if (m_options.uninstallMode) m_navigator.SetWizardMode(kModeUninstall);
  else m_navigator.SetWizardMode(m_hasInstalledLog ? kModeInstallOver : kModeInstall);
  m_navigator.GoToPage(kPageStart);
}

std::vector<Ref<Feature>> InstallerController::GetFeaturesToInstall() const {
  std::vector<Ref<Feature>> result;
  std::vector<Ref<Feature>> stack;
  if (const Ref<Feature> root = m_package.GetFeatureRoot()) stack.push_back(root);
  while (!stack.empty()) {
    const Ref<Feature> f = stack.back();
    stack.pop_back();
    for (int i = f->GetChildCount() - 1; i >= 0; --i) stack.push_back(f->GetChild(i));
    if (f->GetPreselection() == 0) continue;
    if (m_archive.FindEntry(f->GetName()) >= 0 || f->HasContent()) result.push_back(f);
  }
  return result;
}

}  // namespace instlogic
