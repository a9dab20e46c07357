// Runs without the wizard: the page sequence walked without windows, progress texts on the
// standard output, every question answered through the log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "InstallProgressSink.h"
#include "InstallerController.h"

namespace instlogic {

class PageProgressLogic;

// The progress page's observer in a run without a wizard: prints each new progress text and
// each downloaded item once on its own line and lets the starting thread wait for the end. It
// registers itself with the progress logic for its lifetime.
class UnattendedInstallSink : public IInstallProgressSink {
 public:
  explicit UnattendedInstallSink(PageProgressLogic& logic);
  ~UnattendedInstallSink() override;
  UnattendedInstallSink(const UnattendedInstallSink&) = delete;
  UnattendedInstallSink& operator=(const UnattendedInstallSink&) = delete;

  // Starts the installation and waits until it reports its end; its success. A run that reports
  // nothing for the whole wait limit is aborted and answers false.
  bool Run();
  void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

  void BeginInstallProgress(int32_t) override { Touch(); }
  void ReportInstallProgress(const CQvsStringW& itemText, int32_t doneUnits) override;
  void InstallFinished(bool succeeded, bool madeChanges, bool endWizard) override;
  // Nobody to ask: the run goes on.
  bool ConfirmAbort() override { return false; }
  void SetWaitingForDownload(bool) override { Touch(); }
  // Prints "Downloading <item>" once per item.
  void ReportDownloadProgress(const CQvsStringW& name, uint64_t doneBytes) override;
  void BeginDownload(uint64_t) override { Touch(); }
  void DownloadFinished(int) override { Touch(); }
  void SetRemainingTime(int64_t) override { Touch(); }
  void BeginValidation() override { Touch(); }
  void BeginSteps(int32_t) override { Touch(); }
  void StepStarted(const CQvsStringW&) override { Touch(); }
  void StepDone() override { Touch(); }
  void RefreshProgress() override { Touch(); }
  void EndValidation() override { Touch(); }
  void BeginPhase(int kind) override;
  void KeepWizardOnTop() override { Touch(); }
  void SetProgress(const CQvsStringW&, int32_t) override { Touch(); }

 private:
  // Counts a report: the run is alive.
  void Touch();
  PageProgressLogic& m_logic;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_finished = false;
  bool m_succeeded = false;
  uint64_t m_reports = 0;
  std::chrono::milliseconds m_waitLimit{3000000};
  CQvsStringW m_lastText;
  CQvsStringW m_lastDownload;
};

// True when the run ended on the finish page with the install result 0; a new-version download
// run is true only when the downloaded installer was started.
bool RunUnattended(InstallerController& controller);

}  // namespace instlogic
