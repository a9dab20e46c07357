// The commands on the whole job of the active view: compress it into a new job file, save it as a
// template, save it minimised, and compare it with another job file.
#include <wx/utils.h>

#include <memory>
#include <string>
#include <vector>

#include "compare_job.h"
#include "db_transaction.h"
#include "file_dialog.h"
#include "file_dialog_ex.h"
#include "frame_application.h"
#include "framework_ids.h"
#include "framework_strings.h"
#include "internal/active_job.h"
#include "job_paths.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "main_frame.h"
#include "message_box.h"
#include "qvs_string.h"
#include "qvs_xlate.h"
#include "report_window.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "utf.h"
#include "uview.h"
#include "win_app.h"

namespace office {

namespace fw = platform::framework;
namespace ui = platform::ui;

namespace {

// The commands act on the job behind the active view and return quietly when OpenJobOfView finds
// none. Compressing and saving as a template both fill a second KdrxDoc, job document first and
// survey data after it, then give it the chosen path and turn off the name prompt. Compressing
// uses a job with a view and lets its close command do the saving, while the template document has
// no window and is saved directly. Comparing opens another job's survey data beside the current
// one for the length of the report.
constexpr unsigned kCompressJob = 33276;
constexpr unsigned kCompareJob = 33275;
constexpr unsigned kSaveAsTemplate = 33205;
constexpr unsigned kSaveAsMinimised = 33204;
constexpr std::uint32_t kSaveFlags = fw::OFN_OVERWRITEPROMPT | fw::OFN_HIDEREADONLY | fw::OFN_PATHMUSTEXIST;

std::u16string Tr(const char16_t* text) { return std::u16string(Xlate(text).View()); }

// Strips spaces and tabs at both ends and keeps inner ones: "  a b.kdx6 " has its first kept
// character at 2 and its last at 9, so 8 characters remain. Text of blanks alone comes back empty,
// which the callers treat like a cancelled dialog.
std::u16string Trimmed(const std::u16string& text) {
  const std::size_t first = text.find_first_not_of(u" \t");
  // Needed before substr, which throws when its start is npos.
  if (first == std::u16string::npos) return {};
  return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// The initial folder joined with "Untitled" (the name alone without a folder).
std::u16string UntitledIn(const std::u16string& folder) {
  if (folder.empty()) return Tr(u"Untitled");
  // Either kind of slash counts, so "C:/jobs" and "C:/jobs/" lead to the same path without a
  // doubled separator.
  const bool separated = folder.back() == u'/' || folder.back() == u'\\';
  return folder + (separated ? u"" : u"/") + Tr(u"Untitled");
}

// A target that exists and cannot be replaced is refused before anything is made.
bool IsReplaceable(const std::u16string& path) {
  // A path that doesn't exist yet passes at once. On refusal the message is shown here, so callers
  // just return.
  if (!jobpaths::Exists(path) || jobpaths::CanDeleteFile(path)) return true;
  kdx::AppMessageBox(std::u16string(
                         XlateFormat(u"File {1} is not allowed to be modified. If it is open, close it first. ", path.c_str())
                             .View()),
                     ui::kMbOk);
  return false;
}

}  // namespace

void CMainFrame::MapJobCommands() {
  MapCommand(kCompressJob, [this] { OnCompressJob(); });
  MapCommand(kCompareJob, [this] { OnCompareJob(); });
  MapCommand(kSaveAsTemplate, [this] { OnSaveAsTemplate(); });
  MapCommand(kSaveAsMinimised, [this] { OnSaveAsMinimised(); });
}


void CMainFrame::OnCompressJob() {
  KdrxDoc* job = OpenJobOfView(GetActiveView());
  if (!job) return;
  // Checked before the dialog opens, so the copy starts from a job without pending changes.
  if (job->IsModified()) {
    fw::AfxMessageBox(Tr(u"The job has been modified. Save the job before compress."), ui::kMbOk);
    return;
  }
  auto* view = dynamic_cast<kdx::USurveyView*>(GetActiveView());
  kdx::USurveyDoc* oldSurvey = view ? view->GetSurveyDocument() : nullptr;
  if (!oldSurvey) return;
  const std::u16string folder = kdx::GetInitialOpenSaveJobDir();
  UFileDialogEx dialog(false, u"kdx6", UntitledIn(folder), kSaveFlags, Tr(u"kestrad6 Files (*.kdx6)|*.kdx6||"),
                       GetSafeHwnd());
  dialog.m_ofn.lpstrInitialDir = folder;
  dialog.m_ofn.lpstrTitle = fw::AfxLoadString(fw::AFX_IDS_SAVEFILE);
  if (dialog.DoModal() != ui::kIdOk) return;
  const std::u16string path = Trimmed(dialog.GetPathName());
  if (path.empty()) return;
  kdx::SetLastOpenSaveJobDir(path);
  if (!IsReplaceable(path)) return;

  // A new job without the template step receives the copy.
  FrameApplication* app = GetFrameApplication();
  // The flag is a frame member, so it is raised just around this one call. It is lowered before
  // the null checks below, so that an early return can't leave it set for the next new job.
  m_nNewJobWithoutTemplate = 1;
  KdrxDoc* target = app ? app->NewJobInView() : nullptr;
  m_nNewJobWithoutTemplate = 0;
  kdx::USurveyDoc* newSurvey = target ? target->GetSurveyDocument() : nullptr;
  kdxutils::UView* newView = target ? target->GetActiveOrFirstUView() : nullptr;
  if (!newSurvey || !newView) return;

  wxBusyCursor wait;
  kdx::UAppUIMgr::SetTextProgBar(2, Tr(u"Start processing ...").c_str());
  target->SetBeingCompressedTo(true);
  job->CopyDocument(target);
  kdx::UAppUIMgr::SetTextProgBar(10, Tr(u"Processing survey data ...").c_str());
  // The survey data carry the drawings, roads, kerbs, intersections, raw data, drains and
  // sewers of the job: they go across with them.
  oldSurvey->CopyDocument(*newSurvey);
  kdx::UAppUIMgr::SetTextProgBar(70, Tr(u"Processing drawing data ...").c_str());
  kdx::UAppUIMgr::SetTextProgBar(80, Tr(u"Processing road data ...").c_str());
  kdx::UAppUIMgr::SetTextProgBar(90, Tr(u"Processing neutral data ...").c_str());
  kdx::UAppUIMgr::SetTextProgBar(100, u"");
  oldSurvey->ClearIdMap();
  // The survey data and the job document have separate modified flags, and both are set. These
  // flags, the file name and the disabled prompt must all be in place before the close command at
  // the end, which relies on them.
  newSurvey->SetModified(true);
  target->SetModified(1);
  target->SetPreSelectedFileName(path);
  target->SetPromptFileName(false);
  // The choice made in the dialog travels with the new survey data, so it too has to be stored
  // before the close saves them.
  newSurvey->m_nSaveMinimised = dialog.m_bMinimised ? 1 : 0;
  // Closing the new, changed job saves it under the chosen name without asking and removes it.
  if (fw::CFrameWnd* pane = newView->GetParentFrame()) pane->SendMessage(ui::kWmCommand, fw::ID_FILE_CLOSE, 0);
}

void CMainFrame::OnSaveAsTemplate() {
  KdrxDoc* job = OpenJobOfView(GetActiveView());
  if (!job) return;
  const std::u16string folder = kdx::GetLibraryDir(false);
  fw::CFileDialog dialog(false, u"kdxt", UntitledIn(folder), kSaveFlags,
                         Tr(u"kestrad6 Template Files (*.kdxt)|*.kdxt||"), GetSafeHwnd());
  dialog.m_ofn.lpstrInitialDir = folder;
  dialog.m_ofn.lpstrTitle = fw::AfxLoadString(fw::AFX_IDS_SAVEFILE);
  if (dialog.DoModal() != ui::kIdOk) return;
  const std::u16string path = Trimmed(dialog.GetPathName());
  if (path.empty()) return;
  kdx::SetLastOpenDir(path, u"");
  if (!IsReplaceable(path)) return;

  // The template is a job of its own that never gets a window.
  auto target = std::make_unique<KdrxDoc>();
  // Set before the model is created. It is read again below, where it makes the second argument of
  // SetPathName false.
  target->SetTemplateVersion(true);
  // On failure the unique_ptr still owns the document and destroys it on return.
  if (!target->CreateJobModel(path.c_str())) return;
  wxBusyCursor wait;
  job->CopyDocument(target.get());
  if (kdx::USurveyDoc* survey = job->GetSurveyDocument())
    if (kdx::USurveyDoc* copy = target->GetSurveyDocument()) survey->CopyDocument(*copy);
  target->SetModified(1);
  target->SetPathName(path, !target->IsTemplateVersion());
  target->SetPreSelectedFileName(path);
  target->SetPromptFileName(false);
  // No window close triggers a save here, so it is called directly, and before OnCloseDocument,
  // after which the document is gone.
  target->SaveJobFile(path, false);
  target->OnCloseDocument();
  target.release();  // the document's close deletes it
}

void CMainFrame::OnCompareJob() {
  KdrxDoc* job = OpenJobOfView(GetActiveView());
  kdx::USurveyDoc* survey = job ? job->GetSurveyDocument() : nullptr;
  if (!survey) return;
  // Lives until the function returns, so it spans the dialogs, the settings and the report, and it
  // also ends when the user cancels.
  kdx::UDBSQLiteTransaction transaction(survey);
  const bool noSelection = survey->GetSelectionList() == nullptr;
  kdx::UCompareJobSettings settings;
  settings.Load(survey);
  // An existing selection overrides the stored choice when the dialog first appears; the user can
  // still pick another.
  if (!noSelection) settings.m_nChoice = kdx::UCompareJobSettings::kCurrentSelection;
  kdx::UCompareJobDlg dialog(survey, settings, noSelection, nullptr);
  std::unique_ptr<KdrxDoc> other;
  std::vector<std::u16string> temporary;
  // Each pass shows the dialog again with the current settings. Browsing, an empty path and a
  // failed opening all come back here; cancelling returns, and a job that opens ends the loop.
  for (;;) {
    dialog.SetData(settings);
    if (dialog.DoModal() != ui::kIdOk) return;
    dialog.GetData(settings);
    if (settings.m_bBrowse) {
      // Cleared so that the next SetData doesn't hand the browse request back to the dialog.
      settings.m_bBrowse = false;
      // Another job than the open one, or nothing when the user cancels.
      for (;;) {
        fw::CFileDialog browse(true, u"kdx6", u"", fw::OFN_HIDEREADONLY | fw::OFN_PATHMUSTEXIST,
                               Tr(u"Project Files (*.rvp, *.kdx6, *.kdxx)|*.rvp;*.kdx6;*.kdxx||"), GetSafeHwnd());
        browse.m_ofn.lpstrInitialDir = kdx::GetInitialOpenDir(u"");
        browse.m_ofn.lpstrTitle = fw::AfxLoadString(fw::AFX_IDS_OPENFILE);
        // Leaves just the inner loop, with the earlier comparison path unchanged, and the settings
        // dialog opens again.
        if (browse.DoModal() != ui::kIdOk) break;
        const std::u16string chosen = browse.GetPathName();
        // Both paths are lowered first, so a difference in case doesn't make the open job look
        // like another one.
        if (qvs_text::QvsToLower(chosen) == qvs_text::QvsToLower(job->GetPathName())) {
          kdx::AppMessageBox(Tr(u"Job selected is the same as the job open. Please select again."), ui::kMbOk);
          continue;
        }
        kdx::SetLastOpenDir(chosen, u"");
        settings.m_strComparePath = chosen;
        break;
      }
      continue;
    }
    if (settings.m_strComparePath.empty()) {
      kdx::AppMessageBox(Tr(u"Please specify a comparison job."), ui::kMbOk);
      continue;
    }
    // Every attempt gets a fresh document; one that failed to open is destroyed below, not reused.
    other = std::make_unique<KdrxDoc>();
    if (OpenJobSurveyData(other.get(), settings.m_strComparePath, temporary)) break;
    kdx::AppMessageBox(Tr(u"File cannot be opened. It could be in use."), ui::kMbOk);
    other.reset();
  }
  // Reached once the other job is open, so cancelling leaves the stored settings as they were.
  settings.Save(survey);
  survey->SetModified(true);
  wxBusyCursor wait;
  bool selected = false;
  // With the current selection chosen, neither branch runs and the user's selection is used. The
  // selected flag records a selection made here, so that EndSelection later doesn't end the user's
  // own.
  if (settings.m_nChoice == kdx::UCompareJobSettings::kAllObjects) {
    survey->SelectAll(nullptr, 0);
    selected = true;
  } else if (settings.m_nChoice == kdx::UCompareJobSettings::kWholeJob) {
    survey->SelectAll(nullptr, 0x1000000);
    selected = true;
  }
  kdx::UCompareJobRepDoc report(survey, settings);
  // Reads the other job's survey data, so that document must stay open until the report is done.
  report.ListPoints(other->GetSurveyDocument());
  if (kdx::UReportDocument* shown = report.GetReport()) shown->ShowReport(nullptr, 0, nullptr);
  if (selected) survey->EndSelection(false);
  survey->UpdateAllViews(nullptr, 0, nullptr);
  // The comparison job and what opening it unpacked go.
  if (other) other->OnCloseDocument();
  other.release();
  // Runs after the document is closed, so no unpacked file is removed while the job opened from it
  // is still there.
  for (const std::u16string& file : temporary)
    if (!file.empty()) jobpaths::RemoveFile(file);
}

// A pane of another type, or a null one, fails the cast and may close.
bool CMainFrame::CanClosePane(wxWindow* pane) const {
  // A report still being made stays open.
  auto* report = dynamic_cast<kdx::UReportWindowDlg*>(pane);
  return !report || report->m_bState != 0;
}

// Works on the open job itself, without making a second document as compressing does.
void CMainFrame::OnSaveAsMinimised() {
  KdrxDoc* job = OpenJobOfView(GetActiveView());
  if (job) job->SaveAsMinimized();
}

}  // namespace office
