// The checks before anything is chosen: the installer archive verified entry by entry (once per
// process), whether the run looks for updates at all, and whether the update server offers a
// newer build of the installer itself that this run should install first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "InstallerOptions.h"
#include "ResourceArchive.h"
#include "UpdateBulletin.h"

namespace instlogic {

enum ValidationState : int {
  kValidationIdle = 0,
  kValidationRunning = 1,
  kValidationPaused = 2,
  kValidationPassed = 3,
  kValidationFailed = 4,
  kValidationPassedEarlier = 5,  // verified by an earlier run of the checks in this process
};

// Verifies every entry's checksum in directory order, reporting whole percents of the stored
// bytes. Pause, Resume and Stop may be called from another thread while Run runs.
class ArchiveValidator {
 public:
  explicit ArchiveValidator(ResourceArchive& archive);
  int GetState() const;
  // Passed (3, or 5 without reading anything when the process verified the archive before) or
  // failed (4). Stopped early, it answers false and the state stays 1 or 2.
  bool Run(const std::function<void(int percent)>& progress);
  // Counts as passed without reading (runs that do not install from this archive).
  void MarkPassed();
  // Back to idle after a stop or a failure, so that Run starts over.
  void Reset();
  void Pause();
  void Resume();
  void Stop();

 private:
  ResourceArchive& m_archive;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  int m_state = kValidationIdle;
  bool m_stop = false;
};

// The option `no_update` was not given, the package names an update address, and a run from a
// configuration file has not recorded that the search was done already.
bool ShouldSearchForUpdates(const InstallerOptions& options, const CQvsStringW& liveUpdateUrl, bool searchRecorded);

// Bits of a bootstrap installer's update mask.
enum InstallerUpdateMask : int {
  kInstallerUpdateFirstInstall = 0x01,
  kInstallerUpdateFeaturesRun = 0x02,
  kInstallerUpdateNewVersionRun = 0x04,
  kInstallerUpdateProductInstalled = 0x08,
  kInstallerUpdateWebInstaller = 0x20,
  kInstallerUpdateNotReported = 0x40,
  kInstallerUpdateAskFirst = 0x80,
  kInstallerUpdateKeepOriginal = 0x100,
};

struct InstallerUpdateRun {
  int ownBuild = 0;            // 0: nothing is checked
  bool dailyBuild = false;     // a daily build checks only with `check_installer_also_daily`
  int updateMode = kUpdateNone;
  bool webInstaller = false;
  bool productInstalled = false;  // the installed-product log lists features
};

struct InstallerUpdateDecision {
  const EmptyInstallerRecord* record = nullptr;  // the newer build, when there is one
  bool reportFound = false;   // remembered as found (digest and timestamp of the record)
  bool install = false;       // this run's situation is in the record's mask
  bool askFirst = false;
  bool keepOriginal = false;  // `dont_remove_orig_installer` for the new installer
  CQvsStringW localName;      // "<file title of the address>_<build>.exe"
};

// The bootstrap installer the bulletin offers for `hostPlatform`, when its build is newer than
// the running one, and what this run does with it. False when there is none to consider.
bool DecideInstallerUpdate(const UpdateBulletin& bulletin, int hostPlatform, const InstallerOptions& options,
                           const InstallerUpdateRun& run, InstallerUpdateDecision* decision);

}  // namespace instlogic
