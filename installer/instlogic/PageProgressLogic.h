// The logic of the progress page: it owns the installation engine for one run, hears its events
// and passes each on, to the page's observer (the wizard page, or the unattended run's sink) or,
// for questions, to the controller's prompts object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "InstallProgressSink.h"
#include "InstallationProcess.h"
#include "PageLogic.h"

namespace instlogic {

class PageProgressLogic : public PageLogic, public InstallationEvents {
 public:
  explicit PageProgressLogic(InstallerController& controller);
  ~PageProgressLogic() override;

  bool CanGoNext() override { return true; }
  bool CanGoBack() override { return false; }
  // Runs the whole installation with an UnattendedInstallSink as the observer; true when it
  // succeeded.
  bool RunUnattended() override;

  // The observer (not owned); null unregisters it.
  void SetObserver(IInstallProgressSink* observer) { m_observer = observer; }
  // A configuration run ("make_config") installs nothing and reports success at once; any other
  // run starts the engine's worker.
  void StartInstallation();
  // Pauses the run and lets the observer ask whether to abort; its answer, or false without one.
  bool PauseAndAsk();
  void ResumeInstallation() { m_engine->Resume(); }
  void AbortInstallation() { m_engine->Abort(); }
  // Waits for the engine's worker to end.
  void WaitForEnd() { m_engine->Join(); }
  bool HasPendingDownloads() const { return m_engine->HasPendingDownloads(); }
  // Some redistributable the selection needs is missing and the archive does not carry it.
  bool NeedsRedistDownload() const;
  int GetBannerCount() const;
  // The display time of one banner in milliseconds.
  int GetBannerDelay() const;
  // The banner's file in the working folder for the screen layout and its text; both empty when
  // the banner has no variant for the layout.
  void GetBanner(int index, int layout, CQvsStringW* path, CQvsStringW* description) const;
  InstallationProcess& GetEngine() { return *m_engine; }

  // InstallationEvents, on the engine's worker (download progress on the downloader's thread).
  void OnPhase(int phase, uint64_t totalBytes) override;
  void OnBytes(const CQvsStringW& item, uint64_t done) override;
  void OnSucceeded() override;
  void OnFailed() override;
  void OnDownloadBegin(uint64_t totalBytes) override;
  void OnDownloadProgress(const CQvsStringW& item, uint64_t bytes) override;
  void OnDownloadFinished(int error) override;
  bool AskRetryDownload(const CQvsStringW& name, int status) override;
  void OnWaiting(bool waiting) override;
  void OnRemainingTime(int64_t seconds) override;
  void OnItemCount(uint64_t count) override;
  void OnProgress(const CQvsStringW& item, uint64_t count) override;
  void ReportRegistrationError(const CQvsStringW& file, bool registering) override;

 private:

  bool IsNewVersionDownload() const;
  // The run ends the wizard instead of showing the finish page.
  bool IsQuietEnd() const;

  IInstallProgressSink* m_observer = nullptr;
  std::unique_ptr<InstallationProcess> m_engine;
  std::mutex m_reportLock;  // transfers may report from more than one thread
  CQvsStringW m_lastItem;
  uint64_t m_lastValue = 0;
  uint64_t m_reportStep = 0;  // 1/1000 of the announced download total
};

}  // namespace instlogic
