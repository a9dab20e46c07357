// The engineering libraries' bases of the program's application object and main window, and
// the ribbon builder.
//
// KDX_WinApp: the application base. Its virtual operations let the libraries' commands reach
// the job behind the active view; the program overrides them (the defaults do nothing).
// UXTPMDIFrameWnd: the main window base, the framework's tabbed MDI frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame_wnd.h"
#include "win_app.h"

namespace kdxutils {

namespace fw = platform::framework;

class KDX_WinApp : public fw::CWinApp {
  DECLARE_DYNAMIC(KDX_WinApp)

 public:
  explicit KDX_WinApp(std::u16string_view appName = {}) : CWinApp(appName) {}

  virtual void ShowManualForActiveView() {}
  virtual bool ExportActiveJobAsProject(const std::u16string& /*folder*/) { return true; }
  virtual bool ExportActiveJob(const std::u16string& /*folder*/, std::u16string& /*path*/,
                               const std::u16string& /*fileName*/, int /*format*/) {
    return false;
  }
  virtual std::u16string GetActiveJobName() { return {}; }
  virtual bool ImportIntoActiveJob(const std::u16string& /*path*/) { return false; }
  virtual bool SetLayerInActiveView() { return false; }
  virtual std::intptr_t ForwardToCloudManager1(std::intptr_t /*argument*/) { return 0; }
  virtual std::intptr_t ForwardToCloudManager2(std::intptr_t /*argument*/) { return 0; }
  virtual std::intptr_t ForwardToCloudManager3(bool /*flag*/) { return 0; }
};

class UXTPMDIFrameWnd : public fw::CMDIFrameWnd {
  DECLARE_DYNCREATE(UXTPMDIFrameWnd)
};

// Builds the main window's ribbon for `view` (null: the frame's own ribbon) from the working
// copy of the menu descriptions, the "*.xml" files of the folder "Menu" in the temporary
// folder. Recorded as "UpdateRibbonBar" (frame, view, number of descriptions found); answers 0
// when the folder is missing or holds no description, else the scripted answer (default 1).
int UpdateRibbonBar(fw::CFrameWnd* frame, fw::CView* view);

// The folder of the menu descriptions, ending with '/'; "" without a temporary folder.
std::u16string RibbonDescriptionFolder();
// The file name of the ribbon description for a view: "kdxMain-<ribbon name>.xml" of an
// engineering view when the folder holds it, else the main window's "kdxMain-Frame.xml".
std::u16string RibbonDescriptionName(fw::CView* view);

}  // namespace kdxutils
