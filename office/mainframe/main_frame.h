// CMainFrame: the office program's main window, a tabbed MDI frame (each job view is a tab) with
// the menu bar of resource 27000, a status bar, the ribbon made from the working copy of the menu
// descriptions, its placement kept in the profile, and the closing sequence that ends the program.
//
// It is also the job's host (office/document/job_host.h): the save timers of the jobs run on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame_progress.h"
#include "frame_ribbon.h"
#include "frame_templates.h"
#include "frame_update_check.h"
#include "job_host.h"
#include "kdx_win_app.h"
#include "ribbon_state.h"
#include "window_state.h"

namespace kdx {
class USurveyDoc;
}

namespace office {

// True only while the main window's close asks every modified job to be saved.
extern bool g_bSavingAtExit;

// The main window's resource id (title, menu bar, accelerators).
inline constexpr std::uint32_t kMainFrameResourceId = 27000;
// Posted by the frame to itself once it exists: the recovery offer of auto-saved jobs.
inline constexpr unsigned kWmPostCreate = 0x0400 + 103;

class CMainFrame : public kdxutils::UXTPMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  CMainFrame();
  ~CMainFrame() override;

  // The program's file prompt for saving a job (name in and out, title, flags): the chosen job
  // version, 0 when cancelled. The job reaches it through the frame as its host.
  using FilePrompt = std::function<std::uint32_t(std::u16string&, std::uint32_t, std::uint32_t)>;
  void SetFilePrompt(FilePrompt prompt) { filePrompt_ = std::move(prompt); }

  // Makes the window and runs the creation steps (status bar, ribbon, the post-creation
  // message). False when the window, its status bar or its ribbon cannot be made.
  bool LoadFrame(std::uint32_t resourceId, std::uint32_t style = 0, platform::framework::CWnd* parent = nullptr,
                 platform::framework::CCreateContext* context = nullptr) override;

  // The saved placement, or the default for the screen, and its writer.
  static void LoadWindowState(CMainFrame* frame, WindowPlacement& placement);
  static void SaveWindowState(CMainFrame* frame);
  // The frame's placement now (show command and normal rectangle).
  WindowPlacement GetWindowPlacement() const;
  void SetWindowPlacement(const WindowPlacement& placement);

  // What the frame's post-creation message runs once the message loop runs (the application's
  // recovery offer of jobs an earlier run left behind).
  void SetPostCreateHandler(std::function<void()> handler) { postCreate_ = std::move(handler); }
  // The application's questions of the job's save road: save a ".kdx6" job as a project
  // (IDYES, IDNO, IDCANCEL), and a message with two buttons of the caller's (IDOK for the first).
  using SaveAsProjectPrompt = std::function<int()>;
  using CustomisedMessagePrompt = std::function<int(const std::u16string& message, const std::u16string& caption,
                                                    const std::u16string& first, const std::u16string& second)>;
  void SetSaveAsProjectPrompt(SaveAsProjectPrompt prompt) { saveAsProject_ = std::move(prompt); }
  void SetCustomisedMessagePrompt(CustomisedMessagePrompt prompt) { customisedMessage_ = std::move(prompt); }

  // Called once by the start-up after the first show; the settings panes of the status bar
  // come with their buttons.
  void AddStatusBarButtons() {}

  // The libraries' templates the jobs ask the frame for (frame_templates.cpp).
  EngineeringTemplates m_engineeringTemplates;
  kdxutils::UDocTemplate* GetEngineeringTemplate(EngineeringTemplate kind) const;

  // Set while the compress command makes its new job: the job skips its template step.
  int m_nNewJobWithoutTemplate = 0;
  // The program (and its arguments) started once this process has ended, set by the
  // available-updates dialog; empty for none.
  std::vector<std::u16string> m_strStartAfterExit;

  // The update check: its checker is made with the window, and a scheduled check starts when
  // the profile says one is due (not in a batch export run).
  FrameUpdateCheck* GetUpdateCheck() const { return updateCheck_.get(); }
  void ScheduledUpdateCheck() { updateCheck_->ScheduledUpdateCheck(); }
  void StartUpdateCheck(int requested) { updateCheck_->StartUpdateCheck(requested); }

  // The ribbon (null before the window is made). Ctrl+F1 minimises and restores it; whether it
  // is minimised is kept in the profile ("Minimized Ribbon") at the next layout pass.
  FrameRibbon* GetRibbon() const { return ribbon_.get(); }
  // The layout pass: places the ribbon and the panes, then notes a change of the ribbon's
  // minimised state in the profile.
  void RecalcLayout();
  // The command of the ribbon element under the mouse (0 when none): the topic of F1's help.
  unsigned GetRibbonHelpCommand() const { return ribbon_ ? ribbon_->HighlightedCommand() : 0; }
  void OnIdleUpdateCmdUI() override;

  // The first show: restores the saved placement, then shows the window.
  bool ShowFirstTime();

  // The survey data of the active survey view, when its job is open and not being deleted; null
  // for a null frame, no active view or another kind of view.
  static kdx::USurveyDoc* GetActiveSurveyDocument(CMainFrame* frame);
  // The folder of the active view's job ("" without a job, a saved path or a separator in it).
  std::u16string GetActiveJobFolder() const;

 protected:
  void OnClose() override;
  void OnTimer(std::uintptr_t id) override;
  void OnDestroy() override;

 private:
  class Host;
  void TrackNormalRect();
  bool CreateRibbon();
  void CreateUpdateChecker();
  static std::string AllUsersFolder();

  std::unique_ptr<Host> host_;
  std::unique_ptr<FrameUpdateCheck> updateCheck_;
  std::unique_ptr<FrameRibbon> ribbon_;
  std::unique_ptr<FrameProgress> progress_;
  RibbonMinimizedState ribbonState_;

  FilePrompt filePrompt_;
  std::function<void()> postCreate_;
  SaveAsProjectPrompt saveAsProject_;
  CustomisedMessagePrompt customisedMessage_;
  int firstShow_ = 1;
  int normal_[4] = {0, 0, 0, 0};  // left, top, right, bottom of the last normal placement
};

// True when the main window is not the active window, or a window holds the mouse capture.
bool IsMainWindowInactive();

}  // namespace office
