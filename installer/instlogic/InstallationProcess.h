// One installation or uninstallation on the target, on a worker thread of its own, reporting
// through InstallationEvents. Features that come over HTTP are downloaded while the others are
// placed, and each downloaded feature is installed as soon as its file is complete, while the
// next one is still coming. A failed or aborted installation (a failed download included) rolls
// the target back to the files it held before; nothing of a failed step is reported as success.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DownloadSession.h"
#include "HttpDownloader.h"
#include "InstallJournal.h"
#include "InstallProgressSink.h"
#include "RestartSession.h"
#include "InstallerController.h"
#include "RegistryModel.h"

namespace instlogic {

class InstallationEvents {
 public:
  virtual ~InstallationEvents() = default;
  // The phase begins (ProgressPhase: 0 install, 2 new installer download, 4 remove files,
  // 5 uninstall), with the bytes it handles.
  virtual void OnPhase(int phase, uint64_t totalBytes) = 0;
  // The current item and the bytes done so far (64-bit throughout).
  virtual void OnBytes(const CQvsStringW& item, uint64_t done) = 0;
  virtual void OnSucceeded() = 0;
  virtual void OnFailed() = 0;
  // Bytes of the feature `item` downloaded so far. Called on the downloader's thread.
  virtual void OnDownloadProgress(const CQvsStringW& item, uint64_t bytes) {
    (void)item;
    (void)bytes;
  }
  // The download session starts its transfers, of `totalBytes` in all.
  virtual void OnDownloadBegin(uint64_t totalBytes) { (void)totalBytes; }
  // The downloads ended: 0 when all completed.
  virtual void OnDownloadFinished(int error) { (void)error; }
  // A download failed (`status` is the downloader's result): fetch it again? No fails the run.
  virtual bool AskRetryDownload(const CQvsStringW& name, int status) {
    (void)name;
    (void)status;
    return false;
  }
  // On while the run has nothing to do but wait for a download to complete, off again when one
  // arrived (or the wait ended).
  virtual void OnWaiting(bool waiting) { (void)waiting; }
  // The estimated time left, rounded for display; -1 while unknown. Called with the estimator's
  // lock held, on the worker's or the downloader's thread.
  virtual void OnRemainingTime(int64_t seconds) { (void)seconds; }
  // A step that counts items (the wipe of the installation folders): their number, then each
  // item with the running count.
  virtual void OnItemCount(uint64_t count) { (void)count; }
  virtual void OnProgress(const CQvsStringW& item, uint64_t count) {
    (void)item;
    (void)count;
  }
  // Registering (or unregistering) a self-registering file failed; the run goes on.
  virtual void ReportRegistrationError(const CQvsStringW& file, bool registering) {
    (void)file;
    (void)registering;
  }
};

enum InstallState : int { kStateCreated = 0, kStateRunning = 1, kStatePaused = 2, kStateAborted = 3, kStateFailed = 4, kStateFinished = 5 };

class InstallationProcess : private DownloadProgressSink {
 public:
  explicit InstallationProcess(InstallerController& controller);
  ~InstallationProcess() override;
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
  // The `formobile uninstall_mode` run: removes what this computer keeps for a controller
  // installation (the "-forMobile" folder) and its uninstall entry. True when the folder is gone.
  bool UninstallForMobile();
  // Features the run downloads (their payload comes over HTTP).
  bool HasPendingDownloads() const { return !m_toDownload.empty(); }
  // Runs the install (or uninstall) script of the language template bound to the feature (or
  // to its parent feature): its global function "exec". True when there is none to run (also
  // for a template that generates "lng.ini"), false when the script failed.
  bool RunLanguageScript(const Feature& feature, bool install);

 private:
  struct FinishedDownload {
    Ref<Feature> feature;
    CQvsStringW path;
  };
  // The download session's reports, on the downloader's thread.
  void OnTotalSize(uint64_t bytes) override {
    if (m_events) m_events->OnDownloadBegin(bytes);
  }
  void OnTransferStarted(const Ref<Feature>& feature) override;
  void OnItemProgress(const CQvsStringW& name, uint64_t bytes) override;
  void OnRate(uint64_t bytesPerSecond, uint64_t remainingBytes) override { m_estimator.DownloadProgress(bytesPerSecond, remainingBytes); }
  void OnTransferFailed(const CQvsStringW& name, int result) override;
  void OnFeatureReady(const Ref<Feature>& feature, const CQvsStringW& path) override;
  void OnAllDone(bool succeeded) override;
  // Asks through the events; no without events.
  bool AskRetry(const CQvsStringW& name, int result) override;
  void SetWaiting(bool waiting) {
    if (m_events) m_events->OnWaiting(waiting);
  }
  // Installs each feature whose download completes, until all are in or one fails; false when a
  // download or an installation failed or the run was aborted.
  bool ProcessDownloads(const std::function<bool(const Ref<Feature>&, const CQvsStringW&)>& install);
  // Ends every transfer still running and waits until the session has let go of them.
  void StopDownloads();
  // Everything an installation or uninstallation changes on the target is recorded in the run's
  // journal first (see InstallJournal.h): the journal begins, and the controller's target becomes
  // the journaled view of it, until EndJournal.
  bool BeginJournal(const char16_t* kind);
  void EndJournal();
  bool Install();
  // The steps of an installation inside its journal, up to the commit; false when the run must be
  // rolled back.
  bool InstallJournaled(const FeatureChanges& changes);
  bool Uninstall();
  // An uninstallation without a readable installed-product log: what an earlier run left of the
  // product is removed (or, with a damaged log, what can still be trusted), and the user is told
  // what could not be.
  bool UninstallWithoutLog();
  // Records what the uninstallation removes after its commit: the previous settings, the product
  // data (the kept installer copy among it) and the empty installation folder.
  bool ScheduleProductRemoval(class ProductRegistration& registration);
  // Wizard mode 8: the one transfer of the prepared new installer, and its download.
  void PrepareNewVersionTransfer();
  bool DownloadNewVersion();
  // Writes the feature's files beside their destinations, from the archive, the feature's finished
  // download in the selection, or `downloaded` when set; `payload` receives the payload's records
  // (registry, scripts).
  bool InstallFeature(const Ref<Feature>& feature, class StagedPlacement& placement, class InstalledFeatureRecorder& recorder,
                      Ref<Feature>* payload, const CQvsStringW* downloaded = nullptr);
  // What an installed feature placed outside its files goes: its uninstall scripts run, its
  // libraries are unregistered, its registry, shortcuts, environment variables and file
  // associations are removed.
  void RemoveFeatureEntries(const Feature& installed);
  // Moves aside (deleted at the commit) each file of the records that lies below the installation
  // folder and that no feature in `keep` records; a shared file others still count stays. Their
  // folders go after the commit when empty. The files that could not be removed go to `left`.
  void RemoveFeatureFiles(const std::vector<Ref<Feature>>& records, const InstalledLog& keep, class FileHook& hook,
                          std::vector<CQvsStringW>* left);
  // Runs the removal of each earlier installation; false at the first that was not removed.
  bool RemovePreviousInstallations();
  // Visits every key of the model with its path expanded for the target: a key before its
  // sub-keys, or after them with `childrenFirst`. False when any visit or expansion failed.
  using KeyVisitor = std::function<bool(HalKey root, const RegistryKeyNode& key, const CQvsStringW& path)>;
  bool WalkRegistry(const RegistryModel& model, bool childrenFirst, const KeyVisitor& visit);
  bool WriteRegistry(const RegistryModel& model);
  void RemoveRegistry(const RegistryModel& model);
  // The feature's environment variables and file associations, recorded in `record`.
  void WriteEnvironmentAndAssociations(const Feature& feature, Feature& record);
  // Undoes the recorded variables that the uninstallation takes away.
  void RemoveEnvironment(const Feature& record);
  void RemoveAssociations(const Feature& record);
  // Publishes both environment scopes from the registry (the shell files then say what it holds,
  // whatever this run or an earlier one changed) and rebuilds the association databases.
  void PublishSystemChanges();
  // Registers (or unregisters) the recorded files flagged for self-registration; a failure is
  // reported through the events and does not stop the run.
  void RegisterLibraries(const Feature& record, bool doRegister);
  void RegisterLibrary(const CQvsStringW& path, bool doRegister);
  // Empties the installation folder and the package's extra wipe folders below it, keeping the
  // package's wipe exceptions (when the run wipes; see InstallerController::WillWipeOldInstallation).
  bool WipeOldInstallation();
  // The placer's language-pack setting for a feature whose language template writes "lng.ini".
  void PrepareLanguagePack(const Feature& feature, class FilePlacer& placer) const;
  // Writes the installed-product log beside its place and puts it there (recorded in the journal).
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
  // Runs the feature's scripts of that execution time (0 install, 1 uninstall).
  void RunFeatureScripts(const Feature& feature, int executionTime);
  // The package's redistributables; false when they failed or the run was aborted.
  bool InstallRedistributables();
  void Progress(const CQvsStringW& item, uint64_t bytes);
  void Fail();

  InstallerController& m_controller;
  Ref<HalAccess> m_halOut;
  // While a journal is kept: the journal, and the target without it.
  std::unique_ptr<InstallJournal> m_journal;
  Ref<HalAccess> m_plainHalOut;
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
  bool m_keepPackages = true;  // finished downloads stay in the cache (the target has room for them)
  bool m_associationsChanged = false;

  // Downloads: made only when the run has features to download. The session goes before the
  // downloader it uses.
  std::vector<Ref<Feature>> m_fromArchive;
  std::vector<Ref<Feature>> m_toDownload;
  std::unique_ptr<HttpDownloader> m_downloader;
  std::unique_ptr<DownloadSession> m_session;
  // Learns how long features take and reports the time left (OnRemainingTime).
  RemainingTimeEstimator m_estimator;
  std::condition_variable m_downloadsChanged;  // with m_lock: the queue and the flags below
  std::deque<FinishedDownload> m_finishedDownloads;
  size_t m_processedDownloads = 0;
  bool m_downloadFailed = false;
  bool m_allDownloadsHandled = false;
  CQvsStringW m_lastDownloadItem;  // downloader's thread only
};

}  // namespace instlogic
