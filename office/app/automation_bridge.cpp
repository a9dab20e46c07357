#include "automation_bridge.h"

#include "job_services.h"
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

}  // namespace office
