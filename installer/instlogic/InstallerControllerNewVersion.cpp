// The controller's new-version download: the newer full installer the bulletin offers, saved to
// a path the user (or the update run) chose, and started once downloaded.
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "InstallerRelaunch.h"
#include "PathHelpers.h"
#include "UpdatePatcher.h"
#include "WorkingFolder.h"

namespace instlogic {

bool InstallerController::PrepareNewVersionDownload(const CQvsStringW& localPath) {
  AvailableUpdate update;
  if (!FindAvailableUpdate(&update)) return false;
  const FullInstallerRecord& record = update.entry->GetRevision(update.revision);
  m_navigator.SetWizardMode(kModeNewVersionDownload);
  m_newVersionAddress = record.url;
  m_newVersionSize = record.size;
  m_newVersionDigest = record.digest;
  m_newVersionPath = localPath;
  m_newInstallerStartFailed = false;
  m_newInstallerStarted = false;
  return true;
}

bool InstallerController::GetNewVersionDownload(CQvsStringW* address, uint64_t* size, CQvsStringW* localPath,
                                                CQvsStringW* digest) const {
  *address = m_newVersionAddress;
  *size = m_newVersionSize;
  *localPath = m_newVersionPath;
  if (digest) *digest = m_newVersionDigest;
  return !m_newVersionPath.IsEmpty();
}

bool InstallerController::GetAvailableUpdateFile(CQvsStringW* fileName, uint64_t* size) {
  AvailableUpdate update;
  if (!FindAvailableUpdate(&update)) return false;
  const FullInstallerRecord& record = update.entry->GetRevision(update.revision);
  CQvsStringW leaf = instpath::GetFileName(record.url);
  const int query = leaf.Find(u'?');
  if (query >= 0) leaf = leaf.Left(query);
  *fileName = leaf;
  *size = record.size;
  return true;
}

bool InstallerController::LaunchDownloadedInstaller() {
  m_newInstallerStartFailed = true;
  if (m_newVersionPath.IsEmpty()) {
    WriteInstallLogBanner(u"No new installer was downloaded");
    return false;
  }
  std::vector<std::u16string> arguments = {u"dont_check_unique_instance"};
  // There is no wizard to take over a silent run: the new installer runs silently too.
  if (m_options.silentMode) arguments.push_back(u"silent_mode");
  // Checked right before the start; a record without a digest is never started.
  platform::process::Process child;
  if (!StartCheckedProgram(m_newVersionPath, m_newVersionDigest, arguments, true,
                           u"The new installer does not match its digest; it is not started", u"new installer", &child))
    return false;
  m_newInstallerStartFailed = false;
  m_newInstallerStarted = true;
  // This run succeeds only when the new installer did its work: its end is awaited, and the
  // new installer may make its working folder meanwhile.
  if (m_workingFolderHolder) m_workingFolderHolder->ReleaseMutex();
  uint32_t code = 1;
  if (child.Wait(platform::process::kInfinite) != platform::process::WaitResult::kSignalled || !child.GetExitCode(&code)) code = 1;
  if (code == 0) return true;
  CQvsStringW line;
  line.Format(u"The new installer ended with the exit code %u", static_cast<unsigned>(code));
  WriteInstallLogBanner(line);
  return false;
}

bool NeedsDeviceLauncherNotice(const DeviceLauncherFacts& facts) {
  if (!facts.controllerInstaller || facts.targetPlatform != 2 || facts.deviceType != 17) return false;
  const bool handedOver = facts.wizardMode == kModeNewVersionDownload && facts.currentPage == kPageFinish &&
                          (facts.installResult == 0 || facts.installResult == 2) && facts.newInstallerStarted;
  return !handedOver;
}

bool InstallerController::ShouldNotifyDeviceLauncher() const {
  DeviceLauncherFacts facts;
  facts.controllerInstaller = IsControllerInstaller();
  facts.targetPlatform = m_targetPlatform;
  m_halOut->GetDeviceType(&facts.deviceType, false);
  facts.wizardMode = m_navigator.GetWizardMode();
  facts.currentPage = m_navigator.GetCurrentPageId();
  facts.installResult = m_installResult;
  facts.newInstallerStarted = m_newInstallerStarted;
  return NeedsDeviceLauncherNotice(facts);
}

}  // namespace instlogic
