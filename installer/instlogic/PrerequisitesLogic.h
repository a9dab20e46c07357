// The start page's logic: before anything is chosen it verifies the installer archive, finds the
// target and checks its platform, system version and requirements, tests the connection to the
// update server, downloads the update bulletin and updates the installer itself when a newer
// build is published; on Next it settles the target, the rights, the existing installation and
// the wizard mode. Runs without a wizard drive the same checks through a PrerequisitesWaiter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CallbackGate.h"
#include "HttpDownloader.h"
#include "InstallerController.h"
#include "LanguageDownloadList.h"
#include "LanguageManager.h"
#include "PageLogic.h"
#include "PrerequisiteChecks.h"
#include "TargetChecks.h"
#include "process.h"

namespace instlogic {

// What the start page (or a waiter) hears of the checks. Every call may come from the check
// thread or the downloader's thread.
class PrerequisitesObserver {
 public:
  virtual ~PrerequisitesObserver() = default;
  virtual void BeginChecks() {}
  virtual void ChecksEnded() {}
  virtual void IntegrityCheckDone(bool) {}
  virtual void IntegrityProgress(int) {}
  virtual void PlatformCheckStarted() {}
  virtual void PlatformChecked(int, const CQvsStringW&, int) {}
  virtual void InternetCheckStarted() {}
  virtual void InternetChecked(bool) {}
  virtual void BeginDownloadProgress(uint64_t) {}
  virtual void AddDownloadProgress(uint64_t) {}
  virtual void UpdateSearchEnded(int) {}
  // False: a newer installer is to be downloaded (StartSingleDownload); true: translations are
  // to be downloaded (StartListDownloads).
  virtual void SetInstallerUpdatePhase(bool) {}
  virtual void CancelWizard() {}
  virtual void CheckRightsOrRelaunch() {}
  // Whether someone watches the steps: the checks then pause briefly before the connection test
  // and before the bulletin download, so that each step can be seen. Runs without a window
  // answer false and never wait.
  virtual bool ShowsSteps() const { return true; }
};

class PagePrerequisitesLogic : public PageLogic {
 public:
  PagePrerequisitesLogic(InstallerController& controller, HttpDownloader& downloader);
  ~PagePrerequisitesLogic() override;
  // Calls the observer (if any) under the observer lock.
  void Notify(const std::function<void(PrerequisitesObserver&)>& call);

  // --- Page logic ---
  bool CanGoNext() override;
  bool CanGoBack() override { return false; }
  void OnLeave() override;
  // The checks without a wizard: verification, target, update search; then the wizard mode.
  bool RunUnattended() override;

  // --- Queries of the start page ---
  void SetObserver(PrerequisitesObserver* observer);
  bool NeedsUserInput() const { return m_controller.GetOptions().configMode != 1; }
  bool WasCanceled() const { return m_canceled; }
  int GetValidationState() const { return m_validator.GetState(); }
  // Whether the checks search for updates (the package has an update address and the run asks
  // for the search).
  bool ShouldSearchForUpdates() const { return ShouldSearch(); }
  bool IsNewVersionUpdate() const { return m_controller.GetOptions().updateMode == kUpdateNewVersion; }
  bool AreChecksFinished() const { return m_checksFinished; }
  bool CanProceed() const { return ValidationPassed() && m_checksFinished; }
  bool IsLocalTargetValid() const { return m_localTargetValid; }
  bool IsTargetSettled() const { return m_targetSettled; }
  // The run's language, else the one the run had when the page was entered.
  uint16_t GetSelectedLanguage() const {
    const uint16_t id = m_controller.GetLanguageId();
    return id != 0 ? id : m_initialLanguage;
  }
  // Whether the checks found a newer installer build, and its timestamp.
  bool GetFoundInstallerUpdate(int64_t* timestamp) const;
  // The outcome of the last target detection.
  const TargetCheck& GetTargetCheck() const { return m_target; }
  // A newer installer was started and takes the run over.
  bool HandedOver() const { return m_handedOver; }
  // The process of that newer installer (null before it was started): the run that started it
  // ends with its result.
  std::shared_ptr<platform::process::Process> GetNewerBuild() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_newerBuild;
  }
  // The pause before a step that an observer watches (400 ms).
  void SetStepPause(std::chrono::milliseconds pause) { m_stepPause = pause; }

  // --- Check control ---
  // Verifies the archive on the check thread, or reports it verified at once.
  void StartChecks();
  void RestartChecks();
  void PauseValidation() { m_validator.Pause(); }
  void ResumeValidation() { m_validator.Resume(); }
  void StopChecks();
  // Detects the target and goes on with the checks (called once verification passed).
  void OnDeviceDetected();
  // Cancels pending downloads, asking first unless `dontAsk`; false when the user says no.
  bool CancelChecks(bool dontAsk);
  void StartBulletinDownload();
  void StartSingleDownload();
  // Starts the translation downloads the language scan queued.
  void StartListDownloads();
  // Loads the translation of the selected language (after the translation downloads).
  bool ActivateSelectedLanguage();
  // The run's language manager; null until the checks made it.
  LanguageManager* GetLanguageManager() const { return m_languages.get(); }
  // Probes the update server; with a connection starts the bulletin download (or, with a bulletin
  // already held, ends the search). The connection flag.
  bool CheckInternetConnection();
  // Next: settles the target, rights and online features, then the wizard mode. False refuses.
  bool CommitChecks();
  // What an installed product means for this run; `stop` ends it, `removed` says earlier
  // installations were removed now.
  void CheckExistingInstallation(bool* stop, bool* removed);
  // Earlier installations for all users need an administrator.
  bool CheckForAnyoneNeedsAdmin();

 private:
  struct Transfer;
  // Hears one download (the bulletin or the newer installer) for the logic.
  class Relay : public DownloadListener {
   public:
    Relay(PagePrerequisitesLogic& logic, Transfer& owned) : owner(logic), transfer(owned) {}
    void OnSizeKnown(DownloadRequest&, uint64_t size) override;
    void OnStarted(DownloadRequest&) override {}
    void OnRestart(DownloadRequest&) override;
    bool OnData(DownloadRequest&, const uint8_t* bytes, size_t count) override;
    void OnFinished(DownloadRequest&, int result, bool*) override;
    PagePrerequisitesLogic& owner;
    Transfer& transfer;
  };
  // Hears the translation downloads as one download.
  class LanguageRelay : public DownloadListener {
   public:
    explicit LanguageRelay(PagePrerequisitesLogic& logic) : owner(logic) {}
    void OnSizeKnown(DownloadRequest&, uint64_t units) override;
    void OnStarted(DownloadRequest&) override {}
    void OnRestart(DownloadRequest&) override {}
    bool OnData(DownloadRequest&, const uint8_t*, size_t units) override;
    void OnFinished(DownloadRequest&, int result, bool*) override;
    PagePrerequisitesLogic& owner;
  };
  struct Transfer {
    explicit Transfer(PagePrerequisitesLogic& logic) : relay(logic, *this) {}
    Relay relay;
    bool pending = false;  // under m_lock, like the rest
    std::shared_ptr<DownloadRequest> request;
    std::vector<uint8_t> bytes;
  };

  bool ValidationPassed() const;
  void Enqueue(Transfer& transfer, const CQvsStringW& url, const CQvsStringW& digest);
  void CancelTransfer(Transfer& transfer);
  // Ends the transfer and hands its bytes over.
  bool TakeFinished(Transfer& transfer, std::vector<uint8_t>* bytes);
  void Validate();
  void RunChecksAfterDetection();
  // Waits the step pause when the observer shows the steps; false when the checks were stopped
  // or canceled meanwhile.
  bool PauseBeforeStep();
  // Ends a pause under way and every later one.
  void EndPauses();
  void FinishChecks(bool flag);
  // True when the web-installer rule lets the run go on.
  bool WebInstallerMayContinue();
  // Starts (or prepares the download of) a newer installer build once per process; true when
  // something was started.
  bool CheckForNewerInstaller();
  bool StartDownloadedInstaller(const std::vector<uint8_t>& packed);
  void OnBulletinFinished(int result);
  void OnInstallerFinished(int result);
  // Makes the language manager and the translation download list over `hal`.
  void PrepareLanguages(const Ref<HalAccess>& hal);
  // Merges the bulletin's translations and queues those missing; true when any was queued.
  bool ScanLanguages(const UpdatePatcher& patcher);
  void OnLanguagesFinished(int result);
  bool HasObserver() const;
  bool ShouldSearch() const;
  // Probes the update server and tells the observer; the connection flag.
  bool ProbeConnection();
  bool ChooseOnlineFeatures();

  InstallerController& m_controller;
  HttpDownloader& m_downloader;
  RequirementMap m_requirements;
  ArchiveValidator m_validator;
  std::thread m_thread;
  // Download calls pass it; the destructor closes it, so none reaches a logic that is gone.
  CallbackGate m_gate;

  mutable std::mutex m_observerLock;
  PrerequisitesObserver* m_observer = nullptr;
  mutable std::mutex m_lock;  // the transfers and the newer installer's record
  CQvsStringW m_bulletinAddress;
  Transfer m_bulletin;
  Transfer m_installer;
  LanguageRelay m_languageRelay{*this};
  std::unique_ptr<LanguageManager> m_languages;
  std::shared_ptr<LanguageDownloadList> m_languageList;
  std::atomic<bool> m_languagesPending{false};

  std::atomic<bool> m_checksFinished{false};
  std::atomic<bool> m_canceled{false};
  std::atomic<bool> m_targetSettled{false};
  bool m_localTargetValid = false;
  int m_localPlatform = 1201;
  uint16_t m_initialLanguage = 0;
  std::atomic<bool> m_connected{false};
  TargetCheck m_target;

  bool m_installerFound = false;
  CQvsStringW m_installerDigest;
  int64_t m_installerTimestamp = 0;
  CQvsStringW m_installerUrl;
  CQvsStringW m_installerPath;
  bool m_keepOriginal = false;
  std::atomic<bool> m_handedOver{false};
  std::shared_ptr<platform::process::Process> m_newerBuild;  // under m_lock
  std::chrono::milliseconds m_stepPause{400};
  std::mutex m_pauseLock;
  std::condition_variable m_pauseEnded;
  bool m_pauseStopped = false;  // under m_pauseLock
};

// What an installed product means for a run: 0 nothing, 1 a newer version is installed (ask
// before downgrading), 2 it must be uninstalled first, 3 another program's installation may be
// removed now, 4 another program's installation must be uninstalled first.
int ExistingInstallationState(bool foreignLog, int uninstallPermission, bool windowsTarget, bool controllerInstaller,
                              int wizardMode, int versionComparison);

// Drives the checks without a wizard: starts the bulletin download and waits until the search
// ends, starting the newer installer's download when the checks ask for it.
class PrerequisitesWaiter : public PrerequisitesObserver {
 public:
  explicit PrerequisitesWaiter(PagePrerequisitesLogic& logic);
  ~PrerequisitesWaiter() override;
  // True when the search ended with code 0.
  bool Wait();
  // True when a newer installer's download was started (that installer takes over the run).
  bool HasCheckFailed() const { return m_installerStarted; }
  int GetFinishCode() const { return m_code; }

  void UpdateSearchEnded(int code) override;
  void SetInstallerUpdatePhase(bool languages) override;
  void AddDownloadProgress(uint64_t) override;
  void CancelWizard() override;
  bool ShowsSteps() const override { return false; }

 private:
  PagePrerequisitesLogic& m_logic;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_signalled = false;
  bool m_finished = false;
  bool m_installerRequested = false;
  bool m_languagesRequested = false;
  bool m_pulse = false;
  std::atomic<bool> m_installerStarted{false};
  std::atomic<int> m_code{5};
};

}  // namespace instlogic
