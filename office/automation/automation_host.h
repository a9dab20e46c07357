// What the automation server needs of the program that runs it. The office program implements
// this over its main window and views; the test host over one job without windows.
#pragma once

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
};

}  // namespace office::automation
