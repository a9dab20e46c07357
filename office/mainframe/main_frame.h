// CMainFrame: the office program's main window, a tabbed MDI frame (each job view is a tab) with
// the menu bar of resource 27000, a status bar, the ribbon made from the working copy of the menu
// descriptions, its placement kept in the profile, and the closing sequence that ends the program.
//
// It is also the job's host (office/document/job_host.h): the save timers of the jobs run on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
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

class wxIconBundle;
class wxTimer;
class wxMenu;
class wxWindow;

namespace kdx {
class USurveyDoc;
}
namespace kdxutils {
class UStatusBar;
}

namespace office {

class KdrxDoc;
class CSettingsButton;
class CStatusButton;

// True only while the main window's close asks every modified job to be saved.
extern bool g_bSavingAtExit;

// The main window's resource id (title, menu bar, accelerators).
inline constexpr std::uint32_t kMainFrameResourceId = 27000;
// The program's icon (an SVG picture of the resources).
inline constexpr std::uint32_t kProgramIconId = 100;
// Posted by the frame to itself once it exists: the recovery offer of auto-saved jobs.
inline constexpr unsigned kWmPostCreate = 0x0400 + 103;
// The status-bar message of a command (wParam its string id, lParam a text or 0).
inline constexpr unsigned kWmSetMessageString = 0x0362;
// Placing a toolbar that has no title (sent by the toolbars).
inline constexpr unsigned kWmPlaceUntitledToolbar = 0x0400 + 102;
// The hints window (a command of the frame).
inline constexpr unsigned kShowHintsCommand = 56010;
// The recovery archive of an automatic save was written (wParam 1) or not (0).
inline constexpr unsigned kWmRecoveryArchiveWritten = 0x0400 + 110;
// Exit through the close box: the frame's command that keeps the toolbars' states first.
inline constexpr unsigned kExitCommand = 33020;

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
  // Whether the window is maximized, or was placed maximized and the window manager has not
  // maximized it yet (its size is then still the one it had before).
  bool IsShownMaximized() const;

  // Called once by the start-up after the first show: the five settings panes of the status bar
  // with their buttons, after the message pane (frame_status.cpp).
  void AddStatusBarButtons();
  kdxutils::UStatusBar* GetStatusBar() const;
  // The settings button of a kind (0 to 4), null before it is made.
  CSettingsButton* GetSettingsButton(int kind) const { return m_pSettingsButtons[static_cast<std::size_t>(kind)]; }
  CStatusButton* GetStopLoadingButton() const { return m_pStopLoadingButton; }
  // The idle text of the views (0x8065), shown in the message pane while nothing else is.
  const std::u16string& GetIdleStatusText() const { return m_strIdleStatusText; }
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

  // The print preview of a view takes the place of the documents, bars and menu (frame_preview.cpp).
  void OnSetPreviewMode(bool preview, platform::framework::CPrintPreviewState* state) override;

  // The program's icon in the sizes the window manager asks for (none when missing).
  static wxIconBundle ProgramIcons();

  // The first show: restores the saved placement, then shows the window.
  bool ShowFirstTime();

  // The automatic save of the active view's job (frame_autosave.cpp). True when there was no job
  // to save or the save failed (`failures` then counts it).
  bool AutoSaveActiveJob(int& failures);
  // The automatic save of one job, unless it is busy (a command of the active view, an
  // operation), being deleted, not ready, closing or unchanged; true when the save failed.
  bool AutoSaveJob(KdrxDoc* job, int& failures);

  // Files dropped on the frame (frame_drop.cpp): one file is imported into the active view's job
  // when its kind allows, otherwise each is opened as a document.
  void OnDropFiles(const platform::framework::DroppedFiles& drop);

  // The survey data of the active survey view, when its job is open and not being deleted; null
  // for a null frame, no active view or another kind of view.
  static kdx::USurveyDoc* GetActiveSurveyDocument(CMainFrame* frame);
  // The folder of the active view's job ("" without a job, a saved path or a separator in it).
  std::u16string GetCurrentJobFolder() const;
  // Opens a folder with the desktop's file manager: 0 the data folder, 1 the library folder, 2 the
  // temporary folder, 3 the current job's folder; a folder that is not set is only reported.
  void OpenFolder(int kind);
  // Every modified document shown in a pane is offered to be saved (its job asks); the pane's
  // document counts as saved afterwards.
  void OnSaveAllModified();
  // The open survey documents read their libraries again; an active survey view redraws them.
  void RefreshSurveyLibraries();
  // Sends every view of the panes (and the views linked to it) its background colour; answers
  // the number of panes visited.
  int ApplyViewBackgroundColours();

 protected:
  void OnClose() override;
  void OnSysCommand(unsigned command) override;
  void OnTimer(std::uintptr_t id) override;
  void OnDestroy() override;

 private:
  class Host;
  // Records the window's rectangle as its normal placement when it is neither maximised nor
  // minimised and of a sensible size; anything else leaves the last one.
  void TrackNormalRect();
  bool CreateRibbon();
  void CreateUpdateChecker();
  // The ribbon of the active view's kind: its menu description once the active view changed.
  void UpdateRibbonForActiveView();
  // The frame's own commands (frame_commands.cpp).
  void MapFrameCommands();
  void OnToolsView();
  void OnProgramSettings();
  void OnBackupRestore();
  void OnUpdateWindowList(platform::framework::CCmdUI* ui);
  void OnWindowList(unsigned id);
  // Gives the focus to the first pane (in pane-list order) whose caption is `caption`.
  static void FocusPaneWithCaption(const std::u16string& caption);
  // Lists the panes in the window menu (when `menu` is it) before "More windows ...".
  void RefreshWindowMenu(wxMenu* menu);
  void OnWindowNew();
  void OnExit();
  // The commands on the whole job (frame_job_commands.cpp).
  void MapJobCommands();
  void OnCompressJob();
  void OnCompareJob();
  void OnSaveAsTemplate();
  void OnSaveAsMinimised();
  // Whether a docking pane may close now (a report still being made may not).
  bool CanClosePane(wxWindow* pane) const;
  // The status line, Stop Loading, the hints window and the settings panes (frame_status.cpp).
  void SetMessageText(const std::u16string& text);
  platform::ui::LResult OnSetMessageString(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnSetIdleText(platform::ui::LParam l);
  platform::ui::LResult OnShowStopLoading();
  platform::ui::LResult OnHideStopLoading();
  void DestroyStopLoadingButton();
  platform::ui::LResult OnStatusPaneClick(platform::ui::LParam l);
  platform::ui::LResult OnPlaceUntitledToolbar();
  void OnShowHints();
  platform::ui::LResult OnViewChangedHints();
  platform::ui::LResult OnCommandHints(platform::ui::WParam w, platform::ui::LParam l);
  void AddSettingsPane(int kind);
  void PlaceSettingsButton(int kind);
  void PlaceStatusButtons();
  void UpdateStatusButtons();
  // The message pane follows the command under the mouse on the ribbon.
  void TrackRibbonPrompt();
  // The selection cursor over the active view while its data have a selection (frame_cursor.cpp).
  void UpdateSelectionCursor();
  // The handlers of the save timers (frame_autosave.cpp).
  void OnAutoSaveTimer();
  void OnRecoveryArchiveWritten(bool written);
  void OnSaveReminderTimer();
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
  bool maximizePending_ = false;   // placed maximized; the window manager has not confirmed it
  bool maximizeWatched_ = false;
  // Restarted by every move and resize: the normal placement is read once the window has held
  // still for a moment, never from the middle of a maximise.
  std::unique_ptr<wxTimer> settle_;

  std::u16string m_strIdleStatusText;
  std::u16string m_strSavedIdleStatusText;
  unsigned lastMessageId_ = 0;
  unsigned trackingId_ = 0;
  unsigned ribbonPrompt_ = 0;  // the ribbon command whose prompt the message pane shows
  std::u16string ribbonName_;  // the menu description the ribbon was made from
  CStatusButton* m_pStopLoadingButton = nullptr;
  std::array<CSettingsButton*, 5> m_pSettingsButtons{};
  wxWindow* cursorWindow_ = nullptr;  // the view window whose cursor the frame set
  bool cursorShown_ = false;
  std::set<wxWindow*> windowAlive_;  // view windows watched for their end
};

// True when the main window is not the active window, or a window holds the mouse capture.
bool IsMainWindowInactive();

}  // namespace office
