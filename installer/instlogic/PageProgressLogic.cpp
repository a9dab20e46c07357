/*
 * Drives one installation run and translates the engine's events for whoever watches it.
 * Construction registers this object with the engine, StartInstallation sets the worker going, and
 * the event methods scale byte and item counts, thin out download reports and set the install
 * result before telling the observer that the run is over. The observer is optional: without one
 * the reports are dropped, while the install result is still recorded.
 */
#include "PageProgressLogic.h"

#include <algorithm>
#include <limits>

#include "Banner.h"
#include "InstallerPrompts.h"
#include "InstallerScriptSteps.h"
#include "PagePrompts.h"
#include "PathHelpers.h"
#include "UnattendedRun.h"

namespace instlogic {

namespace {

// Bytes as the page's KiB units (the page's range is 32-bit).
int32_t ToUnits(uint64_t bytes) {
  // Rounds down, so 1536 bytes make 1 unit. The cap is applied before the cast, which could
  // otherwise turn a huge total negative.
  return static_cast<int32_t>(std::min<uint64_t>(bytes >> 10, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}

}  // namespace

PageProgressLogic::PageProgressLogic(InstallerController& controller)
    : PageLogic(controller), m_engine(std::make_unique<InstallationProcess>(controller)) {
  m_engine->SetEvents(this);
}

// The worker calls back into this object, so it is joined while the object is still whole; only
// then are the events detached.
PageProgressLogic::~PageProgressLogic() {
  m_engine->Join();
  m_engine->SetEvents(nullptr);
}

bool PageProgressLogic::IsNewVersionDownload() const {
  return Controller().GetNavigator().GetWizardMode() == kModeNewVersionDownload;
}

bool PageProgressLogic::IsQuietEnd() const {
  const InstallerOptions& options = Controller().GetOptions();
  return options.configMode == 1 || options.noWelcome;
}

void PageProgressLogic::StartInstallation() {
  if (Controller().GetOptions().configMode == 2) {
    // A configuration run installs nothing.
    OnSucceeded();
    return;
  }
  m_engine->Start();
}

// The engine is not resumed here: the caller goes on with ResumeInstallation or AbortInstallation
// according to the answer.
bool PageProgressLogic::PauseAndAsk() {
  m_engine->Pause();
  return m_observer ? m_observer->ConfirmAbort() : false;
}

bool PageProgressLogic::RunUnattended() {
  bool succeeded = false;
  {
    // The sink lives only in this block, so it is gone before the reboot state is handed to the
    // controller.
    UnattendedInstallSink sink(*this);
    succeeded = sink.Run();
  }
  Controller().SetRebootRequired(m_engine->IsRebootRequired());
  return succeeded && CanGoNext();
}

bool PageProgressLogic::NeedsRedistDownload() const {
  if (IsNewVersionDownload()) return false;  // the new installer brings its own
  InstallerScriptSteps* steps = Controller().GetScriptSteps();
  if (!steps) return false;
  for (const MissingRedist& redist : steps->CollectMissingRedists()) {
    if (Controller().GetArchive().FindEntry(u"ExtraData_Redist_" + redist.name) < 0) return true;
  }
  return false;
}

int PageProgressLogic::GetBannerCount() const { return Controller().GetPackage().GetBannerCount(); }

int PageProgressLogic::GetBannerDelay() const { return Controller().GetPackage().GetBannerInterval(); }

void PageProgressLogic::GetBanner(int index, int layout, CQvsStringW* path, CQvsStringW* description) const {
  // Cleared first so that the early returns leave both empty instead of holding an earlier banner.
  path->Empty();
  description->Empty();
  if (index < 0 || index >= GetBannerCount()) return;
  const Ref<Banner> banner = Controller().GetPackage().GetBanner(index);
  if (!banner || !banner->IsAvailable(layout)) return;
  *path = JoinPath(Controller().GetWorkingFolder(), banner->GetFileName(layout, true));
  *description = banner->link;
}

void PageProgressLogic::OnPhase(int phase, uint64_t totalBytes) {
  if (!m_observer) return;
  m_observer->BeginPhase(phase);
  if (phase == kPhaseInstall) m_observer->BeginInstallProgress(ToUnits(totalBytes));
}

void PageProgressLogic::OnBytes(const CQvsStringW& item, uint64_t done) {
  if (m_observer) m_observer->ReportInstallProgress(item, ToUnits(done));
}

void PageProgressLogic::OnSucceeded() {
  InstallerController& controller = Controller();
  const bool madeChanges = controller.HasMadeChanges();
  // Result 0 stands for a run that changed something and 2 for one that changed nothing; a
  // configuration run leaves the result alone.
  if (controller.GetOptions().configMode != 2) controller.SetInstallResult(madeChanges ? 0 : 2);
  if (m_observer) m_observer->InstallFinished(true, madeChanges, IsQuietEnd());
}

void PageProgressLogic::OnFailed() {
  // An earlier cancel (3) stays.
  if (Controller().GetInstallResult() == 0) Controller().SetInstallResult(1);
  if (m_observer) m_observer->InstallFinished(false, false, IsQuietEnd());
}

void PageProgressLogic::OnDownloadBegin(uint64_t totalBytes) {
  {
    std::lock_guard<std::mutex> guard(m_reportLock);
    // For a total of 50,000,000 bytes the step is 50,000. Below 1000 bytes it is 0, and then only
    // repeats of the same count are dropped.
    m_reportStep = totalBytes / 1000;
  }
  if (m_observer) m_observer->BeginDownload(totalBytes);
}

void PageProgressLogic::OnDownloadProgress(const CQvsStringW& item, uint64_t bytes) {
  {
    std::lock_guard<std::mutex> guard(m_reportLock);
    // Reports of the same item within one step of the last one are dropped.
    if (item == m_lastItem && bytes >= m_lastValue && bytes - m_lastValue <= m_reportStep) return;
    // A new item, or a count lower than the last one, gets here whatever the step.
    m_lastItem = item;
    m_lastValue = bytes;
  }
  // Called outside the lock, so a slow observer does not hold up another thread's check.
  if (m_observer) m_observer->ReportDownloadProgress(item, bytes);
}

void PageProgressLogic::OnDownloadFinished(int error) {
  // The new installer's download ends the run; its end is the run's end.
  if (IsNewVersionDownload()) return;
  if (m_observer) m_observer->DownloadFinished(error);
}

bool PageProgressLogic::AskRetryDownload(const CQvsStringW& name, int) {
  if (IsNewVersionDownload()) return false;
  InstallerPrompts* prompts = Controller().GetPrompts();
  return prompts && prompts->AskRetryDownload(name);
}

void PageProgressLogic::OnWaiting(bool waiting) {
  if (m_observer) m_observer->SetWaitingForDownload(waiting);
}

void PageProgressLogic::OnItemCount(uint64_t count) {
  // Items are passed as plain counts, not in KiB; only the 32-bit cap is the same as in ToUnits.
  if (m_observer) m_observer->BeginInstallProgress(static_cast<int32_t>(std::min<uint64_t>(count, std::numeric_limits<int32_t>::max())));
}

void PageProgressLogic::OnProgress(const CQvsStringW& item, uint64_t count) {
  if (m_observer) m_observer->ReportInstallProgress(item, static_cast<int32_t>(std::min<uint64_t>(count, std::numeric_limits<int32_t>::max())));
}

void PageProgressLogic::ReportRegistrationError(const CQvsStringW& file, bool registering) {
  // The qualifier is needed because the member of the same name hides the free function.
  instlogic::ReportRegistrationError(Controller().GetPrompts(), file, registering);
}

void PageProgressLogic::OnRemainingTime(int64_t seconds) {
  if (m_observer) m_observer->SetRemainingTime(seconds);
}

}  // namespace instlogic
