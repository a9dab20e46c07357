/*
 * Runs the installation and shows how far it has come. The logic reports through the sink methods,
 * which mostly store values in shared_ under lock_ and then post a message. OnMessage takes a copy
 * under the same lock and updates the controls from that copy, so the lock is not held while
 * drawing. ShowPhase decides which of two control groups, install and download, is visible and
 * where it stands. OnDeferredInit starts the work once, and the final report either ends the
 * wizard or moves it to the next page.
 */
#include "page_progress.h"

#include <wx/app.h>
#include <wx/gauge.h>

#include "InstallerOptions.h"
#include "banner_ctrl.h"
#include "installer_wizard_dlg.h"
#include "message_box.h"
#include "qvs_xlate.h"
#include "ui_thread.h"
#include "utf.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kInstallBar = 1051, kPhaseText = 1050, kStepText = 1056;
constexpr int kDownloadBar = 1052, kDownloadCaption = 1054, kDownloadName = 1055, kDownloadSize = 1053;
constexpr int kBanner = 1075;
// The controls of a group are moved and shown together. Their distances are measured from
// kPhaseText in this group and from kDownloadCaption in the other.
constexpr int kInstallGroup[] = {kPhaseText, kInstallBar, kStepText};
constexpr int kDownloadGroup[] = {kDownloadCaption, kDownloadSize, kDownloadBar, kDownloadName};
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

CPageProgress::CPageProgress(PageProgressLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(114, 113, 115, 111), wizard), logic_(logic) {
  logic_.SetObserver(this);
}

CPageProgress::~CPageProgress() { SetLogicAttached(false); }

void CPageProgress::SetLogicAttached(bool attached) {
  // Compared with the old state, so the observer changes only when attachment really does.
  if (attached != IsLogicAttached()) logic_.SetObserver(attached ? this : nullptr);
  CWizardPage::SetLogicAttached(attached);
}

bool CPageProgress::OnInitDialog() {
  CWizardPage::OnInitDialog();
  // The template's picture static becomes the banner control.
  if (wxWindow* plain = FindWindow(kBanner)) {
    const wxRect rect = plain->GetRect();
    // The place is read first, since the new control takes over the rectangle and the id of the
    // destroyed one.
    plain->Destroy();
    banner_ = new CBannerCtrl(this, kBanner, rect.GetPosition(), rect.GetSize());
  }
  return true;
}

// A negative value means no estimate and gives an empty text. Up to 60 the seconds are shown as
// they are; above that whole minutes, rounded down: 60 gives "60 seconds remaining" and 150 gives
// 2 minutes.
std::u16string CPageProgress::RemainingTimeText(int64_t seconds) {
  if (seconds < 0) return {};
  if (seconds <= 60)
    return XlateFormat(u"{1} seconds remaining",
                       CQvsStringW(std::u16string_view(platform::text::U16(std::to_string(seconds)))))
        .c_str();
  return XlateFormat(u"{1} minutes remaining",
                     CQvsStringW(std::u16string_view(platform::text::U16(std::to_string(seconds / 60)))))
      .c_str();
}

// --- The worker's reports ---

void CPageProgress::BeginInstallProgress(int32_t totalUnits) {
  std::lock_guard<std::mutex> guard(lock_);
  // State 0 means running: only then does message 0x7e8 move the bar.
  shared_.installState = 0;
  shared_.installTotal = totalUnits;
}

void CPageProgress::ReportInstallProgress(const CQvsStringW& itemText, int32_t doneUnits) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Without a total there is no percentage, and the division below would fail.
    if (shared_.installTotal == 0) return;
    // Widened to 64 bits because the product can exceed 32: 30,000,000 units times 100 is
    // 3,000,000,000. With a total of 40,000,000 units the result is 75.
    shared_.percent = static_cast<int32_t>(static_cast<int64_t>(doneUnits) * 100 / shared_.installTotal);
    shared_.itemText = itemText;
  }
  PostToPage(0x7e8);
}

void CPageProgress::InstallFinished(bool succeeded, bool madeChanges, bool endWizard) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    shared_.endWizard = endWizard;
    // 4 is failure, 2 success with changes and 3 success without any. OnMessage acts on these once
    // and then sets the state to 5.
    shared_.installState = !succeeded ? 4 : madeChanges ? 2 : 3;
  }
  PostToPage(0x7e8);
}

bool CPageProgress::ConfirmAbort() {
  bool abort = false;
  // The lambda writes to the local variable by reference, so the answer can be returned only after
  // it has run on the UI thread.
  RunOnUiThread([&] {
    const std::u16string question = X(u"Are you sure you want to abort installation?");
    abort = QvsMessageBoxEx(Handle(), question.c_str(), wizard_.GetTitle(true).c_str(),
                            platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) == platform::ui::kIdYes;
    if (!abort) {
      Refresh();
      wizard_.Refresh();
    }
  });
  return abort;
}

void CPageProgress::ReportDownloadProgress(const CQvsStringW& name, uint64_t doneBytes) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    shared_.downloadDone = doneBytes;
    shared_.downloadName = name;
  }
  PostToPage(0x7ed);
}

void CPageProgress::BeginDownload(uint64_t totalBytes) {
  std::lock_guard<std::mutex> guard(lock_);
  // State 0 marks a download that has begun but is not yet displayed; the first download message
  // turns it into 1.
  shared_.downloadState = 0;
  shared_.downloadTotal = totalBytes;
}

void CPageProgress::DownloadFinished(int error) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // 2 is success and 4 is failure. OnDownloadMessage replaces either with 5 once it has
    // announced the end.
    shared_.downloadState = error == 0 ? 2 : 4;
  }
  PostToPage(0x7ed);
}

void CPageProgress::SetRemainingTime(int64_t seconds) {
  remainingSeconds_ = seconds;
  PostToPage(0x7fc);
}

void CPageProgress::BeginSteps(int32_t count) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Steps count from zero again, as StepStarted and StepDone only add to the percentage.
    shared_.percent = 0;
    shared_.stepCount = count;
    shared_.stepText.Empty();
  }
  PostToPage(0x80b);
}

void CPageProgress::StepStarted(const CQvsStringW& text) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Each step gives half its share when it starts and half when it is done. With five steps that
    // is 10 each time, so the bar stands at 10 during the first step and at 20 after it. The
    // division rounds down, and the test keeps a count of zero out of it.
    if (shared_.stepCount > 0) shared_.percent += 100 / (2 * shared_.stepCount);
    shared_.stepText = text;
  }
  PostToPage(0x806);
}

void CPageProgress::StepDone() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Makes the display ready for the next download: the 5 left by one that has ended would make
    // OnDownloadMessage return without drawing.
    shared_.downloadState = 0;
    if (shared_.stepCount > 0) shared_.percent += 100 / (2 * shared_.stepCount);
  }
  PostToPage(0x810);
}

void CPageProgress::KeepWizardOnTop() {
  CInstallerWizardDlg* wizard = &wizard_;
  // CallAfter runs the lambda later from the event loop. It captures the wizard and not the page,
  // so it does not depend on the page still being there.
  wxTheApp->CallAfter([wizard] { wizard->SetStayOnTop(true); });
}

void CPageProgress::SetProgress(const CQvsStringW& itemText, int32_t percent) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    shared_.percent = percent;
    shared_.itemText = itemText;
  }
  PostToPage(0x801);
}

// --- The page ---

void CPageProgress::SetInstallBar(int percent) {
  // Out-of-range values are limited to the gauge's range of 0 to 100, and a missing bar is
  // ignored.
  if (auto* bar = dynamic_cast<wxGauge*>(FindWindow(kInstallBar))) bar->SetValue(std::clamp(percent, 0, 100));
}

void CPageProgress::ArrangeGroups(GroupLayout layout) {
  auto place = [this](const int* ids, size_t count, int groupTop, int ownTop, bool show) {
    for (size_t i = 0; i < count; ++i) {
      wxWindow* w = FindWindow(ids[i]);
      if (!w) continue;
      // Positions are always worked out from the homes saved by OnShown, never from where a
      // control stands now, so repeated changes of layout do not add up.
      const wxPoint home = homes_[ids[i]];
      // Keeps the distances within the group. With an own top of 100 and a new top of 150, a
      // control at home on 112 moves to 162.
      w->Move(home.x, groupTop + (home.y - ownTop));
      w->Show(show);
    }
  };
  const size_t installCount = std::size(kInstallGroup), downloadCount = std::size(kDownloadGroup);
  switch (layout) {
    // A group shown alone sits midway between the two home positions; with both shown, each keeps
    // its own.
    case kInstallOnly:
      place(kInstallGroup, installCount, middleTop_, installTop_, true);
      place(kDownloadGroup, downloadCount, downloadTop_, downloadTop_, false);
      break;
    case kDownloadOnly:
      place(kInstallGroup, installCount, installTop_, installTop_, false);
      place(kDownloadGroup, downloadCount, middleTop_, downloadTop_, true);
      break;
    case kBoth:
      place(kInstallGroup, installCount, installTop_, installTop_, true);
      place(kDownloadGroup, downloadCount, downloadTop_, downloadTop_, true);
      break;
  }
}

void CPageProgress::ShowPhase(int kind) {
  // Remembered because later messages pick their text, and the place for the download name,
  // according to the phase.
  phase_ = kind;
  SetText(kStepText, u"");
  SetInstallBar(0);
  // Removal phases also occur outside an uninstallation. In that case the layout is left alone and
  // the text speaks of removing files.
  const bool uninstall = Controller().GetNavigator().GetWizardMode() == kModeUninstall;
  switch (kind) {
    case kPhaseInstall:
      ArrangeGroups(logic_.HasPendingDownloads() ? kBoth : kInstallOnly);
      ShowItem(kStepText, true);
      SetText(kPhaseText, X(u"Installing..."));
      break;
    case kPhaseWipe:
      ArrangeGroups(kInstallOnly);
      SetText(kPhaseText, X(u"Cleaning installation folders..."));
      break;
    case kPhaseDownloadNewVersion:
      ArrangeGroups(kDownloadOnly);
      ShowItem(kStepText, false);
      SetText(kPhaseText, X(u"Downloading installer of the new version..."));
      break;
    case kPhaseRemoveFiles:
    case kPhaseUninstall:
      if (uninstall) ArrangeGroups(kInstallOnly);
      ShowItem(kStepText, true);
      SetText(kPhaseText, uninstall ? X(u"Uninstalling...") : X(u"Removing files..."));
      break;
    case kPhaseRedistributables:
      ArrangeGroups(logic_.NeedsRedistDownload() ? kBoth : kInstallOnly);
      SetText(kPhaseText, X(u"Installing redistributables..."));
      break;
    case kPhaseRemovePrevious:
      ArrangeGroups(kInstallOnly);
      // Ends the stay-on-top state that KeepWizardOnTop may have set, before the old installation
      // is removed.
      wizard_.SetStayOnTop(false);
      SetText(kPhaseText, X(u"Removing old installation..."));
      break;
    // A phase without a case keeps the layout and caption, but the bar and step text have already
    // been reset.
    default: break;
  }
  Refresh();
  // Paints at once instead of waiting for the next paint event, so the new phase is visible before
  // further work.
  Update();
}

void CPageProgress::LoadBanners() {
  if (!banner_) return;
  // Also run when the layout changes, so the earlier banners are removed before those of the new
  // layout are added.
  banner_->ClearBanners();
  int added = 0;
  for (int i = 0; i < logic_.GetBannerCount(); ++i) {
    CQvsStringW path, link;
    logic_.GetBanner(i, currentLayout, &path, &link);
    // An empty path means no picture for this layout. Only banners really added are counted, and
    // with none the control is hidden.
    if (path.IsEmpty()) continue;
    banner_->AddBanner(path.c_str(), link.c_str());
    ++added;
  }
  if (added > 0) {
    banner_->Show();
    banner_->StartRotation(logic_.GetBannerDelay());
  } else {
    banner_->Hide();
  }
  CenterControlHorizontally(kBanner);
}

void CPageProgress::OnShown() {
  for (int id : {kPhaseText, kStepText, kDownloadCaption, kDownloadName, kDownloadSize}) SetText(id, u"");
  // The home positions have to be saved before ShowPhase, which moves the controls by them.
  for (int id : kInstallGroup)
    if (wxWindow* w = FindWindow(id)) homes_[id] = w->GetPosition();
  for (int id : kDownloadGroup)
    if (wxWindow* w = FindWindow(id)) homes_[id] = w->GetPosition();
  installTop_ = homes_[kPhaseText].y;
  downloadTop_ = homes_[kDownloadCaption].y;
  // With tops of 100 and 200, a group shown alone starts at 150.
  middleTop_ = (installTop_ + downloadTop_) / 2;
  ShowPhase(kPhaseInstall);
  for (int id : {kInstallBar, kDownloadBar})
    if (auto* bar = dynamic_cast<wxGauge*>(FindWindow(id))) {
      bar->SetRange(100);
      bar->SetValue(0);
    }
  shownAt_ = std::chrono::steady_clock::now();
  LoadBanners();
  CWizardPage::OnShown();
}

void CPageProgress::OnLayoutChanged() {
  CWizardPage::OnLayoutChanged();
  LoadBanners();
}

void CPageProgress::OnDeferredInit() {
  CWizardPage::OnDeferredInit();
  if (started_ || !IsLogicAttached()) return;
  // Set before the start, so that another deferred init cannot begin a second installation.
  started_ = true;
  logic_.StartInstallation();
}

bool CPageProgress::OnCancelRequest() {
  if (!IsLogicAttached()) return true;
  // The logic pauses the work while it asks; a yes aborts it and a no lets it go on.
  if (logic_.PauseAndAsk()) logic_.AbortInstallation();
  else logic_.ResumeInstallation();
  return true;
}

void CPageProgress::OnDownloadMessage() {
  Shared now;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (shared_.downloadState == 0) shared_.downloadState = 1;
    else if (shared_.downloadState == 2 || shared_.downloadState == 4) {
      now = shared_;
      shared_.downloadState = 5;
      // 12 and 14 exist only in this copy and mean that the end was seen just now. The shared
      // state is already 5, so messages still queued do not announce the end again.
      now.downloadState = now.downloadState == 2 ? 12 : 14;  // ended now
    }
    if (now.downloadState < 10) now = shared_;
  }
  auto* bar = dynamic_cast<wxGauge*>(FindWindow(kDownloadBar));
  if (now.downloadState == 12 || now.downloadState == 14) {
    if (bar) bar->SetValue(100);
    ShowItem(kDownloadSize, false);
    ShowItem(kDownloadName, false);
    SetText(kDownloadCaption, now.downloadState == 12 ? X(u"Download completed") : X(u"Download failed"));
    return;
  }
  // Leaves out messages that arrive after the end was announced.
  if (now.downloadState != 1) return;
  SetText(kDownloadCaption, X(u"Downloading..."));
  ShowItem(kDownloadSize, true);
  const uint64_t totalKiB = now.downloadTotal >> 10, doneKiB = now.downloadDone >> 10;
  // Worked out in KiB: 3 MiB of 12 MiB is 3072 * 100 / 12288 = 25. A total below 1024 bytes
  // becomes 0 KiB, and the bar then stays at 0 instead of dividing by it.
  if (bar) bar->SetValue(totalKiB == 0 ? 0 : static_cast<int>(std::min<uint64_t>(100, doneKiB * 100 / totalKiB)));
  CQvsStringW size;
  size.Format(u"%.2f Mb/%.2f Mb", static_cast<double>(now.downloadDone) / 1048576.0,
              static_cast<double>(now.downloadTotal) / 1048576.0);
  SetText(kDownloadSize, size.c_str());
  // During the redistributables the name of the download goes to the step line, and its usual
  // field is hidden.
  if (phase_ == kPhaseRedistributables) {
    ShowItem(kDownloadName, false);
    SetText(kStepText, now.downloadName.c_str());
  } else if (GetItemText(kDownloadName) != now.downloadName.c_str()) {
    // Written only when the name differs, as this runs for each progress message.
    SetText(kDownloadName, now.downloadName.c_str());
  }
}

bool CPageProgress::OnMessage(platform::ui::Message& msg) {
  switch (msg.id) {
    case 0x7e3: ShowPhase(static_cast<int>(msg.wParam)); return true;
    case 0x7e8: {
      Shared now;
      {
        std::lock_guard<std::mutex> guard(lock_);
        // Copied before the state becomes 5, so exactly one message sees the end; later ones find
        // 5 and return.
        now = shared_;
        if (shared_.installState >= 2 && shared_.installState <= 4) shared_.installState = 5;
      }
      if (now.installState == 0) {
        SetInstallBar(now.percent);
        return true;
      }
      if (now.installState < 2 || now.installState > 4) return true;
      if (wizard_.Options().takeTimes) {
        CQvsStringW elapsed;
        elapsed.Format(
            u"Elapsed: %d",
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - shownAt_).count()));
        QvsMessageBoxEx(Handle(), elapsed.c_str(), u"", platform::ui::kMbOk);
      }
      if (banner_) banner_->ClearBanners();
      // A failure that ends the wizard is reported as cancelled, both kinds of success as
      // finished. Otherwise the next page follows.
      if (now.endWizard) wizard_.EndWizard(now.installState == 4 ? kWizardCancelled : kWizardFinished);
      else platform::ui::PostMessage(wizard_.Handle(), kMsgWizardNext, 0, 0);
      return true;
    }
    case 0x7ed: OnDownloadMessage(); return true;
    case 0x7f2:
      // When the wait is over, the caption goes back to the one that fits the current phase.
      SetText(kPhaseText, msg.wParam ? X(u"Waiting for download...")
                                     : (phase_ == kPhaseRedistributables ? X(u"Installing redistributables...")
                                                                         : X(u"Installing...")));
      return true;
    case 0x7f7:
      SetText(kPhaseText, msg.wParam ? X(u"Validating...") : X(u"Installing..."));
      // The step text is hidden during validation and returns with the message that ends it.
      ShowItem(kStepText, msg.wParam == 0);
      return true;
    case 0x7fc: SetText(kStepText, RemainingTimeText(remainingSeconds_)); return true;
    // These three messages share the percentage in shared_; only the start of a step also brings a
    // new text.
    case 0x801:
    case 0x810:
    case 0x806: {
      Shared now;
      {
        std::lock_guard<std::mutex> guard(lock_);
        now = shared_;
      }
      SetInstallBar(now.percent);
      if (msg.id == 0x806) {
        SetText(kStepText, now.stepText.c_str());
        ShowItem(kStepText, true);
      }
      return true;
    }
    case 0x80b:
      // ShowPhase clears the step text and the bar, which suits the percentage that BeginSteps has
      // just set to zero.
      ShowPhase(kPhaseRedistributables);
      ShowItem(kStepText, true);
      return true;
    default: return false;
  }
}

}  // namespace installer::wizard
