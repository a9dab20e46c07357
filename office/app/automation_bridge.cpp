#include "automation_bridge.h"

#include "job_services.h"
#include "kestrad_app.h"
#include "kdrx_doc.h"
#include "survey_doc.h"
#include "survey_view.h"

namespace office {

namespace {

// The first view that shows the job's survey data.
kdx::USurveyView* FirstSurveyView(KdrxDoc& job) {
  platform::framework::POSITION pos = job.GetFirstViewPosition();
  while (pos) {
    if (auto* view = dynamic_cast<kdx::USurveyView*>(job.GetNextView(pos))) return view;
  }
  return nullptr;
}

}  // namespace

KdrxDoc* ProgramAutomationHost::ActiveJob() { return FindActiveJob().job; }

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

bool ProgramAutomationHost::ZoomWindow(KdrxDoc& job, const kdx::UWRect&) { return ZoomAll(job); }

std::vector<std::u16string> ProgramAutomationHost::OpenJobPaths() {
  std::vector<std::u16string> paths;
  CKestradApp* app = GetKestradApp();
  if (!app) return paths;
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
  const KdrxDoc* before = FindActiveJob().job;
  app->OnFileNew();
  const KdrxDoc* after = FindActiveJob().job;
  return after && after != before;
}

void ProgramAutomationHost::ShowMainWindow() {
  CKestradApp* app = GetKestradApp();
  if (!app || !app->m_pMainWnd) return;
  app->m_pMainWnd->ShowWindow(platform::framework::SW_SHOW);
  if (auto* frame = dynamic_cast<platform::framework::CFrameWnd*>(app->m_pMainWnd)) frame->ActivateFrame();
}

}  // namespace office
