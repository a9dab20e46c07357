/*
 * Runs the checks that precede an installation and shows data integrity, target platform, Internet
 * connection and updates as rows of text and icon. OnShown starts the checks through logic_; once
 * the data proves valid, OnMessage starts worker_ for the target detection and what follows.
 * Results arriving through the observer methods are stored under lock_ and announced by posted
 * messages, so the controls are changed in the page's message handlers and not by the reporting
 * thread. OnWizardNext then commits the results, after joining worker_, and settles an existing
 * installation, the rights and the save folder before the wizard may move on.
 */
#include "page_start.h"

#include <wx/gauge.h>

#include "InstallerController.h"
#include "TargetChecks.h"
#include "UpdatePatcher.h"
#include "installer_wizard_dlg.h"
#include "message_box.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {

constexpr int kIconNone = 0, kIconSuccess = 1, kIconFailure = 2, kIconWarning = 3;
constexpr int kRetry = 1029;
constexpr int kProgress = 1039;
constexpr int kLanguageLabel = 1089, kLanguageList = 1090;
// The control ids of one check's row, so its text and its icon can be addressed under one name.
struct Line {
  int text, icon;
};
constexpr Line kIntegrityLine{1073, 1074}, kPlatformLine{1031, 1036}, kInternetLine{1033, 1037},
    kUpdateLine{1034, 1038};

std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }

// The status is an index into kTexts, as made by UpdateStatusFor; a value outside 0 to 7 gives an
// empty text instead of reading past the table.
std::u16string UpdateText(int status) {
  static const char16_t* const kTexts[] = {u"Scanning for updates...",     u"Update server is unreachable",
                                           u"Update bulletin not found",   u"Update bulletin is corrupted",
                                           u"Operation cancelled by user", u"Check for updates completed",
                                           u"Partial update bulletin",     u"Update bulletin rejected"};
  return status >= 0 && status <= 7 ? X(kTexts[status]) : std::u16string();
}

}  // namespace

CPageStart::CPageStart(PagePrerequisitesLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(137, 136, 139, 138), wizard), logic_(logic) {
  logic_.SetObserver(this);
}

// In a destructor this call resolves to the class's own SetLogicAttached. If the logic is still
// attached, worker_ is joined there; destroying a std::thread that is still joinable would end the
// process.
CPageStart::~CPageStart() { SetLogicAttached(false); }

// Blocks until the last check thread has returned. Before a first start and after an earlier join
// joinable() is false, so repeated calls do nothing. It must not run on worker_ itself, since a
// thread cannot join itself.
void CPageStart::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

// Detaching clears the observer and then waits for the worker, which uses logic_. The base class
// is called last because both tests compare the new state with the old one.
void CPageStart::SetLogicAttached(bool attached) {
  if (!attached && IsLogicAttached()) {
    logic_.SetObserver(nullptr);
    JoinWorker();
  } else if (attached && !IsLogicAttached()) {
    logic_.SetObserver(this);
  }
  CWizardPage::SetLogicAttached(attached);
}

std::u16string CPageStart::GetTitleText() { return X(u"Prerequisites"); }

// After a failed validation the button stays usable because GetNextText turns it into Finish, and
// OnWizardNext then ends the wizard.
bool CPageStart::IsNextEnabled() {
  if (logic_.GetValidationState() == kValidationFailed) return true;
  return IsLogicAttached() && logic_.CanGoNext();
}

std::u16string CPageStart::GetNextText() {
  return logic_.GetValidationState() == kValidationFailed ? X(u"Finish") : X(u"Next");
}

// Statuses 0 and 2 to 9 decide the text alone; any other falls through to the device type. Status
// 1 with device 21 gives "Found a compatible Windows OS version", while status 9 with the text
// "Windows 10" gives "Windows 10 or later is required" whatever the device.
std::u16string CPageStart::PlatformText(int status, const std::u16string& text, int deviceType) {
  switch (status) {
    case 0: return X(u"Checking target platform...");
    case 2: return text.empty() ? X(u"Some required components are missing") : text;
    case 3: return X(u"Device access error. Controller factory reset may help");
    case 4: return X(u"No valid device found");
    case 5: return X(u"Unable to find any device connected to PC");
    case 6: return X(u"Your device is not supported by this installer");
    case 7: return X(u"The application may be installed only on 32bit OS");
    case 8: return X(u"The application may be installed only on 64bit OS");
    case 9:
      return text.empty() ? X(u"Your Windows OS version is unsupported")
                          : XlateFormat(u"{1} or later is required", text.c_str()).c_str();
    default: break;
  }
  switch (deviceType) {
    case 3: return X(u"Quorvane KT-31 device found");
    case 5: return X(u"Quorvane KT-3700 device found");
    case 6: return X(u"Quorvane KT-310 device found");
    case 7: return X(u"Quorvane KT-247 device found");
    case 8: return X(u"Quorvane KT-347 device found");
    case 9: return X(u"Quorvane VRN-2 device found");
    case 10: return X(u"Quorvane Corvex device found");
    case 11: return X(u"Quorvane Corvex RTK device found");
    case 12: return X(u"Quorvane KT-610 device found");
    case 13: return X(u"Brenhold BHC-610 device found");
    case 14: return X(u"Juniper MX device found");
    case 15:
    case 16:
    case 17: return X(u"Quorvane/Brenhold total station found");
    case 18: return X(u"Generic Windows Mobile 6 device found");
    case 19: return X(u"Fieldmate FM-40 device found");
    case 20: return X(u"HM27 device found");
    case 21:
    case 22: return X(u"Found a compatible Windows OS version");
    case 23: return X(u"Quorvane KT-7400 device found");
    case 24: return X(u"Fieldmate FM-60 device found");
    case 26: return X(u"Quorvane Q20 device found");
    default: return X(u"Running on a valid device");
  }
}

// Translates a scan result into an index for UpdateText. Result 0 depends on the bulletin: state 0
// gives 5, "Check for updates completed", state 1 gives 6 and any other 7. Result 5 becomes 4,
// "Operation cancelled by user"; the rest pass unchanged.
int CPageStart::UpdateStatusFor(int result, int bulletinState) {
  switch (result) {
    case 0: return bulletinState == 0 ? 5 : bulletinState == 1 ? 6 : 7;
    case 1:
    case 2:
    case 3: return result;
    case 5: return 4;
    default: return result;
  }
}

// An icon code without a case, kIconNone among them, hides the icon; a row looks like that while
// its check is pending.
void CPageStart::SetLine(int textId, int iconId, const std::u16string& text, int icon) {
  SetText(textId, text);
  switch (icon) {
    case kIconSuccess: SetStaticBitmapForLayout(iconId, 219, 221, 217, 217, true); break;
    case kIconFailure: SetStaticBitmapForLayout(iconId, 218, 220, 216, 216, true); break;
    case kIconWarning: SetStaticBitmapForLayout(iconId, 222, 223, 224, 224, true); break;
    default: ShowItem(iconId, false); break;
  }
}

// Puts the rows back to their waiting state, both when the page is shown and when a new run
// begins. The integrity row is not disabled, as its check comes first; OnReport and OnMessage
// enable the others when their turn comes.
void CPageStart::ResetLines() {
  SetLine(kIntegrityLine.text, kIntegrityLine.icon, X(u"Checking data integrity..."), kIconNone);
  SetLine(kPlatformLine.text, kPlatformLine.icon, X(u"Checking target platform..."), kIconNone);
  SetLine(kInternetLine.text, kInternetLine.icon, X(u"Checking Internet connection..."), kIconNone);
  SetLine(kUpdateLine.text, kUpdateLine.icon, X(u"Scanning for updates..."), kIconNone);
  ShowItem(kProgress, false);
  ShowItem(kRetry, false);
  for (int id : {kPlatformLine.text, kInternetLine.text, kUpdateLine.text, kLanguageLabel, kLanguageList})
    EnableItem(id, false);
}

void CPageStart::OnShown() {
  // The language of the run is chosen before the wizard starts; the page offers no choice.
  ShowItem(kLanguageLabel, false);
  ShowItem(kLanguageList, false);
  if (!logic_.ShouldSearchForUpdates()) {
    for (const Line& line : {kInternetLine, kUpdateLine}) {
      ShowItem(line.text, false);
      ShowItem(line.icon, false);
    }
  }
  // The same button reads Stop during a download, so its label is set again here.
  SetItemText(kRetry, X(u"Retry"));
  ResetLines();
  CWizardPage::OnShown();
  Refresh();
  // The checks start once the page has been drawn.
  CallAfter([this] {
    // This runs later, from the event loop, when the logic may already be detached; hence the test
    // at this point.
    if (IsLogicAttached()) logic_.RestartChecks();
  });
}

// The three values are stored under one lock so that OnReport reads a matching set, and the
// message is posted only after they are complete.
void CPageStart::PlatformChecked(int status, const CQvsStringW& text, int deviceType) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    platformStatus_ = status;
    platformText_ = text;
    deviceType_ = deviceType;
  }
  Post(kPlatformChecked);
}

void CPageStart::InternetChecked(bool connected) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    internetStatus_ = connected ? 1 : 2;
  }
  Post(kInternetChecked);
  // Without a connection the update row still needs a result. The posted 1 passes through
  // UpdateStatusFor unchanged and shows "Update server is unreachable" with the failure icon.
  if (!connected) PostToPage(0x784, 1);
}

void CPageStart::BeginDownloadProgress(uint64_t total) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    downloadTotal_ = total;
    downloadDone_ = 0;
    // Matches the bar, which kDownloadBegins sets to 0, so the first percentage posted is a real
    // change.
    lastPercent_ = 0;
  }
  Post(kDownloadBegins);
}

// Posts a message only when the whole percentage changes, which keeps small blocks from flooding
// the queue. With a total of 2000, 30 bytes give 1 and are posted; 5 more still give 1 and are
// not. An unknown total of 0 returns before the division, and the result is capped at 100.
void CPageStart::AddDownloadProgress(uint64_t bytes) {
  int percent = -1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    downloadDone_ += bytes;
    if (downloadTotal_ == 0) return;
    const int now = static_cast<int>(std::min<uint64_t>(100, downloadDone_ * 100 / downloadTotal_));
    if (now == lastPercent_) return;
    lastPercent_ = percent = now;
  }
  PostToPage(0x785, static_cast<platform::ui::WParam>(percent));
}

void CPageStart::ShowUpdateLine() {
  int status = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    status = updateStatus_;
  }
  // Only 5 counts as success; 6 and 7 are warnings, and everything else, a cancelled scan (4)
  // included, shows the failure icon.
  const int icon = status == 5 ? kIconSuccess : (status == 6 || status == 7) ? kIconWarning : kIconFailure;
  EnableItem(kUpdateLine.text, true);
  SetLine(kUpdateLine.text, kUpdateLine.icon, UpdateText(status), icon);
}

// Acts on the posted reports. Cases that break reach UpdateButtons at the end; those that return
// end the wizard, move it on or hand over to the rights check, and skip it.
void CPageStart::OnReport(int report) {
  switch (report) {
    case kBeginChecks: ResetLines(); break;
    case kChecksEnded:
      QvsLogPrintf(u"The start page's checks ended");
      // OnWizardNext does the full work of a press on Next and is reached only when CanGoNext
      // agrees. The move itself is posted, so it happens after this handler has returned.
      if (!logic_.NeedsUserInput()) {
        // The page moves on as its Next would (the checks are committed first); a run that
        // cannot go on has no one to ask and ends.
        if (logic_.CanGoNext() && OnWizardNext()) platform::ui::PostMessage(wizard_.Handle(), kMsgWizardNext, 0, 0);
        else wizard_.EndWizard(kWizardCancelled);
        return;
      }
      ShowItem(kRetry, logic_.WasCanceled());
      break;
    case kPlatformStarted: EnableItem(kPlatformLine.text, true); break;
    case kPlatformChecked: {
      int status, device;
      CQvsStringW text;
      {
        std::lock_guard<std::mutex> guard(lock_);
        status = platformStatus_;
        device = deviceType_;
        text = platformText_;
      }
      EnableItem(kPlatformLine.text, true);
      // Success needs both a good status and a device type above 1; a good status alone still
      // shows the failure icon.
      const int icon = status == kTargetOk && device > 1 ? kIconSuccess : kIconFailure;
      SetLine(kPlatformLine.text, kPlatformLine.icon, PlatformText(status, text.c_str(), device), icon);
      break;
    }
    case kInternetStarted: EnableItem(kInternetLine.text, true); break;
    case kInternetChecked: {
      int status;
      {
        std::lock_guard<std::mutex> guard(lock_);
        status = internetStatus_;
      }
      SetLine(kInternetLine.text, kInternetLine.icon,
              status == 1 ? X(u"Internet connection available") : X(u"No Internet connection"),
              status == 1 ? kIconSuccess : kIconFailure);
      if (status != 1) EnableItem(kUpdateLine.text, true);
      break;
    }
    case kDownloadBegins:
      if (auto* bar = dynamic_cast<wxGauge*>(FindWindow(kProgress))) {
        bar->SetRange(100);
        bar->SetValue(0);
        bar->Show();
      }
      // Only the label changes here: OnCommand tells Stop from Retry by whether the checks are
      // finished.
      SetItemText(kRetry, X(u"Stop"));
      ShowItem(kRetry, true);
      break;
    case kCancelWizard: wizard_.EndWizard(kWizardCancelled); return;
    case kCheckRights: wizard_.CheckRightsOrRelaunch(); return;
    default: break;
  }
  UpdateButtons();
}

bool CPageStart::OnMessage(platform::ui::Message& msg) {
  // Messages posted before the logic was detached can still arrive; the page's own range is
  // swallowed here so that none of them reaches logic_.
  if (!IsLogicAttached()) return msg.id >= 0x784 && msg.id <= 0x789;
  switch (msg.id) {
    case 0x789: OnReport(static_cast<int>(msg.wParam)); return true;
    case 0x786: {
      const bool valid = msg.wParam != 0;
      {
        std::lock_guard<std::mutex> guard(lock_);
        integrityStatus_ = valid ? 1 : 2;
      }
      SetLine(kIntegrityLine.text, kIntegrityLine.icon,
              valid ? X(u"Installer data validated") : X(u"Installer data is corrupted"),
              valid ? kIconSuccess : kIconFailure);
      if (valid) {
        // The target detection and the checks after it block; they run beside the page.
        JoinWorker();
        // Assigning to a std::thread that is still joinable ends the process, which is why the
        // join comes first.
        worker_ = std::thread([this] { logic_.OnDeviceDetected(); });
      } else {
        UpdateButtons();
      }
      return true;
    }
    case 0x788: {
      CQvsStringW percent;
      // Two digits at least, so 7 reads "(07%)".
      percent.Format(u"(%02d%%)", static_cast<int>(msg.wParam));
      SetText(kIntegrityLine.text, XlateFormat(u"Checking data integrity {1}...", percent).c_str());
      return true;
    }
    case 0x785:
      if (auto* bar = dynamic_cast<wxGauge*>(FindWindow(kProgress))) bar->SetValue(static_cast<int>(msg.wParam));
      return true;
    case 0x787:
      EnableItem(kUpdateLine.text, true);
      SetText(kUpdateLine.text, msg.wParam ? X(u"Checking installer languages...") : X(u"Updating installer..."));
      if (msg.wParam) logic_.StartListDownloads();
      else logic_.StartSingleDownload();
      return true;
    case 0x784: {
      int result = static_cast<int>(msg.wParam);
      AvailableUpdate update;
      // A scan that reports success but leaves no update to be found counts as result 2, shown as
      // "Update bulletin not found".
      if (logic_.IsNewVersionUpdate() && result == 0 && !Controller().FindAvailableUpdate(&update)) result = 2;
      // The bulletins this installer reads are complete or rejected as a whole.
      const int bulletinState = 0;
      {
        std::lock_guard<std::mutex> guard(lock_);
        updateStatus_ = UpdateStatusFor(result, bulletinState);
      }
      ShowItem(kProgress, false);
      ShowUpdateLine();
      SetItemText(kRetry, X(u"Retry"));
      ShowItem(kRetry, logic_.WasCanceled());
      UpdateButtons();
      return true;
    }
    default: return false;
  }
}

// One button has two roles: after the checks it starts them again, once the old worker has been
// joined, and during them it cancels the run but leaves the wizard open.
bool CPageStart::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  if (id == kRetry) {
    if (!IsLogicAttached()) return true;
    if (logic_.AreChecksFinished()) {
      ShowItem(kRetry, false);
      JoinWorker();
      logic_.RestartChecks();
    } else {
      logic_.CancelChecks(false);
    }
    UpdateButtons();
    return true;
  }
  return CWizardPage::OnCommand(id, code, lParam);
}

// Returning false keeps the wizard from moving on, and some of those paths also end it. The
// unattended path in OnReport calls this too, so a question asked here can appear in either case.
bool CPageStart::OnWizardNext() {
  if (!IsLogicAttached()) return false;
  const int state = logic_.GetValidationState();
  if (state != kValidationPassed && state != kValidationPassedEarlier) {
    wizard_.EndWizard(kWizardCancelled);
    return false;
  }
  // The worker must be done before its results are committed.
  JoinWorker();
  if (!logic_.CommitChecks()) return false;
  bool stop = false, removed = false;
  logic_.CheckExistingInstallation(&stop, &removed);
  if (stop) {
    wizard_.EndWizard(kWizardCancelled);
    return false;
  }
  // A removal moves on at once, past the rights check and the save folder.
  if (removed) return true;
  if (logic_.CheckForAnyoneNeedsAdmin()) {
    wizard_.Ask(X(u"The installer needs administrator privileges to proceed."),
                platform::ui::kMbOk | platform::ui::kMbIconHand);
    return false;
  }
  AvailableUpdate update;
  // The folder is asked for only when an update is really available; declining it ends the wizard.
  if (logic_.IsNewVersionUpdate() && Controller().FindAvailableUpdate(&update) &&
      !wizard_.ChooseInstallerSaveFolder()) {
    wizard_.EndWizard(kWizardCancelled);
    return false;
  }
  return true;
}

// Returns true when the request has been dealt with here, and false after a passed validation,
// which leaves it to the caller. A running validation is paused while the question is open and
// resumed unless the answer is Yes; in the remaining states the wizard ends without asking.
bool CPageStart::OnCancelRequest() {
  const int state = logic_.GetValidationState();
  if (state == kValidationRunning) {
    logic_.PauseValidation();
    const std::u16string question =
        XlateFormat(u"Are you sure you want to stop the data validation process and exit {1}?",
                    wizard_.GetTitle(false).c_str())
            .c_str();
    if (wizard_.Ask(question, platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) == platform::ui::kIdYes) {
      logic_.StopChecks();
      logic_.CancelChecks(true);
      wizard_.EndWizard(kWizardCancelled);
    } else {
      Refresh();
      logic_.ResumeValidation();
    }
    return true;
  }
  if (state == kValidationPassed || state == kValidationPassedEarlier) return false;
  wizard_.EndWizard(kWizardCancelled);
  return true;
}

// Stops the checks with the same two calls, in the same order, as a Yes in OnCancelRequest; the
// Stop button passes false to CancelChecks instead.
bool CPageStart::OnExitConfirmed() {
  logic_.StopChecks();
  logic_.CancelChecks(true);
  return true;
}

}  // namespace installer::wizard
