// One installation or uninstallation on the target, on a worker thread of its own, reporting
// through InstallationEvents. A failed or aborted installation rolls the target back to the
// files it held before; nothing of a failed step is reported as success.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "RestartSession.h"
#include "InstallerController.h"
#include "RegistryModel.h"

namespace instlogic {

class InstallationEvents {
 public:
  virtual ~InstallationEvents() = default;
  // Phases: 0 install, 4 remove files, 5 uninstall.
  virtual void OnPhase(int phase, uint64_t totalBytes) = 0;
  // The current item and the bytes done so far (64-bit throughout).
  virtual void OnBytes(const CQvsStringW& item, uint64_t done) = 0;
  virtual void OnSucceeded() = 0;
  virtual void OnFailed() = 0;
};

enum InstallState : int { kStateCreated = 0, kStateRunning = 1, kStatePaused = 2, kStateAborted = 3, kStateFailed = 4, kStateFinished = 5 };

class InstallationProcess {
 public:
  explicit InstallationProcess(InstallerController& controller);
  ~InstallationProcess();
  void SetEvents(InstallationEvents* events) { m_events = events; }
  // Starts the worker thread.
  void Start();
  // Waits for the worker thread.
  void Join();
  void Abort();
  // A paused run stops at its next chunk of data, and at a failure before asking to resume.
  void Pause();
  void Resume();
  int GetState() const;
  uint64_t GetTotalSize() const { return m_totalSize; }
  // A redistributable asked for a restart.
  bool IsRebootRequired() const { return m_rebootRequired; }
  // The sequence itself, on the calling thread.
  void Run();

 private:
  bool Install();
  bool Uninstall();
  bool InstallFeature(const Ref<Feature>& feature, class TargetPlacement& placement, class InstalledFeatureRecorder& recorder);
  bool UninstallFeature(const Feature& installed);
  // Runs the removal of each earlier installation; false at the first that was not removed.
  bool RemovePreviousInstallations();
  // Deletes what the record `before` lists and `after` does not (files, then empty folders).
  void RemoveLeftovers(const Feature& before, const Feature& after);
  // Visits every key of the model with its path expanded for the target: a key before its
  // sub-keys, or after them with `childrenFirst`. False when any visit or expansion failed.
  using KeyVisitor = std::function<bool(HalKey root, const RegistryKeyNode& key, const CQvsStringW& path)>;
  bool WalkRegistry(const RegistryModel& model, bool childrenFirst, const KeyVisitor& visit);
  bool WriteRegistry(const RegistryModel& model);
  void RemoveRegistry(const RegistryModel& model);
  // The feature's environment variables and file associations, recorded in `record`.
  void WriteEnvironmentAndAssociations(const Feature& feature, Feature& record);
  // Undoes the recorded variables (those kept on upgrade only with `evenKept`).
  void RemoveEnvironment(const Feature& record, bool evenKept);
  // Writes the recorded variables again after a failed upgrade had taken them out.
  void RestoreEnvironment(const Feature& record);
  void RemoveAssociations(const Feature& record);
  // Removes the association files of extensions the new record of a feature no longer has.
  void RemoveDroppedAssociations(const Feature& before, const Feature& after);
  // Publishes the changed environment scopes and rebuilds the association databases.
  void PublishSystemChanges();
  // Registers (or unregisters) the recorded files flagged for self-registration.
  void RegisterLibraries(const Feature& record, bool doRegister);
  bool WriteInstalledLog();
  // After a failed pass over a feature: whether to write it again (the user asks to resume and
  // the target answers again).
  bool AskResumeAfterFailure();
  void WaitWhilePaused();
  // True when an executable of the installation folder stays in use (the user may retry).
  bool IsTargetInUse();
  // Closes the programs of the target folder that are running (started again at the end of the
  // run); true when none is left running.
  bool CloseProgramsInUse();
  // True when the path lies strictly below the installation folder.
  bool IsBelowTargetFolder(const CQvsStringW& path) const;
  // Removes the path's empty parent folders upwards, stopping below the installation folder.
  void RemoveEmptyParents(const CQvsStringW& path);
  // Runs the feature's scripts of that execution time (0 install, 1 uninstall).
  void RunFeatureScripts(const Feature& feature, int executionTime);
  // The package's redistributables; false when they failed or the run was aborted.
  bool InstallRedistributables();
  void Progress(const CQvsStringW& item, uint64_t bytes);
  void Fail();

  InstallerController& m_controller;
  Ref<HalAccess> m_halOut;
  RestartSession m_restart;  // programs closed for the run, started again at its end
  InstallationEvents* m_events = nullptr;
  class FileHook* m_fileHook = nullptr;  // the install's file hook while it places files
  mutable std::mutex m_lock;
  int m_state = kStateCreated;
  std::atomic<bool> m_aborted{false};
  std::condition_variable m_pauseChanged;
  std::thread m_worker;
  uint64_t m_totalSize = 0;
  uint64_t m_done = 0;
  uint64_t m_lastReport = 0;
  bool m_rebootRequired = false;
  int m_environmentScopes = 0;  // bit per scope whose variables changed
  bool m_associationsChanged = false;
};

}  // namespace instlogic
