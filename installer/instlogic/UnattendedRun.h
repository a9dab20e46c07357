// Runs without the wizard: the page sequence walked without windows, progress texts on the
// standard output, every question answered through the log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "InstallationProcess.h"
#include "InstallerController.h"

namespace instlogic {

// Prints each new progress text on its own line and lets the starting thread wait for the end.
class UnattendedInstallSink : public InstallationEvents {
 public:
  void OnPhase(int phase, uint64_t totalBytes) override;
  void OnBytes(const CQvsStringW& item, uint64_t done) override;
  // Prints "Downloading <feature>" once per feature.
  void OnDownloadProgress(const CQvsStringW& item, uint64_t bytes) override;
  void OnSucceeded() override { Finish(true); }
  void OnFailed() override { Finish(false); }
  // Starts the installation and waits until it reports its end; its success. A run that reports
  // nothing for the whole wait limit is aborted and answers false.
  bool Run(InstallationProcess& process);
  void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

 private:
  void Finish(bool succeeded);
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_finished = false;
  bool m_succeeded = false;
  uint64_t m_reports = 0;
  std::chrono::milliseconds m_waitLimit{3000000};
  CQvsStringW m_lastText;
  CQvsStringW m_lastDownload;
};

// True when the run ended on the finish page with the install result 0.
bool RunUnattended(InstallerController& controller);

}  // namespace instlogic
