#include "main_frame.h"

#include <optional>
#include <string>

#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/log.h>
#include <wx/ribbon/bar.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "after_exit.h"
#include "background_pack.h"
#include "frame_panes.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "key_locks.h"
#include "framework_ids.h"
#include "framework_strings.h"
#include "menu_builder.h"
#include "message_box.h"
#include "messages.h"
#include "qvs_dirs.h"
#include "qvs_log.h"
#include "resources.h"
#include "qvs_xlate.h"
#include "site_link_manager.h"
#include "status_buttons.h"
#include "survey_view.h"
#include "update_check.h"
#include "ustatus_bar.h"
#include "update_dialog.h"
#include "utf.h"
#include "win_app.h"

namespace office {

namespace fw = platform::framework;

using kdxutils::UXTPMDIFrameWnd;
IMPLEMENT_DYNCREATE(CMainFrame, UXTPMDIFrameWnd)

bool g_bSavingAtExit = false;

namespace {
// How long the window holds still before its rectangle counts as its normal placement.
constexpr int kSettleMs = 400;
}  // namespace

// The job's host: the save timers on the frame's window and the frame's flags.
class CMainFrame::Host : public JobHost {
 public:
  explicit Host(CMainFrame* frame) : frame_(frame) {}
  void SetTimer(unsigned id, std::uint32_t milliseconds) override { frame_->fw::CWnd::SetTimer(id, milliseconds); }
  void KillTimer(unsigned id) override { frame_->fw::CWnd::KillTimer(id); }
  bool IsClosing() const override { return g_bSavingAtExit; }
  bool IsCompressing() const override { return frame_->m_nNewJobWithoutTemplate != 0; }
  std::uint32_t PromptFileNameEx(std::u16string& name, std::uint32_t titleId, std::uint32_t flags) override {
    return frame_->filePrompt_ ? frame_->filePrompt_(name, titleId, flags) : 0;
  }
  kdxutils::UDocTemplate* GetEngineeringTemplate(EngineeringTemplate kind) const override {
    return frame_->GetEngineeringTemplate(kind);
  }
  std::function<void(bool)> RecoveryArchiveListener() override {
    // Heard on the packing thread: the frame takes it up as a message.
    const platform::ui::WindowHandle window = frame_->GetSafeHwnd();
    return [window](bool written) { platform::ui::PostMessage(window, kWmRecoveryArchiveWritten, written ? 1 : 0, 0); };
  }
  int PromptSaveAsProject() override {
    return frame_->saveAsProject_ ? frame_->saveAsProject_() : platform::ui::kIdCancel;
  }
  int CustomisedMessage(const std::u16string& message, const std::u16string& caption, const std::u16string& first,
                        const std::u16string& second) override {
    if (!frame_->customisedMessage_) return JobHost::CustomisedMessage(message, caption, first, second);
    return frame_->customisedMessage_(message, caption, first, second);
  }
  bool PromptFileName(std::u16string& name, std::uint32_t titleId, std::uint32_t flags) override {
    fw::CWinApp* app = fw::AfxGetApp();
    return app && app->DoPromptFileName(name, titleId, flags, false, nullptr);
  }

 private:
  CMainFrame* frame_;
};

CMainFrame::CMainFrame() : host_(std::make_unique<Host>(this)) {
  // The site-link manager keeps its connection timer on the main window.
  kdx::CYardcastManager::m_pWnd = this;
  MapFrameCommands();
  MapJobCommands();
  MapMessage(kWmRecoveryArchiveWritten, [this](platform::ui::WParam written, platform::ui::LParam) -> platform::ui::LResult {
    OnRecoveryArchiveWritten(written != 0);
    return 0;
  });
  FrameUpdateCheck::Hooks hooks;
  hooks.showUpdates = [this](const office_update::UpdateCheckResults& results, std::int64_t previous,
                             const std::u16string& installer) {
    office_update::CUpdateDialog dialog(GetWxWindow(), results, previous, installer, AllUsersFolder(), &m_strStartAfterExit);
    return dialog.DoModal() == platform::ui::kIdOk;
  };
  hooks.closeFrame = [this] { PostMessage(platform::ui::kWmClose); };
  updateCheck_ = std::make_unique<FrameUpdateCheck>(std::move(hooks));
  MapCommand(kCheckForUpdatesCommand, [this] { StartUpdateCheck(1); });
  MapUpdateCommandUI(kCheckForUpdatesCommand, [this](fw::CCmdUI* ui) { ui->Enable(updateCheck_->IsCheckCommandEnabled()); });
  MapMessage(FoundUpdateMessage(), [this](platform::ui::WParam w, platform::ui::LParam l) { return updateCheck_->OnUpdateFound(w, l); });
  MapMessage(UpdateErrorMessage(), [this](platform::ui::WParam w, platform::ui::LParam l) { return updateCheck_->OnUpdateError(w, l); });
  // The status line, the hints window and the panes of the views (frame_status.cpp).
  using platform::ui::LParam;
  using platform::ui::LResult;
  using platform::ui::WParam;
  MapMessage(kWmSetMessageString, [this](WParam w, LParam l) { return OnSetMessageString(w, l); });
  MapMessage(kdxutils::kWmSetIdleText, [this](WParam, LParam l) { return OnSetIdleText(l); });
  MapMessage(kdxutils::kWmStatusPaneClick, [this](WParam, LParam l) { return OnStatusPaneClick(l); });
  MapMessage(kWmPlaceUntitledToolbar, [this](WParam, LParam) { return OnPlaceUntitledToolbar(); });
  MapMessage(kdxutils::kWmViewPanesChanged, [this](WParam, LParam) { return OnViewChangedHints(); });
  MapMessage(kdxutils::kWmCommandHints, [this](WParam w, LParam l) { return OnCommandHints(w, l); });
  MapMessage(kdxutils::kWmShowStopLoading, [this](WParam, LParam) { return OnShowStopLoading(); });
  MapMessage(kdxutils::kWmHideStopLoading, [this](WParam, LParam) { return OnHideStopLoading(); });
  MapCommand(kShowHintsCommand, [this] { OnShowHints(); });
  MapMessage(fw::kWmDropFiles, [this](platform::ui::WParam w, platform::ui::LParam) -> platform::ui::LResult {
    if (w) OnDropFiles(*reinterpret_cast<const fw::DroppedFiles*>(w));
    return 0;
  });
}

wxIconBundle CMainFrame::ProgramIcons() {
  const std::filesystem::path* file = platform::ui::ResourceStore::Global().FindImage(
      fw::AfxGetResourceModule(), platform::ui::ResourceType::kIcon, platform::ui::ResourceId(kProgramIconId));
  wxIconBundle icons;
  if (!file) return icons;
  wxLogNull quiet;  // an unreadable picture is no icon, not a message box
  const wxBitmapBundle pictures = wxBitmapBundle::FromSVGFile(wxString::FromUTF8(file->string()), wxSize(48, 48));
  for (int size : {16, 32, 48}) {
    const wxBitmap picture = pictures.IsOk() ? pictures.GetBitmap(wxSize(size, size)) : wxBitmap();
    if (!picture.IsOk()) continue;
    wxIcon icon;
    icon.CopyFromBitmap(picture);
    icons.AddIcon(icon);
  }
  return icons;
}

bool IsMainWindowInactive() {
  fw::CWnd* main = fw::AfxGetMainWnd();
  wxWindow* window = main ? main->GetWxWindow() : nullptr;
  auto* frame = dynamic_cast<wxTopLevelWindow*>(window);
  return !frame || !frame->IsActive() || wxWindow::GetCapture() != nullptr;
}

CMainFrame::~CMainFrame() {
  if (kdx::CYardcastManager::m_pWnd == this) kdx::CYardcastManager::m_pWnd = nullptr;
  if (GetJobHost() == host_.get()) SetJobHost(nullptr);
}

bool CMainFrame::LoadFrame(std::uint32_t resourceId, std::uint32_t style, fw::CWnd* parent,
                           fw::CCreateContext* context) {
  if (!UXTPMDIFrameWnd::LoadFrame(resourceId, style, parent, context)) return false;
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  if (!frame) return false;
  // Document tabs: each in its own colour with its template's icon, the close button on the
  // active tab, and the list of open documents.
  fw::CMDITabInfo tabs;
  tabs.m_style = fw::CMDITabInfo::STYLE_3D_ONENOTE;
  tabs.m_bActiveTabCloseButton = true;
  tabs.m_bTabIcons = true;
  tabs.m_bAutoColor = true;
  tabs.m_bDocumentMenu = true;
  EnableMDITabbedGroups(true, tabs);
  // Status bar: the message pane and the three key indicators.
  kdxutils::UStatusBar* bar = kdxutils::UStatusBar::CreateStatusBar(
      frame, {kdxutils::ID_SEPARATOR, kdxutils::ID_INDICATOR_CAPS, kdxutils::ID_INDICATOR_NUM, kdxutils::ID_INDICATOR_SCRL});
  if (!bar) return false;
  progress_ = std::make_unique<FrameProgress>(bar);
  // The buttons in the status bar's panes follow them whenever the bar is laid out anew.
  bar->Bind(wxEVT_SIZE, [this, bar](wxSizeEvent& event) {
    event.Skip();
    bar->CallAfter([this] { PlaceStatusButtons(); });
  });
  // Menu items show their prompt in the message pane while they are highlighted.
  frame->Bind(wxEVT_MENU_HIGHLIGHT, [this](wxMenuEvent& event) {
    const int id = event.GetMenuId();
    SendMessage(kWmSetMessageString, id > 0 ? static_cast<platform::ui::WParam>(platform::ui::CommandIdFromWx(id)) : 0, 0);
  });
  frame->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
    event.Skip();
    RefreshWindowMenu(event.GetMenu());
  });
  frame->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
    event.Skip();
    SendMessage(kWmSetMessageString, fw::AFX_IDS_IDLEMESSAGE, 0);
  });
  if (!CreateRibbon()) return false;
  // The program's icon on the window (with an application object, as the window manager shows it).
  if (fw::AfxGetApp()) {
    const wxIconBundle icons = ProgramIcons();
    if (icons.IsOk()) frame->SetIcons(icons);
  }
  // The program's build time, for the About dialog; the screen's scale for the libraries.
  kdx::ReadProgramBuildTime(u"/proc/self/exe", kdx::g_tmBuildTime);
  kdx::SetPPMM();
  // A docking pane asks the frame before it closes.
  if (wxAuiManager* manager = GetAuiManager())
    manager->Bind(wxEVT_AUI_PANE_CLOSE, [this](wxAuiManagerEvent& event) {
      if (event.GetPane() && !CanClosePane(event.GetPane()->window)) {
        event.Veto();
        return;
      }
      event.Skip();
    });
  // A change of the active tab changes the active view: the hints and the ribbon follow it.
  if (wxAuiNotebook* notebook = GetNotebook())
    notebook->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& event) {
      event.Skip();
      PostMessage(kdxutils::kWmViewPanesChanged);
    });
  // Docking panes may take any side, and collapse to any edge of the frame.
  EnableAutoHidePanes(fw::CBRS_ALIGN_ANY);
  EnableDocking(fw::CBRS_ALIGN_ANY);
  // The normal placement is read from a window that has settled: a window manager moves and
  // sizes it through passing states (a few pixels wide, not yet maximised) on its way.
  settle_ = std::make_unique<wxTimer>(frame);
  frame->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TrackNormalRect(); }, settle_->GetId());
  frame->Bind(wxEVT_SIZE, [this, frame](wxSizeEvent& event) {
    settle_->StartOnce(kSettleMs);
    event.Skip();
    frame->CallAfter([this] { RecalcLayout(); });
  });
  frame->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_CONTROL && ribbon_) {
      ribbon_->SetMinimized(!ribbon_->IsMinimized());
      RecalcLayout();
      return;
    }
    event.Skip();
  });
  frame->Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    settle_->StartOnce(kSettleMs);
    event.Skip();
  });
  TrackNormalRect();
  SetJobHost(host_.get());
  CreateUpdateChecker();
  PostMessage(kWmPostCreate);
  MapMessage(kWmPostCreate, [this](platform::ui::WParam, platform::ui::LParam) -> platform::ui::LResult {
    if (postCreate_ && fw::AfxGetApp()) postCreate_();
    return 0;
  });
  return true;
}

bool CMainFrame::CreateRibbon() {
  wxWindow* window = GetWxWindow();
  wxAuiManager* panes = GetAuiManager();
  if (!window || !panes) return false;
  ribbon_ = std::make_unique<FrameRibbon>(window);
  // The working copy of the menu descriptions must hold the frame's own description.
  if (kdxutils::UpdateRibbonBar(this, nullptr) == 0) {
    QvsLogPrintf(u"Main window: the ribbon could not be built from the menu descriptions");
    return false;
  }
  std::string error;
  ribbonName_ = kdxutils::RibbonDescriptionName(nullptr);
  const std::u16string path = kdxutils::RibbonDescriptionFolder() + ribbonName_;
  const std::optional<RibbonDescription> description = ReadRibbonDescription(path, &error);
  if (!description) {
    QvsLogPrintf(u"Main window: the ribbon description %s cannot be read (%s)", path.c_str(),
                 platform::text::Utf8ToUtf16(error).c_str());
    return false;
  }
  ribbon_->Fill(*description, u"File");
  panes->AddPane(ribbon_->Bar(), wxAuiPaneInfo()
                                     .Name("ribbon")
                                     .Top()
                                     .Layer(10)
                                     .CaptionVisible(false)
                                     .PaneBorder(false)
                                     .Gripper(false)
                                     .CloseButton(false)
                                     .Floatable(false)
                                     .Movable(false)
                                     .Dockable(false)
                                     .Resizable(false));
  // Docking panes may go to any side of the frame.
  panes->SetFlags(panes->GetFlags() | wxAUI_MGR_ALLOW_ACTIVE_PANE);
  ribbonState_.Load(fw::AfxGetApp());
  ribbon_->SetMinimized(ribbonState_.Remembered());
  ribbon_->Bar()->Bind(wxEVT_RIBBONBAR_TOGGLED, [this](wxRibbonBarEvent& event) {
    event.Skip();
    RecalcLayout();
  });
  RecalcLayout();
  return true;
}

void CMainFrame::UpdateRibbonForActiveView() {
  if (!ribbon_ || IsDestroying()) return;
  fw::CView* view = GetActiveView();
  const std::u16string name = kdxutils::RibbonDescriptionName(view);
  if (name == ribbonName_ || kdxutils::UpdateRibbonBar(this, view) == 0) return;
  std::string error;
  const std::u16string path = kdxutils::RibbonDescriptionFolder() + name;
  const std::optional<RibbonDescription> description = ReadRibbonDescription(path, &error);
  if (!description) {
    QvsLogPrintf(u"Main window: the ribbon description %s cannot be read (%s)", path.c_str(),
                 platform::text::Utf8ToUtf16(error).c_str());
    return;
  }
  ribbonName_ = name;
  const bool minimized = ribbon_->IsMinimized();
  ribbon_->Fill(*description, u"File");
  ribbon_->SetMinimized(minimized);
  RecalcLayout();
}

void CMainFrame::TrackRibbonPrompt() {
  const unsigned hovered = ribbon_ ? ribbon_->HighlightedCommand() : 0;
  if (hovered == ribbonPrompt_) return;
  ribbonPrompt_ = hovered;
  SendMessage(kWmSetMessageString, hovered != 0 ? hovered : fw::AFX_IDS_IDLEMESSAGE, 0);
}

void CMainFrame::RecalcLayout() {
  if (!ribbon_ || IsDestroying()) return;
  PlaceStatusButtons();
  if (wxAuiManager* panes = GetAuiManager()) {
    wxAuiPaneInfo& pane = panes->GetPane(ribbon_->Bar());
    if (pane.IsOk()) {
      ribbon_->Bar()->InvalidateBestSize();
      const wxSize size = ribbon_->Bar()->GetBestSize();
      if (pane.min_size.y != size.y) {
        pane.MinSize(wxSize(-1, size.y)).BestSize(wxSize(-1, size.y));
        panes->Update();
      }
    }
  }
  ribbonState_.Note(ribbon_->IsMinimized(), fw::AfxGetApp());
}

void CMainFrame::OnIdleUpdateCmdUI() {
  UXTPMDIFrameWnd::OnIdleUpdateCmdUI();
  if (!ribbon_ || IsDestroying()) return;
  ribbon_->UpdateCommandUI(this, m_bAutoMenuEnable);
  UpdateStatusButtons();
  if (kdxutils::UStatusBar* bar = GetStatusBar()) {
    const KeyLocks locks = ReadKeyLocks();
    bar->ShowKeyIndicators(locks.caps, locks.num, locks.scroll);
  }
  TrackRibbonPrompt();
  UpdateSelectionCursor();
}

void CMainFrame::CreateUpdateChecker() {
  // The checker reports on its own thread: it only queues the message for this window.
  const platform::ui::WindowHandle window = GetSafeHwnd();
  updateCheck_->SetPoster([window](platform::ui::MessageId id, platform::ui::WParam w, platform::ui::LParam l) {
    platform::ui::PostMessage(window, id, w, l);
  });
  // The installed program lies in its installation folder, beside the installer's "_install.xml".
  office_update::UpdateCheckerSettings settings;
  settings.installationFolder = platform::ui::ProgramFolder().string();
  settings.allUsersFolder = AllUsersFolder();
  updateCheck_->CreateChecker(std::move(settings));
  // A batch export never waits for a user, so it never looks for updates.
  if (!kdx::IsRunAsExporter()) ScheduledUpdateCheck();
}

std::string CMainFrame::AllUsersFolder() {
  return platform::text::U8(std::u16string(qvs_fs::GetSharedDataFolder().View()));
}

void CMainFrame::TrackNormalRect() {
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  if (!frame || frame->IsMaximized() || frame->IsIconized() || !frame->IsShown()) return;
  const wxRect r = frame->GetRect();
  if (!IsSensibleNormalSize(r.GetWidth(), r.GetHeight())) return;
  normal_[0] = r.GetLeft();
  normal_[1] = r.GetTop();
  normal_[2] = r.GetRight() + 1;
  normal_[3] = r.GetBottom() + 1;
}

WindowPlacement CMainFrame::GetWindowPlacement() const {
  WindowPlacement p;
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  if (!frame) return p;
  p.showCmd = frame->IsIconized() ? kShowMinimized : frame->IsMaximized() ? kShowMaximized : kShowNormal;
  p.left = normal_[0];
  p.top = normal_[1];
  p.right = normal_[2];
  p.bottom = normal_[3];
  return p;
}

void CMainFrame::SetWindowPlacement(const WindowPlacement& stored) {
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  if (!frame) return;
  // Whatever the profile held, the window comes back inside the work area of its screen.
  WindowPlacement p = stored;
  const int display = wxDisplay::GetFromPoint(wxPoint(p.left, p.top));
  if (wxDisplay::GetCount() > 0) {
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    ClampNormalRect(p, work.x, work.y, work.width, work.height);
  }
  if (p.right > p.left && p.bottom > p.top) {
    frame->SetSize(p.left, p.top, p.right - p.left, p.bottom - p.top);
    normal_[0] = p.left;
    normal_[1] = p.top;
    normal_[2] = p.right;
    normal_[3] = p.bottom;
  }
  if (!maximizeWatched_) {
    maximizeWatched_ = true;
    frame->Bind(wxEVT_MAXIMIZE, [this](wxMaximizeEvent& event) {
      maximizePending_ = false;
      event.Skip();
    });
  }
  maximizePending_ = p.showCmd == kShowMaximized;
  if (p.showCmd == kShowMaximized) frame->Maximize(true);
  else if (p.showCmd == kShowMinimized) frame->Iconize(true);
}

bool CMainFrame::IsShownMaximized() const {
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  return frame && (maximizePending_ || frame->IsMaximized());
}

void CMainFrame::LoadWindowState(CMainFrame*, WindowPlacement& placement) {
  int width = 0, height = 0;
  if (wxDisplay::GetCount() > 0) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    width = screen.GetWidth();
    height = screen.GetHeight();
  }
  std::u16string text = DefaultWindowStateText(width, height);
  if (fw::CWinApp* app = fw::AfxGetApp()) text = app->GetProfileString(kWindowStateSection, kMainFrameEntry, text);
  ParseWindowPlacement(text, placement);
}

void CMainFrame::SaveWindowState(CMainFrame* frame) {
  fw::CWinApp* app = fw::AfxGetApp();
  if (!frame || !app) return;
  const std::u16string text = FormatWindowPlacement(frame->GetWindowPlacement());
  app->WriteProfileString(kWindowStateSection, std::u16string(kMainFrameEntry).c_str(), text.c_str());
}

bool CMainFrame::ShowFirstTime() {
  if (firstShow_) {
    firstShow_ = 0;
    WindowPlacement placement;
    LoadWindowState(this, placement);
    SetWindowPlacement(placement);
  }
  return ShowWindow(fw::SW_SHOW);
}

void CMainFrame::OnClose() {
  // Transfers to site devices end before the program does; the user may keep it running instead.
  while (kdx::CYardcastManager::HasOngoingFileTransfer()) {
    const std::u16string question(XlateFormat(u"All ongoing file transfers need to be canceled before closing {1}.",
                                              std::u16string(m_strTitle).c_str())
                                      .View());
    if (kdx::AppMessageBox(question, platform::ui::kMbOkCancel | platform::ui::kMbIconExclamation) != platform::ui::kIdOk)
      return;
    kdx::CYardcastManager::CancelOngoingFileTransfer();
  }
  SaveWindowState(this);
  fw::CWinApp* app = fw::AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    g_bSavingAtExit = true;
    const bool saved = app->SaveAllModified();
    g_bSavingAtExit = false;
    if (!saved) return;  // the user cancelled: everything stays open
    app->HideApplication();
    app->CloseAllDocuments(false);
    if (app->m_pMainWnd == nullptr) {
      fw::AfxPostQuitMessage(0);
      return;
    }
  }
  kdx::CYardcastManager::DisconnectAll(true);
  // The installer chosen in the available-updates dialog starts once this process has ended.
  if (!m_strStartAfterExit.empty()) {
    StartProcessAfterExit(m_strStartAfterExit);
    m_strStartAfterExit.clear();
  }
  DestroyWindow();
}

void CMainFrame::OnDestroy() {
  if (settle_) settle_->Stop();
  DestroyStopLoadingButton();
  // A recovery copy still being written is finished before the program ends.
  jobfile::WaitForBackgroundPacks();
  // A running check is ended without a report before the window goes.
  updateCheck_->DestroyChecker();
  progress_.reset();
  if (GetJobHost() == host_.get()) SetJobHost(nullptr);
  fw::CWnd::KillTimer(kSaveReminderTimer);
  fw::CWnd::KillTimer(kAutoSaveTimer);
  UXTPMDIFrameWnd::OnDestroy();
}

}  // namespace office
