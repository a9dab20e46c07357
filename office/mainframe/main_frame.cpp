#include "main_frame.h"

#include <optional>
#include <string>

#include <wx/aui/framemanager.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/ribbon/bar.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>

#include "after_exit.h"
#include "frame_panes.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "messages.h"
#include "qvs_dirs.h"
#include "qvs_log.h"
#include "resources.h"
#include "survey_view.h"
#include "update_dialog.h"
#include "utf.h"
#include "win_app.h"

namespace office {

namespace fw = platform::framework;

using kdxutils::UXTPMDIFrameWnd;
IMPLEMENT_DYNCREATE(CMainFrame, UXTPMDIFrameWnd)

bool g_bSavingAtExit = false;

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

namespace {

// Commands of the frame.
constexpr unsigned kOpenJobFolderCommand = 56105;

// The job document that holds the view's document (following its parents), or null.
KdrxDoc* JobOfView(fw::CView* view) {
  auto* uview = dynamic_cast<kdxutils::UView*>(view);
  kdxutils::UDocument* doc = uview ? uview->GetDocument() : nullptr;
  while (doc && doc->GetParent()) doc = doc->GetParent();
  return dynamic_cast<KdrxDoc*>(doc);
}

}  // namespace

CMainFrame::CMainFrame() : host_(std::make_unique<Host>(this)) {
  MapUpdateCommandUI(kOpenJobFolderCommand, [this](fw::CCmdUI* ui) { ui->Enable(!GetActiveJobFolder().empty()); });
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
}

kdx::USurveyDoc* CMainFrame::GetActiveSurveyDocument(CMainFrame* frame) {
  fw::CView* view = frame ? frame->GetActiveView() : nullptr;
  if (!dynamic_cast<kdxutils::UView*>(view)) return nullptr;
  KdrxDoc* job = JobOfView(view);
  if (!job || job->IsBeingDeleted()) return nullptr;
  auto* survey = dynamic_cast<kdx::USurveyView*>(view);
  return survey ? survey->GetSurveyDocument() : nullptr;
}

std::u16string CMainFrame::GetActiveJobFolder() const {
  KdrxDoc* job = JobOfView(GetActiveView());
  if (!job) return {};
  const std::u16string& path = job->GetPathName();
  const std::size_t separator = path.find_last_of(u"/\\");
  if (separator == std::u16string::npos || separator == 0) return {};
  return path.substr(0, separator);
}

bool IsMainWindowInactive() {
  fw::CWnd* main = fw::AfxGetMainWnd();
  wxWindow* window = main ? main->GetWxWindow() : nullptr;
  auto* frame = dynamic_cast<wxTopLevelWindow*>(window);
  return !frame || !frame->IsActive() || wxWindow::GetCapture() != nullptr;
}

CMainFrame::~CMainFrame() {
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
  wxStatusBar* bar = frame->CreateStatusBar(4);
  if (!bar) return false;
  const int widths[] = {-1, 50, 50, 50};
  bar->SetStatusWidths(4, widths);
  bar->SetStatusText("CAP", 1);
  bar->SetStatusText("NUM", 2);
  bar->SetStatusText("SCRL", 3);
  progress_ = std::make_unique<FrameProgress>(bar);
  if (!CreateRibbon()) return false;
  // Docking panes may take any side, and collapse to any edge of the frame.
  EnableAutoHidePanes(fw::CBRS_ALIGN_ANY);
  EnableDocking(fw::CBRS_ALIGN_ANY);
  frame->Bind(wxEVT_SIZE, [this, frame](wxSizeEvent& event) {
    TrackNormalRect();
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
    TrackNormalRect();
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
  const std::u16string path = kdxutils::RibbonDescriptionFolder() + std::u16string(kFrameRibbonDescription);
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

void CMainFrame::RecalcLayout() {
  if (!ribbon_ || IsDestroying()) return;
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
  if (ribbon_ && !IsDestroying()) ribbon_->UpdateCommandUI(this, m_bAutoMenuEnable);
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
  if (!frame || frame->IsMaximized() || frame->IsIconized()) return;
  const wxRect r = frame->GetRect();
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

void CMainFrame::SetWindowPlacement(const WindowPlacement& p) {
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  if (!frame) return;
  if (p.right > p.left && p.bottom > p.top) frame->SetSize(p.left, p.top, p.right - p.left, p.bottom - p.top);
  TrackNormalRect();
  if (p.showCmd == kShowMaximized) frame->Maximize(true);
  else if (p.showCmd == kShowMinimized) frame->Iconize(true);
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
  // The installer chosen in the available-updates dialog starts once this process has ended.
  if (!m_strStartAfterExit.empty()) {
    StartProcessAfterExit(m_strStartAfterExit);
    m_strStartAfterExit.clear();
  }
  DestroyWindow();
}

void CMainFrame::OnTimer(std::uintptr_t id) {
  // The save reminder and the automatic save are one-shot: the handler kills its timer first
  // and the job arms it again. Their work comes with the save commands.
  if (id == kSaveReminderTimer || id == kAutoSaveTimer) {
    fw::CWnd::KillTimer(id);
    return;
  }
  UXTPMDIFrameWnd::OnTimer(id);
}

void CMainFrame::OnDestroy() {
  // A running check is ended without a report before the window goes.
  updateCheck_->DestroyChecker();
  progress_.reset();
  if (GetJobHost() == host_.get()) SetJobHost(nullptr);
  fw::CWnd::KillTimer(kSaveReminderTimer);
  fw::CWnd::KillTimer(kAutoSaveTimer);
  UXTPMDIFrameWnd::OnDestroy();
}

}  // namespace office
