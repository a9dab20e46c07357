// The observer of the installation's progress: the progress page of the wizard, or the
// unattended run's sink. Every operation is called on the engine's worker thread (download
// progress on the downloader's thread); an implementation stores what it carries and hands it
// to its own thread.
#pragma once

#include <cstdint>

#include "InstTypes.h"

namespace instlogic {

// Kinds of BeginPhase.
enum ProgressPhase : int {
  kPhaseInstall = 0,
  kPhaseWipe = 1,
  kPhaseDownloadNewVersion = 2,
  kPhasePrepare = 3,
  kPhaseRemoveFiles = 4,
  kPhaseUninstall = 5,
  kPhaseRedistributables = 6,
  kPhaseRemovePrevious = 7,
};

class IInstallProgressSink {
 public:
  virtual ~IInstallProgressSink() = default;
  // The installation's range in units (KiB of the total size); 0 disables item progress.
  virtual void BeginInstallProgress(int32_t totalUnits) = 0;
  virtual void ReportInstallProgress(const CQvsStringW& itemText, int32_t doneUnits) = 0;
  virtual void InstallFinished(bool succeeded, bool madeChanges, bool endWizard) = 0;
  // Asks the user whether to abort the paused run; true aborts it, false resumes it.
  virtual bool ConfirmAbort() = 0;
  virtual void SetWaitingForDownload(bool waiting) = 0;
  virtual void ReportDownloadProgress(const CQvsStringW& name, uint64_t doneBytes) = 0;
  virtual void BeginDownload(uint64_t totalBytes) = 0;
  // 0 when the downloads completed.
  virtual void DownloadFinished(int error) = 0;
  // -1 while unknown.
  virtual void SetRemainingTime(int64_t seconds) = 0;
  virtual void BeginValidation() = 0;
  virtual void BeginSteps(int32_t count) = 0;
  virtual void StepStarted(const CQvsStringW& text) = 0;
  virtual void StepDone() = 0;
  virtual void RefreshProgress() = 0;
  virtual void EndValidation() = 0;
  virtual void BeginPhase(int kind) = 0;
  virtual void KeepWizardOnTop() = 0;
  virtual void SetProgress(const CQvsStringW& itemText, int32_t percent) = 0;
};

}  // namespace instlogic
