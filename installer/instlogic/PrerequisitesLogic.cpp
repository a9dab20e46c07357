/*
 * Carries a run from archive verification through target detection, connection probe and bulletin
 * download to the moment the next page may open. A stage either starts the one after it or closes
 * the checks with FinishChecks, and progress goes to a single observer: the wizard's page, or the
 * PrerequisitesWaiter that RunUnattended puts in its place. Completions reach the logic through
 * relays on the downloader's thread, so transfers and installer details are guarded by m_lock, the
 * observer by m_observerLock and the pause flag by m_pauseLock. A good bulletin may lead to two
 * further downloads, a newer installer and newer translations, which begin only when the observer
 * asks for them.
 */
#include "PrerequisitesLogic.h"

#include <unistd.h>

#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "BulletinAddress.h"
#include "InstallRights.h"
#include "InstallerRelaunch.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "UpdatePatcher.h"
#include "UpdateRuns.h"
#include "VersionNumber.h"

namespace instlogic {

namespace {

// The newer-installer check runs once per process.
std::atomic<bool> g_installerChecked{false};

// CheckForNewerInstaller deletes this folder's whole tree below the temp directory before it
// downloads into it, so nothing that must last may be kept there.
constexpr const char16_t* kInstallerUpdateFolder = u"hji_empty_inst";

// A log that exists but lists no features counts as no product. CheckExistingInstallation relies
// on this to tell foreign installations from the program's own.
bool ProductInstalled(InstallerController& controller) {
  return controller.HasInstalledLog() && controller.GetInstalledLog().GetFeatureCount() > 0;
}

}  // namespace

// Unreadable requirements are only logged and the page is still built. Whether the local system
// could be the target is worked out here once, because CanGoNext and CommitChecks fall back on it
// when no device is accepted.
PagePrerequisitesLogic::PagePrerequisitesLogic(InstallerController& controller, HttpDownloader& downloader)
    : PageLogic(controller), m_controller(controller), m_downloader(downloader), m_validator(controller.GetArchive()),
      m_bulletin(*this), m_installer(*this) {
  if (!LoadRequirements(controller, &m_requirements)) WriteInstallLogBanner(u"The package's requirements cannot be read");
  m_localTargetValid = IsLocalSystemValidTarget(controller, m_requirements, &m_localPlatform);
  // Kept so that CommitChecks can tell a language the user picked on this page from the one the
  // run began with.
  m_initialLanguage = controller.GetLanguageId();
  controller.GetNavigator().SetWizardMode(kModeStartOnly);
  controller.RunCustomActions(u"PREREQ-ENTER");
}

// The order matters: pauses end and the verification thread is joined before the gate closes, and
// the observer is removed last, because the steps before it may still send notifications.
PagePrerequisitesLogic::~PagePrerequisitesLogic() {
  EndPauses();
  StopChecks();
  // A completion may still be running on the downloader's thread after it handed the run back
  // (the waiter wakes before FinishChecks returns): wait for it and refuse later calls.
  m_gate.Close();
  // Once canceled, the downloader calls neither relay again.
  CancelTransfer(m_bulletin);
  CancelTransfer(m_installer);
  if (m_languageList) m_languageList->CancelAll();
  SetObserver(nullptr);
}

void PagePrerequisitesLogic::OnLeave() { m_controller.RunCustomActions(u"PREREQ-EXIT"); }

bool PagePrerequisitesLogic::ValidationPassed() const {
  const int state = m_validator.GetState();
  return state == kValidationPassed || state == kValidationPassedEarlier;
}

// A new-version update also needs a bulletin with more than one entry. An unsettled target does
// not block Next when the local system would do, since CommitChecks settles that case after asking
// the user.
bool PagePrerequisitesLogic::CanGoNext() {
  const std::shared_ptr<UpdatePatcher>& bulletin = m_controller.GetBulletin();
  if (IsNewVersionUpdate() && !(bulletin && bulletin->GetBulletin() && bulletin->GetBulletin()->HasMultipleEntries()))
    return false;
  return ValidationPassed() && m_checksFinished && (m_targetSettled || m_localTargetValid);
}

// Takes the lock that Notify holds for the whole call, so once this returns no notification is
// still running in the previous observer and it may be destroyed.
void PagePrerequisitesLogic::SetObserver(PrerequisitesObserver* observer) {
  std::lock_guard<std::mutex> guard(m_observerLock);
  m_observer = observer;
}

// The observer is called with m_observerLock held, and that mutex is not recursive. An observer
// must therefore not call, from inside a notification, a method that notifies, or SetObserver or
// HasObserver; it should note the event and act later, as PrerequisitesWaiter does.
void PagePrerequisitesLogic::Notify(const std::function<void(PrerequisitesObserver&)>& call) {
  std::lock_guard<std::mutex> guard(m_observerLock);
  if (m_observer) call(*m_observer);
}

bool PagePrerequisitesLogic::HasObserver() const {
  std::lock_guard<std::mutex> guard(m_observerLock);
  return m_observer != nullptr;
}

// With nothing found the timestamp is written as 0, not left as it was. A null pointer asks for
// the answer alone.
bool PagePrerequisitesLogic::GetFoundInstallerUpdate(int64_t* timestamp) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (timestamp) *timestamp = m_installerFound ? m_installerTimestamp : 0;
  return m_installerFound;
}

// --- Verification ---

void PagePrerequisitesLogic::StartChecks() {
  const InstallerOptions& o = m_controller.GetOptions();
  // Any one of these options is enough to skip the reading. Success is then reported at once on
  // the caller's thread and no verification thread starts.
  if (o.configMode == 2 || o.updateMode != 0 || o.checkForUpdates || o.uninstallMode || o.rebootAsAdmin) m_validator.MarkPassed();
  if (ValidationPassed()) {
    Notify([](PrerequisitesObserver& ob) { ob.IntegrityCheckDone(true); });
    return;
  }
  // An earlier thread must be joined before m_thread is assigned again: assigning to a std::thread
  // that is still joinable ends the program. It also keeps Reset from changing the state under a
  // running verification.
  StopChecks();
  m_validator.Reset();
  m_thread = std::thread([this] { Validate(); });
}

void PagePrerequisitesLogic::Validate() {
  const bool passed = m_validator.Run([this](int percent) { Notify([percent](PrerequisitesObserver& ob) { ob.IntegrityProgress(percent); }); });
  // A stopped run returns false with its state still running or paused, so it reports nothing.
  // Only a real pass or a real failure reaches the observer.
  if (passed || m_validator.GetState() == kValidationFailed)
    Notify([passed](PrerequisitesObserver& ob) { ob.IntegrityCheckDone(passed); });
}

void PagePrerequisitesLogic::RestartChecks() {
  m_checksFinished = false;
  m_canceled = false;
  {
    // Left set by an earlier cancel, the flag would make PauseBeforeStep refuse every step, and
    // the new round would end before its connection probe.
    std::lock_guard<std::mutex> guard(m_pauseLock);
    m_pauseStopped = false;
  }
  // Sent before StartChecks, which may report IntegrityCheckDone before it returns.
  Notify([](PrerequisitesObserver& ob) { ob.BeginChecks(); });
  StartChecks();
}

// Stop makes Run return early and the join waits for that. It must not be called on the
// verification thread itself, which cannot join itself. Without a thread, or on a second call, the
// join is skipped.
void PagePrerequisitesLogic::StopChecks() {
  m_validator.Stop();
  if (m_thread.joinable()) m_thread.join();
}

// --- Target and the checks after it ---

void PagePrerequisitesLogic::OnDeviceDetected() {
  Notify([](PrerequisitesObserver& ob) { ob.PlatformCheckStarted(); });
  // The result of an earlier probe does not count for a new device; WebInstallerMayContinue reads
  // this flag later.
  m_connected = false;
  m_target = DetectTarget(m_controller, m_requirements);
  m_targetSettled = m_target.code == kTargetOk;
  // A device of type 25 leaves the platform as the run chose it; for the others the detected
  // platform replaces it.
  if (m_targetSettled && m_target.deviceType != 25) m_controller.SetTargetPlatform(m_target.platform);
  const TargetCheck target = m_target;
  Notify([&target](PrerequisitesObserver& ob) { ob.PlatformChecked(target.code, target.message, target.deviceType); });
  if (!m_targetSettled) m_canceled = true;
  // With an unusable device but a valid local system, the search still runs, though m_canceled is
  // set. With neither, only the languages are prepared, from the local side, and the checks end
  // without a search.
  if (m_targetSettled || m_localTargetValid) {
    RunChecksAfterDetection();
  } else {
    PrepareLanguages(m_controller.GetHalIn());
    FinishChecks(true);
  }
}

bool PagePrerequisitesLogic::ShouldSearch() const {
  const PreviousSettings& previous = m_controller.GetPreviousSettings();
  return instlogic::ShouldSearchForUpdates(m_controller.GetOptions(), GetBulletinAddress(m_controller), previous.updatesSearched);
}

// Gives an observer that shows the steps time to display one, and gives CancelChecks a chance to
// stop the next. Returns false once the pauses were ended, which stays so until RestartChecks
// clears the flag.
bool PagePrerequisitesLogic::PauseBeforeStep() {
  bool watched = false;
  {
    // The observer lock is released before the wait; held through the pause, it would block every
    // notification and SetObserver.
    std::lock_guard<std::mutex> guard(m_observerLock);
    watched = m_observer && m_observer->ShowsSteps();
  }
  std::unique_lock<std::mutex> lock(m_pauseLock);
  // The predicate sends spurious wake-ups back to waiting. Without a watching observer there is no
  // delay, but a stop already requested is still honoured below.
  if (watched) m_pauseEnded.wait_for(lock, m_stepPause, [this] { return m_pauseStopped; });
  return !m_pauseStopped;
}

void PagePrerequisitesLogic::RunChecksAfterDetection() {
  // Translations are looked up on the target once it is settled, and until then on the system the
  // installer runs on.
  PrepareLanguages(m_targetSettled ? m_controller.GetHalOut() : m_controller.GetHalIn());
  // A target on another system than the one the installer runs on: its installed product is
  // read now.
  if (m_targetSettled) {
    int32_t inType = 0, outType = 0;
    m_controller.GetHalIn()->GetDeviceType(&inType, false);
    m_controller.GetHalOut()->GetDeviceType(&outType, false);
    if (inType != outType) m_controller.LoadInstalledProductAndTheme();
  }
  if (!ShouldSearch()) {
    FinishChecks(true);
    return;
  }
  if (!PauseBeforeStep()) {
    m_canceled = true;
    FinishChecks(true);
    return;
  }
  CheckInternetConnection();
}

// The result is kept in m_connected as well as returned, because a web installer needs it again
// when the user moves on.
bool PagePrerequisitesLogic::ProbeConnection() {
  Notify([](PrerequisitesObserver& ob) { ob.InternetCheckStarted(); });
  // The update server itself is probed: it is the one host the run needs.
  m_connected = CanReachServer(GetBulletinAddress(m_controller), kBulletinTimeoutMs);
  const bool connected = m_connected;
  Notify([connected](PrerequisitesObserver& ob) { ob.InternetChecked(connected); });
  if (!connected) WriteInstallLogBanner(u"No connection to the update server");
  return connected;
}

// Returns whether the server was reached, not whether a search began: a cancel during the pause
// still answers true. A bulletin the controller already holds is not fetched again, and the search
// is reported as ended with code 0.
bool PagePrerequisitesLogic::CheckInternetConnection() {
  if (!ProbeConnection()) {
    m_canceled = true;
    FinishChecks(true);
    return false;
  }
  if (!m_controller.GetBulletin()) {
    if (!PauseBeforeStep()) {
      m_canceled = true;
      FinishChecks(true);
      return true;
    }
    StartBulletinDownload();
  } else {
    Notify([](PrerequisitesObserver& ob) { ob.UpdateSearchEnded(0); });
    FinishChecks(true);
  }
  return true;
}

// The flag is true when the search was skipped, canceled or failed, or when a bulletin was already
// there, and false after a search that read one. The controller hears it only for a settled
// target. m_checksFinished is set before the notification, so CanGoNext already counts the checks
// as ended when the observer is told.
void PagePrerequisitesLogic::FinishChecks(bool flag) {
  m_checksFinished = true;
  if (m_targetSettled) m_controller.SetUpdateSearchDone(flag);
  Notify([](PrerequisitesObserver& ob) { ob.ChecksEnded(); });
}

void PagePrerequisitesLogic::EndPauses() {
  {
    // Set under the lock that PauseBeforeStep tests it with, so the change cannot fall between its
    // test and its sleep and be missed. CancelChecks may call this while holding m_lock, so m_lock
    // must not be taken under m_pauseLock.
    std::lock_guard<std::mutex> guard(m_pauseLock);
    m_pauseStopped = true;
  }
  m_pauseEnded.notify_all();
}

// Returns false only when the user declines. With nothing pending it does not finish the checks
// itself: a step waiting in PauseBeforeStep wakes, sees the stop and finishes them.
bool PagePrerequisitesLogic::CancelChecks(bool dontAsk) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bulletin.pending && !m_installer.pending && !m_languagesPending) {
      // A step still waiting to begin does not begin.
      EndPauses();
      return true;
    }
  }
  InstallerPrompts* prompts = m_controller.GetPrompts();
  // Asked with no lock held, so downloads go on and may even finish while the question is open.
  // Without prompts the cancel goes ahead unasked.
  if (!dontAsk && prompts && !prompts->ConfirmStopUpdateSearch()) return false;
  EndPauses();
  CancelTransfer(m_bulletin);
  CancelTransfer(m_installer);
  // Cleared before CancelAll, so a completion that the cancel sets off finds nothing pending in
  // OnLanguagesFinished and leaves the ending to the call below.
  if (m_languagesPending.exchange(false) && m_languageList) m_languageList->CancelAll();
  m_canceled = true;
  FinishChecks(true);
  return true;
}

// --- Downloads ---

void PagePrerequisitesLogic::StartBulletinDownload() {
  const CQvsStringW address = GetBulletinAddress(m_controller);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bulletin.pending) return;
    m_bulletin.bytes.clear();
    m_bulletinAddress = address;
    // Set before the request is queued, because data may arrive before Enqueue returns and OnData
    // refuses bytes for a transfer that is not pending.
    m_bulletin.pending = !address.IsEmpty();
  }
  // A missing address takes the same way out as a failed download, on the caller's thread, so the
  // observer still hears that the search ended.
  if (address.IsEmpty()) {
    WriteInstallLogBanner(u"The package names no usable update address");
    OnBulletinFinished(kDownloadCannotOpen);
    return;
  }
  Enqueue(m_bulletin, address, CQvsStringW());
}

// Begins the download that CheckForNewerInstaller prepared. Without a stored address, or with the
// download already running, nothing happens.
void PagePrerequisitesLogic::StartSingleDownload() {
  CQvsStringW url, digest;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_installer.pending || m_installerUrl.IsEmpty()) return;
    m_installer.bytes.clear();
    m_installer.pending = true;
    url = m_installerUrl;
    digest = m_installerDigest;
  }
  Enqueue(m_installer, url, digest);
}

void PagePrerequisitesLogic::Enqueue(Transfer& transfer, const CQvsStringW& url, const CQvsStringW& digest) {
  // Never under m_lock: the downloader calls the relays under its own lock, and they take m_lock.
  std::shared_ptr<DownloadRequest> request;
  m_downloader.Enqueue(url, digest, kBulletinTimeoutMs, &transfer.relay, &request);
  std::lock_guard<std::mutex> guard(m_lock);
  // The transfer may have finished or been canceled before this point. Keeping its request then
  // would leave a stale one for a later CancelTransfer to cancel.
  if (transfer.pending) transfer.request = request;
}

// The request is moved out under m_lock but canceled after the lock is released, since the
// downloader takes its own lock before a relay takes m_lock. Calling this for an idle transfer is
// harmless.
void PagePrerequisitesLogic::CancelTransfer(Transfer& transfer) {
  std::shared_ptr<DownloadRequest> request;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    transfer.pending = false;
    request.swap(transfer.request);
  }
  // Its answer (result 5) is dropped: the transfer is no longer pending.
  if (request) m_downloader.Cancel(request);
}

void PagePrerequisitesLogic::Relay::OnSizeKnown(DownloadRequest&, uint64_t size) {
  // The pass is held until the callback returns, which is what the Close in the destructor waits
  // for. A callback that comes later is not entered and touches nothing of the owner.
  const CallbackGate::Pass pass(owner.m_gate);
  if (!pass.entered()) return;
  // Progress is counted in whole KiB: 5,000,000 bytes are announced as 4882.
  owner.Notify([size](PrerequisitesObserver& ob) { ob.BeginDownloadProgress(size >> 10); });
}

void PagePrerequisitesLogic::Relay::OnRestart(DownloadRequest&) {
  const CallbackGate::Pass pass(owner.m_gate);
  if (!pass.entered()) return;
  std::lock_guard<std::mutex> guard(owner.m_lock);
  // The body starts again from its first byte; bytes kept from the broken attempt would end up in
  // front of the new ones.
  transfer.bytes.clear();
}

bool PagePrerequisitesLogic::Relay::OnData(DownloadRequest&, const uint8_t* bytes, size_t count) {
  const CallbackGate::Pass pass(owner.m_gate);
  if (!pass.entered()) return false;
  {
    std::lock_guard<std::mutex> guard(owner.m_lock);
    if (!transfer.pending) return false;
    transfer.bytes.insert(transfer.bytes.end(), bytes, bytes + count);
  }
  // Rounded down for each block: 1500 bytes add 1 and 700 add 0. The call is made even for 0,
  // because the waiter takes it as a sign of life.
  const uint64_t kib = count >> 10;
  owner.Notify([kib](PrerequisitesObserver& ob) { ob.AddDownloadProgress(kib); });
  return true;
}

void PagePrerequisitesLogic::Relay::OnFinished(DownloadRequest&, int result, bool*) {
  const CallbackGate::Pass pass(owner.m_gate);
  if (!pass.entered()) return;
  {
    std::lock_guard<std::mutex> guard(owner.m_lock);
    // A canceled transfer's result stops here. The lock is released before the handlers run,
    // because TakeFinished takes it again.
    if (!transfer.pending) return;
  }
  if (&transfer == &owner.m_bulletin) owner.OnBulletinFinished(result);
  else owner.OnInstallerFinished(result);
}

// Clears pending before the bytes are processed, so a cancel from then on no longer sees this
// transfer. The swap hands the buffer over without copying it.
bool PagePrerequisitesLogic::TakeFinished(Transfer& transfer, std::vector<uint8_t>* bytes) {
  std::lock_guard<std::mutex> guard(m_lock);
  transfer.pending = false;
  transfer.request.reset();
  bytes->swap(transfer.bytes);
  transfer.bytes.clear();
  return true;
}

void PagePrerequisitesLogic::OnBulletinFinished(int result) {
  std::vector<uint8_t> bytes;
  TakeFinished(m_bulletin, &bytes);
  CQvsStringW address;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    address = m_bulletinAddress;
  }
  int code = result;
  if (code == kDownloadOk) {
    auto patcher = std::make_shared<UpdatePatcher>(m_controller.GetPackage(), address);
    if (UnwrapBulletin(address, &bytes) && patcher->ParseBulletin(bytes)) {
      // Must come before CheckForNewerInstaller, which reads the bulletin back from the
      // controller.
      m_controller.KeepBulletin(patcher);
      // The checks go on with the newer installer's download or the translations' downloads.
      const bool installer = CheckForNewerInstaller();
      // Kept in a separate variable on purpose: joined by || in one expression, a newer installer
      // would keep the translations from being scanned at all.
      const bool languages = ScanLanguages(*patcher);
      if (installer || languages) return;
    } else {
      WriteInstallLogBanner(u"The update bulletin is refused: " + address);
      code = kDownloadBadBody;
    }
  } else {
    WriteInstallLogBanner(u"The update bulletin could not be read from " + address);
  }
  Notify([code](PrerequisitesObserver& ob) { ob.UpdateSearchEnded(code); });
  // Code 0, a bulletin read with nothing further to download, passes false; a failure such as
  // kDownloadBadBody passes true.
  FinishChecks(code != 0);
}

void PagePrerequisitesLogic::OnInstallerFinished(int result) {
  std::vector<uint8_t> bytes;
  TakeFinished(m_installer, &bytes);
  // After a handover the checks are not finished here; StartDownloadedInstaller has already told
  // the observer to close the wizard.
  if (result == kDownloadOk && StartDownloadedInstaller(bytes)) return;
  if (result != kDownloadOk) WriteInstallLogBanner(u"The newer installer could not be downloaded");
  // The translations' downloads end the checks.
  if (m_languagesPending) return;
  // A failed installer download still ends the search with code 0: the bulletin itself was read,
  // and the run goes on with the present build.
  Notify([](PrerequisitesObserver& ob) { ob.UpdateSearchEnded(0); });
  FinishChecks(false);
}

// --- Translations ---

void PagePrerequisitesLogic::PrepareLanguages(const Ref<HalAccess>& hal) {
  // Detection can run again with another device, so the old list is stopped before one is built
  // for the new target.
  if (m_languageList) m_languageList->CancelAll();
  m_languagesPending = false;
  m_languageList = std::make_shared<LanguageDownloadList>(hal, m_downloader, &m_languageRelay);
  m_languages = std::make_unique<LanguageManager>(m_controller, hal, ShouldSearch());
  m_languages->LoadTranslationMap();
}

// Answers true only when at least one translation was queued, and the caller then leaves the end
// of the checks to OnLanguagesFinished. The list is cleared first, so entries of an earlier
// bulletin are not queued twice.
bool PagePrerequisitesLogic::ScanLanguages(const UpdatePatcher& patcher) {
  if (!m_languages || !m_languageList || !patcher.HasOnlineData()) return false;
  const UpdateBulletin& bulletin = *patcher.GetBulletin();
  m_languages->MergeBulletin(bulletin);
  m_languageList->Clear();
  const int queued = m_languages->CollectDownloads(bulletin, *m_languageList);
  if (queued == 0) return false;
  CQvsStringW line;
  line.Format(u"%d newer translations are downloaded", queued);
  WriteInstallLogBanner(line);
  // Set before the notification: the observer may answer from another thread at once, and
  // StartListDownloads does nothing while this is false.
  m_languagesPending = true;
  Notify([](PrerequisitesObserver& ob) { ob.SetInstallerUpdatePhase(true); });
  return true;
}

void PagePrerequisitesLogic::StartListDownloads() {
  if (m_languagesPending && m_languageList) m_languageList->StartAll();
}

bool PagePrerequisitesLogic::ActivateSelectedLanguage() {
  return m_languages && m_languages->ActivateLanguage(GetSelectedLanguage());
}

void PagePrerequisitesLogic::LanguageRelay::OnSizeKnown(DownloadRequest&, uint64_t units) {
  owner.Notify([units](PrerequisitesObserver& ob) { ob.BeginDownloadProgress(units >> 10); });
}

bool PagePrerequisitesLogic::LanguageRelay::OnData(DownloadRequest&, const uint8_t*, size_t units) {
  const uint64_t kib = units >> 10;
  owner.Notify([kib](PrerequisitesObserver& ob) { ob.AddDownloadProgress(kib); });
  return true;
}

void PagePrerequisitesLogic::LanguageRelay::OnFinished(DownloadRequest&, int result, bool*) { owner.OnLanguagesFinished(result); }

void PagePrerequisitesLogic::OnLanguagesFinished(int result) {
  // A canceled list reports nothing more.
  if (!m_languagesPending.exchange(false)) return;
  // A translation that could not be fetched leaves the earlier one in use; the checks go on.
  if (result != kDownloadOk) WriteInstallLogBanner(u"A newer translation could not be downloaded");
  Notify([](PrerequisitesObserver& ob) { ob.UpdateSearchEnded(0); });
  FinishChecks(false);
}

// --- A newer build of the installer ---

bool PagePrerequisitesLogic::CheckForNewerInstaller() {
  // Without an observer no one would call StartSingleDownload, so the check is not made. The
  // observer is tested first so that such a call does not use up the single check of the process.
  if (!HasObserver() || g_installerChecked.exchange(true)) return false;
  const std::shared_ptr<UpdatePatcher> patcher = m_controller.GetBulletin();
  if (!patcher || !patcher->GetBulletin()) return false;
  const InstallerOptions& options = m_controller.GetOptions();
  InstallerUpdateRun run;
  run.ownBuild = GetInstallerBuildNumber();
  run.dailyBuild = m_controller.GetPackage().GetSettings().IsDailyBuild();
  run.updateMode = options.updateMode;
  run.webInstaller = m_controller.GetConfiguration().installerType == 1;
  run.productInstalled = ProductInstalled(m_controller);
  InstallerUpdateDecision decision;
  if (!DecideInstallerUpdate(*patcher->GetBulletin(), GetHostTargetPlatform(m_controller), options, run, &decision))
    return false;
  const EmptyInstallerRecord& record = *decision.record;
  // A newer build is remembered even when this run will not install it, so GetFoundInstallerUpdate
  // can still report it.
  if (decision.reportFound) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_installerFound = true;
    m_installerTimestamp = record.timestamp;
  }
  if (!decision.install) return false;
  InstallerPrompts* prompts = m_controller.GetPrompts();
  // InstallerPrompts' own answer is no, so a run without a user that has these prompts does not
  // take a build that must be asked for. Without prompts it is taken unasked.
  if (decision.askFirst && prompts && !prompts->ConfirmUpdateInstaller()) return false;
  // Nothing is started that cannot be checked.
  if (record.digest.IsEmpty() || !IsWebAddress(record.url) || !IsSafePathComponent(decision.localName)) {
    WriteInstallLogBanner(u"The newer installer names no digest or no usable address; it is not downloaded");
    return false;
  }
  HalAccess& hal = *m_controller.GetHalIn();
  CQvsStringW temp;
  if (!hal.GetTempPath(&temp)) return false;
  const CQvsStringW folder = JoinPath(temp, kInstallerUpdateFolder);
  // A file left by an earlier run is never started unchecked: the folder starts empty and the
  // installer is downloaded again.
  DeleteTree(hal, folder, nullptr);
  hal.RemoveDirectory(folder);
  if (!hal.CreateDirectory(folder)) {
    LogInvokeError(u"creating " + folder, hal.GetLastError());
    return false;
  }
  uint64_t freeBytes = 0;
  // More than twice the record's size must be free. For a size of 100 units, 200 free units give
  // 100 <= 100 and are refused, while 202 pass. Halving the free space, unlike doubling the size,
  // cannot overflow.
  if (!hal.GetStoreInformation(folder, nullptr, &freeBytes) || freeBytes / 2 <= record.size) {
    WriteInstallLogBanner(u"Too little free space for the newer installer in " + folder);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_installerUrl = record.url;
    m_installerDigest = record.digest;
    m_installerPath = JoinPath(folder, decision.localName);
    m_keepOriginal = decision.keepOriginal;
  }
  CQvsStringW line;
  line.Format(u"A newer installer (build %d) is downloaded from %s", record.revision, record.url.c_str());
  WriteInstallLogBanner(line);
  // False stands for the installer, true for translations. The download's details must be stored
  // by now, because the observer answers this by calling StartSingleDownload.
  Notify([](PrerequisitesObserver& ob) { ob.SetInstallerUpdatePhase(false); });
  return true;
}

bool PagePrerequisitesLogic::StartDownloadedInstaller(const std::vector<uint8_t>& packed) {
  CQvsStringW path, digest;
  bool keepOriginal = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    path = m_installerPath;
    digest = m_installerDigest;
    keepOriginal = m_keepOriginal;
  }
  HalAccess& hal = *m_controller.GetHalIn();
  CQvsStringW unpacked;
  if (!UnpackDownloadedInstaller(hal, packed, digest, path, &unpacked)) return false;
  // The newer build gets this run's options with one change, whether it keeps the original
  // installer, so it carries on with the same choices.
  InstallerOptions options = m_controller.GetOptions();
  options.dontRemoveOrigInstaller = keepOriginal;
  // This run waits for the newer build and ends with its result, so the newer build is given no
  // process to wait for (a process id of 0): it replaces this program's file beside it, as a
  // running program's file may be replaced here.
  const std::vector<std::u16string> arguments = BuildSelfRelaunchArguments(options, 0, m_controller.GetArchive().GetPath());
  auto started = std::make_shared<platform::process::Process>();
  if (!StartCheckedInstaller(path, unpacked, arguments, started.get())) {
    hal.DeleteFile(path);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_newerBuild = std::move(started);
  }
  // Set before CancelWizard wakes the waiter, because RunUnattended reads it right after Wait
  // returns to learn that another process took over.
  m_handedOver = true;
  Notify([](PrerequisitesObserver& ob) { ob.CancelWizard(); });
  return true;
}

// --- Next ---

bool PagePrerequisitesLogic::WebInstallerMayContinue() {
  if (m_controller.GetConfiguration().installerType != 1) return true;
  // A web installer needs both the server and its bulletin. Without them a first installation
  // stops with a report, while an existing product leaves the choice to the user.
  if (m_connected && m_controller.GetBulletin()) return true;
  InstallerPrompts* prompts = m_controller.GetPrompts();
  if (!ProductInstalled(m_controller)) {
    if (prompts) prompts->ReportUpdateServerUnreachable();
    return false;
  }
  return !prompts || prompts->ConfirmProceedOffline();
}

// True unless something speaks against it. Only a daily build with a bulletin is looked at
// closely: a platform filter turns online features off, and a newer first entry makes it the
// user's choice. With own revision 100 and an entry of 120 the user is asked; with an entry of
// 100, or a zero one, nobody is.
bool PagePrerequisitesLogic::ChooseOnlineFeatures() {
  const std::shared_ptr<UpdatePatcher> patcher = m_controller.GetBulletin();
  const ProjectSettings& settings = m_controller.GetPackage().GetSettings();
  if (!patcher || !patcher->GetBulletin() || !settings.IsDailyBuild()) return true;
  const UpdateBulletin& bulletin = *patcher->GetBulletin();
  if (bulletin.platformFilterMode != 0) return false;
  const BulletinInstaller* entry = bulletin.GetFirstEntry();
  if (!entry) return true;
  const InstallerOptions& options = m_controller.GetOptions();
  if (m_controller.GetConfiguration().installerType == 1 || options.updateMode != 0) return true;
  const VersionNumber own = settings.GetRevisionNumber();
  if (own.Compare(entry->revision) < 0 && entry->revision.IsNonZero() && options.configMode != 1) {
    InstallerPrompts* prompts = m_controller.GetPrompts();
    return !prompts || prompts->ConfirmDownloadRevision(entry->revision.ToString());
  }
  return true;
}

// False keeps the user on the page. The target is settled and its installed product loaded before
// WebInstallerMayContinue asks whether a product is there.
bool PagePrerequisitesLogic::CommitChecks() {
  if (!m_targetSettled && m_localTargetValid) {
    InstallerPrompts* prompts = m_controller.GetPrompts();
    if (prompts && !prompts->ConfirmInstallPcVersion()) return false;
    m_targetSettled = true;
    m_controller.SetTargetPlatform(m_localPlatform);
    if (CheckInstallRights(m_controller, nullptr) != kRightsAllowed) {
      Notify([](PrerequisitesObserver& ob) { ob.CheckRightsOrRelaunch(); });
      return false;
    }
    // Loading the installed product may take over its language; a language the user chose on
    // this page stays.
    const uint16_t chosen = m_controller.GetLanguageId();
    m_controller.LoadInstalledProductAndTheme();
    if (chosen != m_initialLanguage) m_controller.SetLanguageId(chosen);
  }
  if (!m_targetSettled) return false;
  if (!WebInstallerMayContinue()) return false;
  m_controller.SetUseOnlineFeatures(ChooseOnlineFeatures());
  m_controller.DetermineWizardMode();
  return true;
}

// Returns 0 to go on, 1 to ask about a downgrade, 2 when the program must be uninstalled first, 3
// to offer removing the foreign installations, and 4 to tell the user to remove them. A foreign
// log with permission 1 gives 3 on a Windows target, but 4 on another target unless this is a
// controller installer.
int ExistingInstallationState(bool foreignLog, int uninstallPermission, bool windowsTarget, bool controllerInstaller,
                              int wizardMode, int versionComparison) {
  if (foreignLog) return uninstallPermission == 1 && (windowsTarget || controllerInstaller) ? 3 : 4;
  // Permission 3 outranks the version: with comparison 1 it gives 2, not 1. Without it, comparison
  // 1 gives 1 and another difference gives 0. Equal versions and other wizard modes give 0
  // whatever the permission.
  if ((wizardMode == kModeMaintenance || wizardMode == kModeInstallOver) && versionComparison != 0) {
    if (uninstallPermission == 3) return 2;
    return versionComparison == 1 ? 1 : 0;
  }
  return 0;
}

void PagePrerequisitesLogic::CheckExistingInstallation(bool* stop, bool* removed) {
  *stop = false;
  *removed = false;
  auto& previous = m_controller.GetPreviousInstallations();
  // Foreign means that installations were found although the installed log lists no features. It
  // also implies a non-empty list, which makes the front() below valid.
  const bool foreign = !previous.empty() && !ProductInstalled(m_controller);
  const CQvsStringW name = foreign ? previous.front()->GetName() : CQvsStringW();
  const int platform = m_controller.GetTargetPlatform();
  const bool windowsTarget = platform == 1201 || IsWindowsPlatform(platform);
  // The permission is what a newer installer that wrote the log answered when it was read.
  const int state = ExistingInstallationState(foreign, m_controller.GetUninstallPermission(), windowsTarget, m_controller.IsControllerInstaller(),
                                              m_controller.GetNavigator().GetWizardMode(), m_controller.GetVersionComparison());
  InstallerPrompts* prompts = m_controller.GetPrompts();
  switch (state) {
    case 1:
      *stop = prompts && !prompts->ConfirmDowngrade(m_controller.GetPackage().GetSettings().GetProgramVersionText());
      return;
    case 2:
      if (prompts) prompts->ReportMustUninstallFirst();
      *stop = true;
      return;
    case 3: {
      if (prompts && !prompts->ConfirmRemoveInstalled(name)) {
        *stop = true;
        return;
      }
      // The first failure stops the run. Installations removed before it stay removed, and the
      // list is left uncleared.
      for (const auto& installation : previous) {
        if (installation->Remove([] { return false; }) != kRemoved) {
          if (prompts) prompts->ReportUninstallFailed(installation->GetName());
          *stop = true;
          return;
        }
      }
      // Emptied only after every removal succeeded, so CheckForAnyoneNeedsAdmin no longer counts
      // installations that are gone.
      previous.clear();
      *removed = true;
      return;
    }
    case 4:
      if (prompts) prompts->ReportMustUninstallProduct(name);
      *stop = true;
      return;
    default:
      return;
  }
}

// One installation made for all users is enough to need an administrator; an administrator is
// never held up by this.
bool PagePrerequisitesLogic::CheckForAnyoneNeedsAdmin() {
  bool forAnyone = false;
  for (const auto& installation : m_controller.GetPreviousInstallations())
    forAnyone = forAnyone || installation->IsInstalledForAllUsers();
  return forAnyone && !IsUserAdmin();
}

// --- Without a wizard ---

bool PagePrerequisitesLogic::RunUnattended() {
  // Verification runs on the calling thread here, so the target is not even looked at until the
  // archive has passed.
  if (!m_validator.Run(nullptr)) {
    WriteInstallLogBanner(u"The installer's data did not pass its check");
    return false;
  }
  m_target = DetectTarget(m_controller, m_requirements);
  const int wanted = m_controller.GetTargetPlatform();
  // A stand-in device (type 25) is taken for the platform the run chose.
  if (m_target.code != kTargetOk || (wanted != 1201 && m_target.deviceType != 25 && wanted != m_target.platform)) {
    CQvsStringW line;
    line.Format(u"The target cannot be used (code %d)", m_target.code);
    WriteInstallLogBanner(m_target.message.IsEmpty() ? line : line + u": " + m_target.message);
    return false;
  }
  m_targetSettled = true;
  if (m_target.deviceType != 25) m_controller.SetTargetPlatform(m_target.platform);
  PrepareLanguages(m_controller.GetHalOut());
  if (!m_controller.GetBulletin() && !m_controller.IsUpdateSearchDone() && ShouldSearch()) {
    if (ProbeConnection()) {
      // The waiter is the observer for just this block, replacing any earlier one. Its presence
      // also lets CheckForNewerInstaller run.
      PrerequisitesWaiter waiter(*this);
      waiter.Wait();
      // A newer installer took over the run.
      if (waiter.HasCheckFailed() && m_handedOver) return false;
      if (m_languageList && m_languageList->GetCount() > 0) ActivateSelectedLanguage();
    } else {
      FinishChecks(true);
    }
  }
  // Set here too because a run that makes no search never reaches FinishChecks, and CanGoNext
  // would refuse it.
  m_checksFinished = true;
  if (!WebInstallerMayContinue()) return false;
  m_controller.DetermineWizardMode();
  return CanGoNext();
}

// --- The waiter ---

PrerequisitesWaiter::PrerequisitesWaiter(PagePrerequisitesLogic& logic) : m_logic(logic) { logic.SetObserver(this); }

// Waits for a notification in progress, so none can reach the waiter after it is gone.
PrerequisitesWaiter::~PrerequisitesWaiter() { m_logic.SetObserver(nullptr); }

// Works as a small event loop: notifications from other threads only set flags and wake it, and
// the downloads they ask for are started on this thread. True means the search ended with code 0.
bool PrerequisitesWaiter::Wait() {
  {
    // The search the checks already started may be over: it is not made a second time.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_finished) return m_code == 0;
  }
  // Called without m_lock, because a missing address ends the search inside this call and
  // UpdateSearchEnded takes that lock.
  m_logic.StartBulletinDownload();
  std::unique_lock<std::mutex> lock(m_lock);
  while (!m_finished) {
    // Until the first sign of life the search may take 8 s; after it, until its end.
    const auto ready = [this] { return m_finished || m_installerRequested || m_languagesRequested || m_pulse; };
    if (!m_signalled) {
      if (!m_changed.wait_for(lock, std::chrono::milliseconds(kBulletinTimeoutMs), ready)) {
        m_finished = true;
        break;
      }
    } else {
      m_changed.wait(lock, ready);
    }
    // Used up on each round; left set, it would make every later wait return at once.
    m_pulse = false;
    if (m_installerRequested) {
      m_installerRequested = false;
      // The lock is dropped while the download starts, because notifications it sets off take it.
      // The request flag is cleared before that, so a request arriving meanwhile is kept. If
      // translations were requested too, the next round finds that flag still set and starts them.
      lock.unlock();
      m_logic.StartSingleDownload();
      lock.lock();
    } else if (m_languagesRequested) {
      m_languagesRequested = false;
      lock.unlock();
      m_logic.StartListDownloads();
      lock.lock();
    }
  }
  return m_code == 0;
}

void PrerequisitesWaiter::UpdateSearchEnded(int code) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_code = code;
  m_finished = m_signalled = true;
  m_changed.notify_all();
}

void PrerequisitesWaiter::SetInstallerUpdatePhase(bool languages) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!languages) {
    m_installerRequested = true;
    m_installerStarted = true;
  } else {
    m_languagesRequested = true;
  }
  m_signalled = true;
  m_changed.notify_all();
}

void PrerequisitesWaiter::AddDownloadProgress(uint64_t) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The first progress report lifts the time limit, so a slow download that has begun is waited
  // for until its end.
  m_signalled = m_pulse = true;
  m_changed.notify_all();
}

void PrerequisitesWaiter::CancelWizard() {
  // The newer installer took over: nothing more will end the search.
  std::lock_guard<std::mutex> guard(m_lock);
  m_finished = m_signalled = true;
  m_changed.notify_all();
}

}  // namespace instlogic
