/*
 * Carries out automation requests on the running program: listing, opening, creating and
 * activating jobs, and refreshing their views. Some methods start from the open view panes and
 * climb from a pane's document to its job; OpenJobPaths walks the application's document templates
 * instead. Jobs without a survey document are left out of the lists and of activation. Missing
 * objects, such as the application or a view, lead to false, an empty list or no action.
 */
#include "automation_bridge.h"

#include <algorithm>

#include "job_services.h"
#include "kestrad_app.h"
#include "kdrx_doc.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "uview.h"
#include "win_app.h"

namespace office {

namespace {

// The first view that shows the job's survey data.
kdx::USurveyView* FirstSurveyView(KdrxDoc& job) {
  // GetNextView moves pos on and makes it null after the last view, which ends the loop.
  platform::framework::POSITION pos = job.GetFirstViewPosition();
  while (pos) {
    if (auto* view = dynamic_cast<kdx::USurveyView*>(job.GetNextView(pos))) return view;
  }
  return nullptr;
}

// The job of a pane's document (the job holds its survey data itself, or is a parent of it).
KdrxDoc* JobOfPane(kdxutils::CViewPane* pane) {
  // A null pane, or a document of another type, leaves doc null, so the loop is skipped and null
  // returned.
  auto* doc = pane ? dynamic_cast<kdxutils::UDocument*>(pane->GetDocument()) : nullptr;
  for (kdxutils::UDocument* up = doc; up; up = up->GetParent())
    if (auto* job = dynamic_cast<KdrxDoc*>(up)) return job;
  return nullptr;
}

// Folds only A to Z, independent of locale: "JOB1" matches "job1", but "É" and "é" differ.
bool SameLettersIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
           return lower(x) == lower(y);
         });
}

}  // namespace

std::vector<KdrxDoc*> ProgramAutomationHost::OpenSurveyJobs() {
  std::vector<KdrxDoc*> jobs;
  for (kdxutils::CViewPane* pane : kdxutils::CViewPane::m_ViewPanes) {
    KdrxDoc* job = JobOfPane(pane);
    // Several panes can lead to the same job, so it is added only once, at the place of its first
    // pane.
    if (job && job->GetSurveyDocument() && std::find(jobs.begin(), jobs.end(), job) == jobs.end())
      jobs.push_back(job);
  }
  return jobs;
}

// A job whose path is the same name exactly is preferred; otherwise the first whose path differs
// only in the case of its letters.
bool ProgramAutomationHost::ActivateJobByPath(const std::u16string& path) {
  if (path.empty()) return false;
  kdxutils::CViewPane* found = nullptr;
  // The exact pass goes through the panes before case is ignored, so an earlier pane differing
  // only in case cannot win over an exact match.
  for (bool exact : {true, false}) {
    for (kdxutils::CViewPane* pane : kdxutils::CViewPane::m_ViewPanes) {
      KdrxDoc* job = JobOfPane(pane);
      if (!job || !job->GetSurveyDocument() || !pane->GetView()) continue;
      const std::u16string& name = job->GetPathName();
      if (exact ? name == path : SameLettersIgnoringCase(name, path)) {
        found = pane;
        break;
      }
    }
    // The break above leaves only the inner loop; this one stops the second pass from replacing an
    // exact match.
    if (found) break;
  }
  namespace fw = platform::framework;
  auto* frame = found ? dynamic_cast<fw::CMDIFrameWnd*>(fw::AfxGetMainWnd()) : nullptr;
  if (!frame) return false;
  frame->MDIActivate(found);
  return true;
}

KdrxDoc* ProgramAutomationHost::ActiveJob() { return FindActiveJob().job; }

// Idle means an active view whose current command id is 0. With no active view the answer is
// false, the same as for a busy one.
bool ProgramAutomationHost::IsViewIdle() {
  const office::ActiveJob active = FindActiveJob();
  return active.view && active.view->GetCurrCmdID() == 0;
}

// The survey view lists the job's points and has no scale of its own: zooming redraws it.
bool ProgramAutomationHost::ZoomAll(KdrxDoc& job) {
  kdx::USurveyView* view = FirstSurveyView(job);
  if (!view) return false;
  view->OnUpdate(nullptr, 0, nullptr);
  return true;
}

// The rectangle is ignored; the result is that of ZoomAll, false when the job has no survey view.
bool ProgramAutomationHost::ZoomWindow(KdrxDoc& job, const kdx::UWRect&) { return ZoomAll(job); }

std::vector<std::u16string> ProgramAutomationHost::OpenJobPaths() {
  std::vector<std::u16string> paths;
  CKestradApp* app = GetKestradApp();
  if (!app) return paths;
  // Going by templates rather than panes also finds a job that has no pane, so this list can be
  // longer than that of OpenSurveyJobs.
  for (platform::framework::POSITION t = app->GetFirstDocTemplatePosition(); t;) {
    platform::framework::CDocTemplate* tmpl = app->GetNextDocTemplate(t);
    for (platform::framework::POSITION d = tmpl->GetFirstDocPosition(); d;) {
      if (auto* job = dynamic_cast<KdrxDoc*>(tmpl->GetNextDoc(d)); job && job->GetSurveyDocument())
        paths.push_back(job->GetPathName());
    }
  }
  return paths;
}

bool ProgramAutomationHost::OpenJobFile(const std::u16string& path) {
  CKestradApp* app = GetKestradApp();
  return app && app->OpenDocumentFile(path) != nullptr;
}

bool ProgramAutomationHost::NewJob() {
  CKestradApp* app = GetKestradApp();
  if (!app) return false;
  // OnFileNew's outcome is judged by whether the active job changed. The earlier pointer is only
  // compared, never dereferenced, so it does not matter if that job has closed by then.
  const KdrxDoc* before = FindActiveJob().job;
  app->OnFileNew();
  const KdrxDoc* after = FindActiveJob().job;
  return after && after != before;
}

void ProgramAutomationHost::ShowMainWindow() {
  CKestradApp* app = GetKestradApp();
  if (!app || !app->m_pMainWnd) return;
  app->m_pMainWnd->ShowWindow(platform::framework::SW_SHOW);
  // Showing works for any main window; activation needs a frame window, so another type is only
  // shown.
  if (auto* frame = dynamic_cast<platform::framework::CFrameWnd*>(app->m_pMainWnd)) frame->ActivateFrame();
}

}  // namespace office
