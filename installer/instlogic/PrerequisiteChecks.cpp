/*
 * Checks the installer's archive entry by entry and decides about searching for and fetching
 * updates. ArchiveValidator::Run does the reading while other threads may pause, resume or stop
 * it; m_lock guards the state and the stop flag, and m_changed wakes a paused run. A completed run
 * is remembered for the whole process, so validators built later start as passed. The two decision
 * functions keep no state and work from their arguments.
 */
#include "PrerequisiteChecks.h"

#include <atomic>

#include "InstallLogLines.h"
#include "qvs_fs_path.h"

namespace instlogic {

namespace {

// Set once an archive passed in this process; later runs of the checks skip the reading.
std::atomic<bool> g_archiveVerified{false};

}  // namespace

ArchiveValidator::ArchiveValidator(ResourceArchive& archive) : m_archive(archive) {
  if (g_archiveVerified.load()) m_state = kValidationPassedEarlier;
}

int ArchiveValidator::GetState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state;
}

bool ArchiveValidator::Run(const std::function<void(int)>& progress) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == kValidationPassedEarlier || m_state == kValidationPassed) return true;
    m_state = kValidationRunning;
  }
  uint64_t total = 0;
  // Sizes are summed first so that progress reflects bytes, not entries: 30 of 40 bytes done
  // reports 75. An archive whose sizes sum to 0 reports nothing, which avoids a division by zero.
  for (int i = 0; i < m_archive.GetEntryCount(); ++i) total += m_archive.GetEntry(i).storedSize;
  uint64_t done = 0;
  for (int i = 0; i < m_archive.GetEntryCount(); ++i) {
    {
      std::unique_lock<std::mutex> lock(m_lock);
      // Pausing and stopping take effect between entries; one being verified is finished first.
      // The lock is released before the verification and the progress call, so neither blocks the
      // control methods.
      m_changed.wait(lock, [this] { return m_state != kValidationPaused || m_stop; });
      if (m_stop) return false;
    }
    const ArchiveDirectoryRecord& entry = m_archive.GetEntry(i);
    int code = 0;
    if (!m_archive.VerifyEntry(entry.name, &code)) {
      WriteInstallLogBanner(u"The installer data is damaged: " + entry.name);
      std::lock_guard<std::mutex> guard(m_lock);
      m_state = kValidationFailed;
      return false;
    }
    done += entry.storedSize;
    if (progress && total > 0) progress(static_cast<int>(done * 100 / total));
  }
  g_archiveVerified = true;
  std::lock_guard<std::mutex> guard(m_lock);
  m_state = kValidationPassed;
  return true;
}

// Applies to this validator alone; unlike a completed Run, it does not set the process-wide flag.
void ArchiveValidator::MarkPassed() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_state != kValidationPassedEarlier) m_state = kValidationPassed;
}

// A stop request stays set until this call, and a Run started before it would end at its first
// entry. A passed state is kept.
void ArchiveValidator::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stop = false;
  if (m_state != kValidationPassed && m_state != kValidationPassedEarlier) m_state = kValidationIdle;
}

void ArchiveValidator::Pause() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_state == kValidationRunning) m_state = kValidationPaused;
  m_changed.notify_all();
}

void ArchiveValidator::Resume() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_state == kValidationPaused) m_state = kValidationRunning;
  m_changed.notify_all();
}

// The notification also wakes a paused run, which then returns false.
void ArchiveValidator::Stop() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_stop = true;
  m_changed.notify_all();
}

// In configuration mode 1 a recorded search is not repeated.
bool ShouldSearchForUpdates(const InstallerOptions& options, const CQvsStringW& liveUpdateUrl, bool searchRecorded) {
  if (!options.searchUpdates || liveUpdateUrl.IsEmpty()) return false;
  return !(options.configMode == 1 && searchRecorded);
}

// True means that a newer installer was found, not that it should be installed; that answer is in
// decision->install. On false the decision holds its defaults.
bool DecideInstallerUpdate(const UpdateBulletin& bulletin, int hostPlatform, const InstallerOptions& options,
                           const InstallerUpdateRun& run, InstallerUpdateDecision* decision) {
  *decision = InstallerUpdateDecision();
  if (options.checkForUpdates || options.uninstallMode || options.emptyInstaller) return false;
  if (run.ownBuild == 0 || (run.dailyBuild && !options.checkInstallerAlsoDaily)) return false;
  const EmptyInstallerRecord* record = bulletin.FindEntryById(hostPlatform);
  if (!record || record->revision <= run.ownBuild) return false;
  decision->record = record;
  decision->reportFound = (record->updateMask & kInstallerUpdateNotReported) == 0;
  int situation = 0;
  // One situation is tested, the first that fits. A web installer running a feature update is
  // judged by the features bit, even if the mask also has the web installer bit.
  if (run.updateMode == kUpdateNewVersion) situation = kInstallerUpdateNewVersionRun;
  else if (run.updateMode == kUpdateFeatures) situation = kInstallerUpdateFeaturesRun;
  else if (run.webInstaller) situation = kInstallerUpdateWebInstaller;
  else situation = run.productInstalled ? kInstallerUpdateProductInstalled : kInstallerUpdateFirstInstall;
  decision->install = (record->updateMask & situation) != 0;
  decision->askFirst = (record->updateMask & kInstallerUpdateAskFirst) != 0;
  decision->keepOriginal = (record->updateMask & kInstallerUpdateKeepOriginal) != 0;
  CQvsStringW name;
  // A title of "setup" with revision 120 gives "setup_120.exe", so different revisions get
  // different local names.
  name.Format(u"%s_%d.exe", qvs_fs::GetFileTitle(record->url).c_str(), record->revision);
  decision->localName = name;
  return true;
}

}  // namespace instlogic
