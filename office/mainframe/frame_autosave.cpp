// The main window's save timers: the automatic save of the active view's job (timer 258) and the
// save reminder (timer 255). Both are one-shot: each handler kills its timer first and every way
// that wants another event arms it again.
#include <string>

#include "auto_save_dlg.h"
#include "frame_application.h"
#include "framework_ids.h"
#include "internal/active_job.h"
#include "job_host.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "main_frame.h"
#include "message_box.h"
#include "qvs_formats.h"
#include "qvs_xlate.h"
#include "site_link_manager.h"
#include "uview.h"

namespace office {

namespace ui = platform::ui;
namespace fw = platform::framework;

namespace {

// Retries while there is no job to save or to remind of.
constexpr std::uint32_t kAutoSaveRetryMs = 10000;
constexpr std::uint32_t kReminderRetryMs = 9950;
constexpr std::uint32_t kMinuteMs = 60000;

bool IsOpeningDocument() {
  const FrameApplication* app = GetFrameApplication();
  return app && app->IsOpeningDocument();
}

}  // namespace

void CMainFrame::OnTimer(std::uintptr_t id) {
  if (id == kdx::kSiteLinkTimer) {
    // The site-link manager's timer: it keeps and ends it itself.
    kdx::CYardcastManager::StartRemoteConnections();
    UXTPMDIFrameWnd::OnTimer(id);
    return;
  }
  if (id == kAutoSaveTimer) {
    OnAutoSaveTimer();
    return;
  }
  if (id == kSaveReminderTimer) {
    OnSaveReminderTimer();
    return;
  }
  UXTPMDIFrameWnd::OnTimer(id);
}

namespace {

void ReportAutoSaveFailures(int failures) {
  const std::u16string count = std::u16string(qvs_formats::IntToString(failures).View());
  kdx::AppMessageBox(std::u16string(XlateFormat(u"({1}) failed to auto save", count.c_str()).View()),
                     ui::kMbOk | ui::kMbIconExclamation);
}

}  // namespace

void CMainFrame::OnAutoSaveTimer() {
  fw::CWnd::KillTimer(kAutoSaveTimer);
  int failures = 0;
  bool nothingSaved = AutoSaveActiveJob(failures);
  if (failures > 0) {
    ReportAutoSaveFailures(failures);
    nothingSaved = false;
  }
  // Without a job the automatic save looks again shortly; a save arms the timer itself.
  if (nothingSaved) fw::CWnd::SetTimer(kAutoSaveTimer, kAutoSaveRetryMs);
}

void CMainFrame::OnRecoveryArchiveWritten(bool written) {
  if (written || IsDestroying()) return;
  // The recovery copy is the automatic save's work: its failure is reported as the save's, and
  // the automatic save stays off until a save, an open or the program settings start it again.
  fw::CWnd::KillTimer(kAutoSaveTimer);
  ReportAutoSaveFailures(1);
}

bool CMainFrame::AutoSaveActiveJob(int& failures) {
  failures = 0;
  fw::CView* view = GetActiveView();
  if (!dynamic_cast<kdxutils::UView*>(view)) return true;
  KdrxDoc* job = ActiveJobOfView(view);
  if (!job) return true;
  return AutoSaveJob(job, failures);
}

bool CMainFrame::AutoSaveJob(KdrxDoc* job, int& failures) {
  auto* view = dynamic_cast<kdxutils::UView*>(GetActiveView());
  if (!view || !job) return false;
  const bool busy = job == ActiveJobOfView(view) && (view->GetCurrCmdID() != 0 || job->GetCurrentOperation());
  if (busy || job->IsBeingDeleted() || IsOpeningDocument() || !job->IsModelCreated() || job->IsCloseConfirmed() ||
      !job->IsModified()) {
    // Nothing to save now: the automatic save comes back at its interval, so that a job that is
    // busy or unchanged at this moment is still saved once it has changed.
    if (kdx::GetAutoActualSaveFlag() && kdx::GetDefaultAutoActualSaveInterval() > 0)
      fw::CWnd::SetTimer(kAutoSaveTimer, static_cast<std::uint32_t>(kdx::GetDefaultAutoActualSaveInterval()) * kMinuteMs);
    return false;
  }
  const std::u16string path = job->GetPathName();
  if (job->DoSaveEx(path.c_str(), false, true)) return false;
  ++failures;
  return true;
}

void CMainFrame::OnSaveReminderTimer() {
  fw::CWnd::KillTimer(kSaveReminderTimer);
  bool shown = false;
  auto* view = dynamic_cast<kdxutils::UView*>(GetActiveView());
  KdrxDoc* job = view ? ActiveJobOfView(view) : nullptr;
  if (job && !job->IsBeingDeleted() && view->GetCurrCmdID() == 0 && !job->GetCurrentOperation() &&
      !IsOpeningDocument() && !IsMainWindowInactive() && job->IsModelCreated() && !job->IsCloseConfirmed() &&
      job->IsModified() && !kdx::IsRunAsExporter()) {
    UAutoSaveDlg dialog(nullptr);
    const int answer = dialog.DoModal();
    if (answer == ui::kIdCancel) {
      // The interval typed in the reminder is not taken.
      fw::CWnd::SetTimer(kSaveReminderTimer, static_cast<std::uint32_t>(kdx::GetAutoSaveInterval()) * kMinuteMs);
    } else {
      if (answer == ui::kIdOk) SendMessage(ui::kWmCommand, fw::ID_FILE_SAVE, 0);
      kdx::SetAutoSaveInterval(dialog.m_nInterval);
      fw::CWnd::SetTimer(kSaveReminderTimer, static_cast<std::uint32_t>(dialog.m_nInterval) * kMinuteMs);
    }
    shown = true;
  }
  if (!shown) fw::CWnd::SetTimer(kSaveReminderTimer, kReminderRetryMs);
}

}  // namespace office
