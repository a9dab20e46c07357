// The office program's side of the automation server: what the server asks of the program (the
// active job, whether its view is idle, zooming) answered from the main window's active view, and
// the whole-job calls (the open jobs, File Open, File New, the main window to the front) answered
// by the application object.
#pragma once

#include "automation_host.h"

namespace office {

class ProgramAutomationHost : public automation::AutomationHost {
 public:
  KdrxDoc* ActiveJob() override;
  bool IsViewIdle() override;
  bool ZoomAll(KdrxDoc& job) override;
  bool ZoomWindow(KdrxDoc& job, const kdx::UWRect& window) override;

  std::vector<std::u16string> OpenJobPaths() override;
  bool OpenJobFile(const std::u16string& path) override;
  bool NewJob() override;
  void ShowMainWindow() override;
  // The jobs shown in the main window's panes, and bringing one of them to the front.
  std::vector<KdrxDoc*> OpenSurveyJobs() override;
  bool ActivateJobByPath(const std::u16string& path) override;
};

}  // namespace office
