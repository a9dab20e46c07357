// What the automation server needs of the program that runs it. The office program implements
// this over its main window and views; the test host over one job without windows.
#pragma once

#include <string>
#include <vector>

#include "kdx_types.h"

namespace office {
class KdrxDoc;
}

namespace office::automation {

class AutomationHost {
 public:
  virtual ~AutomationHost() = default;
  // The job document shown in the active view pane, or null (no pane, or its document is no job).
  virtual office::KdrxDoc* ActiveJob() = 0;
  // True when the active pane shows a survey view in which no interactive command runs.
  virtual bool IsViewIdle() = 0;
  // Zooms the job's first view to everything, or to the window; false when the job shows no view.
  virtual bool ZoomAll(office::KdrxDoc& job) = 0;
  virtual bool ZoomWindow(office::KdrxDoc& job, const kdx::UWRect& window) = 0;

  // ---- Whole jobs (the job-level calls) ----
  // The paths of the open jobs, in the program's order; by default the active job's alone.
  virtual std::vector<std::u16string> OpenJobPaths();
  // Opens a job file as the program's File Open does; false when no document was opened.
  virtual bool OpenJobFile(const std::u16string& /*path*/) { return false; }
  // Runs the program's new-job command to its end; true when a new job was made.
  virtual bool NewJob() { return false; }
  // Shows the main window and brings it to the front; nothing without one.
  virtual void ShowMainWindow() {}
  // Open jobs and the job in front (site information, job selection).
  // The jobs open in the program, each once; by default the active job alone.
  virtual std::vector<office::KdrxDoc*> OpenSurveyJobs() {
    office::KdrxDoc* job = ActiveJob();
    return job ? std::vector<office::KdrxDoc*>{job} : std::vector<office::KdrxDoc*>{};
  }
  // Brings the open job of that path to the front (its view gets the focus); false when no open
  // job with a view has that path.
  virtual bool ActivateJobByPath(const std::u16string& path) {
    (void)path;
    return false;
  }
};

}  // namespace office::automation
