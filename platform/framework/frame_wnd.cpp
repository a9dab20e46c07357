/*
 * Builds frame windows from resource ids, fills them with views, and carries commands, titles and
 * closing between the main frame, its tabs and the documents. LoadFrame drives creation: it calls
 * the virtual CreateFrameWindow, attaches the result and then makes the view, so the kinds of
 * frame differ mainly in their window and in how a view is placed. A child frame is a notebook
 * page, matched to its object by comparing windows along children_. On destruction the children go
 * before the panes, the manager and the base part.
 */
#include "frame_wnd.h"

#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "document.h"
#include "frame_panes.h"
#include "framework_strings.h"
#include "menu_builder.h"
#include "resources.h"
#include "utf.h"
#include "view.h"
#include "win_app.h"

namespace platform::framework {

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

namespace {

// A top-level frame that is shown the moment it is asked to be. wxGTK otherwise holds back the
// first show of a frame until the window manager has said how wide its decorations are, and then
// shows it from inside that answer at the size it had before: the frame's boxes are allocated
// less than they need and GTK complains on standard error (gtk_distribute_natural_allocation).
// Shown at once, the frame is laid out at its own size and adjusts when the answer comes.
class ShownAtOnceFrame : public wxFrame {
 public:
  ShownAtOnceFrame(wxWindow* parent, const wxString& title, const wxSize& size = wxDefaultSize)
      : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, size) {
#ifdef __WXGTK__
    m_deferShow = false;
#endif
  }
};

// A CCmdUI for one menu item.
class MenuItemCmdUI : public CCmdUI {
 public:
  explicit MenuItemCmdUI(wxMenuItem* item) : item_(item) {}
  void Enable(bool on) override {
    CCmdUI::Enable(on);
    item_->Enable(on);
  }
  void SetCheck(int check) override {
    // wxWidgets asserts when a plain item is checked, so a check state for one is dropped; any
    // nonzero value counts as checked.
    if (item_->IsCheckable()) item_->Check(check != 0);
  }
  void SetText(std::u16string_view text) override {
    item_->SetItemLabel(wxString::FromUTF8(text::U8(text)));
  }

 private:
  wxMenuItem* item_;
};

// Walks the menu depth first. An item that opens a submenu is not updated itself, only the items
// inside it.
void UpdateMenu(wxMenu* menu, CCmdTarget* target, bool autoEnable) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    if (wxMenu* sub = item->GetSubMenu()) {
      UpdateMenu(sub, target, autoEnable);
      continue;
    }
    MenuItemCmdUI ui(item);
    ui.m_nID = static_cast<unsigned>(ui::CommandIdFromWx(item->GetId()));
    ui.DoUpdate(target, autoEnable);
  }
}

}  // namespace

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

// False can also come back after the window is attached, when the view cannot be made. The style
// argument is ignored.
bool CFrameWnd::LoadFrame(std::uint32_t resourceId, std::uint32_t, CWnd* parent, CCreateContext* context) {
  const std::u16string title = AfxLoadString(resourceId);
  // Without a line break find gives npos and the whole string is kept; "Editor\nText" gives
  // "Editor".
  m_strTitle = title.substr(0, title.find(u'\n'));
  // Title and id must be set before CreateFrameWindow, which reads them for the caption and, in a
  // child frame, for the tab icon.
  m_nIDHelp = resourceId;
  wxWindow* window = CreateFrameWindow(parent);
  if (!window || !Attach(window)) return false;
  // A child frame's window is a panel, so the cast fails and it gets neither menu bar nor
  // accelerators of its own.
  if (auto* frame = dynamic_cast<wxFrame*>(window)) {
    const std::u16string module = AfxGetResourceModule();
    const auto& store = ui::ResourceStore::Global();
    if (const ui::MenuTemplate* menu = store.FindMenu(module, resourceId)) {
      frame->SetMenuBar(ui::CreateMenuBar(*menu));
    }
    if (const auto* accelerators = store.FindAccelerators(module, resourceId)) {
      wxAcceleratorTable table = ui::CreateAcceleratorTable(*accelerators);
      frame->SetAcceleratorTable(table);
    }
    ui::RouteMenuCommands(frame);
  }
  OnUpdateFrameTitle(true);
  if (context && context->m_pNewViewClass && !CreateView(context)) return false;
  return true;
}

wxWindow* CFrameWnd::CreateFrameWindow(CWnd* parent) {
  return new ShownAtOnceFrame(parent ? parent->GetWxWindow() : nullptr, wxString::FromUTF8(text::U8(m_strTitle)));
}

wxWindow* CFrameWnd::ViewParent() { return GetWxWindow(); }

void CFrameWnd::PlaceViewWindow(wxWindow*) {}  // a frame's only child fills it

// The member changes before either view is told, so a handler that asks for the active view
// already sees the new one. The old view is told first; null just deactivates it.
void CFrameWnd::SetActiveView(CView* view) {
  CView* old = m_pViewActive;
  if (old == view) return;
  m_pViewActive = view;
  if (old) old->OnActivateView(false, view, old);
  if (view) view->OnActivateView(true, view, old);
}

// Goes through the virtual GetActiveView, so on the MDI main frame this is the document of the
// selected tab.
CDocument* CFrameWnd::GetActiveDocument() const {
  CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

CView* CFrameWnd::CreateView(CCreateContext* context) {
  CObject* object = context->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CView*>(object);
  if (!view) {
    delete object;
    return nullptr;
  }
  // The list owns the view before Create runs, so pop_back on failure also deletes it.
  views_.emplace_back(view);
  if (!view->Create(this, ViewParent(), context)) {
    views_.pop_back();
    return nullptr;
  }
  PlaceViewWindow(view->GetWxWindow());
  return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument*, bool makeVisible) {
  // The first view made becomes active unless one was chosen already; the title set below depends
  // on it.
  if (!m_pViewActive && !views_.empty()) SetActiveView(views_.front().get());
  for (auto& view : views_) view->OnInitialUpdate();
  if (makeVisible) ActivateFrame();
  OnUpdateFrameTitle(true);
}

void CFrameWnd::ActivateFrame(int showCommand) {
  ShowWindow(showCommand == -1 ? SW_SHOW : showCommand);
  if (wxWindow* window = GetWxWindow()) window->Raise();
}

// With document "Report" and frame title "Editor" the window reads "Report - Editor"; without a
// titled document it reads "Editor".
void CFrameWnd::OnUpdateFrameTitle(bool addToTitle) {
  if (!GetWxWindow() || IsDestroying()) return;
  CDocument* doc = GetActiveDocument();
  if (addToTitle && doc && !doc->GetTitle().empty())
    SetWindowText(m_strTitle.empty() ? doc->GetTitle() : doc->GetTitle() + u" - " + m_strTitle);
  else
    SetWindowText(m_strTitle);
}

void CFrameWnd::OnIdleUpdateCmdUI() {
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  if (!frame || !frame->GetMenuBar()) return;
  wxMenuBar* bar = frame->GetMenuBar();
  for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) UpdateMenu(bar->GetMenu(i), this, m_bAutoMenuEnable);
}

bool CFrameWnd::OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) {
  if (CView* view = GetActiveView(); view && view->OnCmdMsg(id, code, ui, info)) return true;
  if (CWnd::OnCmdMsg(id, code, ui, info)) return true;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, ui, info);
}

// The main frame asks about all modified documents before it closes anything, and a refusal leaves
// everything open. Another frame asks only its active document.
void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    if (!app->SaveAllModified()) return;
    app->HideApplication();
    app->CloseAllDocuments(false);
    // Closing the documents may already have destroyed this frame, and OnDestroy then cleared
    // m_pMainWnd. The test uses the local app pointer because the frame object may be gone, and
    // DestroyWindow must not be reached.
    if (app->m_pMainWnd == nullptr) {
      AfxPostQuitMessage(0);
      return;
    }
  } else if (CDocument* doc = GetActiveDocument(); doc && !doc->CanCloseFrame(this)) {
    return;
  }
  DestroyWindow();
}

void CFrameWnd::OnDestroy() {
  // Cleared first, so that nothing is routed to a view that is being destroyed. The view objects
  // stay in views_ until the frame itself is deleted.
  m_pViewActive = nullptr;
  for (auto& view : views_) view->DestroyWindow();  // each leaves its document
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    AfxPostQuitMessage(0);
  }
}

// Frames must therefore be made with new, and must not be touched after this call.
void CFrameWnd::PostNcDestroy() { delete this; }

// ---- MDI main frame ----

CMDIFrameWnd::CMDIFrameWnd() = default;
// Defined here, where FramePanes is a complete type, as the unique_ptr member needs to delete it.
CMDIFrameWnd::~CMDIFrameWnd() = default;

wxWindow* CMDIFrameWnd::CreateFrameWindow(CWnd* parent) {
  auto* frame = new ShownAtOnceFrame(parent ? parent->GetWxWindow() : nullptr,
                                     wxString::FromUTF8(text::U8(m_strTitle)), wxSize(900, 650));
  manager_ = new wxAuiManager(frame);
  notebook_ = new wxAuiNotebook(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxAUI_NB_DEFAULT_STYLE | wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
  // The notebook is the centre pane, so docking panes are laid out around it and it takes the
  // space they leave.
  manager_->AddPane(notebook_, wxAuiPaneInfo().CenterPane().Name("documents"));
  manager_->Update();
  panes_ = std::make_unique<FramePanes>(manager_, frame);
  notebook_->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, [this](wxAuiNotebookEvent& event) {
    // The child decides (its document may ask to save); posted, so that the page does not go
    // inside the notebook's own handler.
    event.Veto();
    // A page that belongs to no child stays open, since the event is vetoed already.
    if (CMDIChildWnd* child = ChildOfPage(notebook_->GetPage(static_cast<size_t>(event.GetSelection()))))
      child->PostMessage(ui::kWmClose);
  });
  notebook_->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& event) {
    event.Skip();
    OnUpdateFrameTitle(true);
  });
  return frame;
}

// Switching the groups off applies a default-constructed CMDITabInfo rather than leaving the old
// options. Without a notebook the call has no effect, so the window must exist first.
void CMDIFrameWnd::EnableMDITabbedGroups(bool enable, const CMDITabInfo& info) {
  if (!notebook_) return;
  tabInfo_ = enable ? info : CMDITabInfo{};
  long style = notebook_->GetWindowStyleFlag() &
               ~(wxAUI_NB_CLOSE_ON_ACTIVE_TAB | wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_WINDOWLIST_BUTTON);
  // The two close buttons exclude each other: with both options set, only the one on the active
  // tab appears.
  if (tabInfo_.m_bActiveTabCloseButton) style |= wxAUI_NB_CLOSE_ON_ACTIVE_TAB;
  else if (tabInfo_.m_bTabCloseButton) style |= wxAUI_NB_CLOSE_BUTTON;
  if (tabInfo_.m_bDocumentMenu) style |= wxAUI_NB_WINDOWLIST_BUTTON;
  notebook_->SetWindowStyleFlag(style);
  // The notebook takes ownership of the art provider.
  if (tabInfo_.m_bAutoColor) notebook_->SetArtProvider(new AutoColourTabArt);
  // Tabs already open follow the new setting too; with icons off, ApplyTabIcon gives them an empty
  // bitmap, which removes the old icon.
  for (CMDIChildWnd* child : children_) ApplyTabIcon(child->GetWxWindow(), child->m_nIDHelp);
  notebook_->Refresh();
}

void CMDIFrameWnd::ApplyTabIcon(wxWindow* page, std::uint32_t resourceId) {
  const int index = notebook_ && page ? notebook_->GetPageIndex(page) : wxNOT_FOUND;
  if (index == wxNOT_FOUND) return;
  const wxBitmap icon = tabInfo_.m_bTabIcons ? LoadTabIcon(AfxGetResourceModule(), resourceId) : wxBitmap();
  notebook_->SetPageBitmap(static_cast<size_t>(index), icon);
}

// A mask given before the window exists is dropped, not remembered, so call this after LoadFrame;
// the same holds for EnableAutoHidePanes.
void CMDIFrameWnd::EnableDocking(std::uint32_t alignMask) {
  if (panes_) panes_->EnableDocking(alignMask);
}

void CMDIFrameWnd::EnableAutoHidePanes(std::uint32_t alignMask) {
  if (panes_) panes_->EnableAutoHide(alignMask);
}

CMDIChildWnd* CMDIFrameWnd::ChildOfPage(wxWindow* page) const {
  for (CMDIChildWnd* child : children_)
    if (child->GetWxWindow() == page) return child;
  return nullptr;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
  if (!notebook_ || notebook_->GetPageCount() == 0) return nullptr;
  return ChildOfPage(notebook_->GetCurrentPage());
}

void CMDIFrameWnd::MDIActivate(CMDIChildWnd* child) {
  if (child) child->ActivateFrame();
}

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveView() : nullptr;
}

void CMDIFrameWnd::OnUpdateFrameTitle(bool addToTitle) { CFrameWnd::OnUpdateFrameTitle(addToTitle); }

// Calls CWnd's version and not CFrameWnd's, which would ask the active child's view a second time.
// The child's own routing ends at the application, so with a tab open the application is asked
// before this frame's map.
bool CMDIFrameWnd::OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) {
  if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, ui, info)) return true;
  if (CWnd::OnCmdMsg(id, code, ui, info)) return true;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(id, code, ui, info);
}

void CMDIFrameWnd::OnDestroy() {
  // Children first: their views leave their documents while everything still exists.
  std::vector<CMDIChildWnd*> children = children_;
  // Loops over the copy, because each child's OnDestroy erases it from children_.
  for (CMDIChildWnd* child : children) child->DestroyWindow();
  // The panes object uses the manager, so it goes first.
  panes_.reset();
  if (manager_) {
    // Takes the manager's event handler off the frame, which must happen before either is
    // destroyed.
    manager_->UnInit();
    delete manager_;
    manager_ = nullptr;
  }
  // The notebook window belongs to the frame's window; clearing the pointer makes later calls
  // return early.
  notebook_ = nullptr;
  CFrameWnd::OnDestroy();
}

// ---- MDI child frames ----

wxWindow* CMDIChildWnd::CreateFrameWindow(CWnd* parent) {
  // Without an MDI frame as parent, the application's main window is tried; if that is none
  // either, null makes LoadFrame fail.
  mdiFrame_ = dynamic_cast<CMDIFrameWnd*>(parent);
  if (!mdiFrame_) {
    CWinApp* app = AfxGetApp();
    mdiFrame_ = app ? dynamic_cast<CMDIFrameWnd*>(app->m_pMainWnd) : nullptr;
  }
  if (!mdiFrame_ || !mdiFrame_->notebook_) return nullptr;
  auto* page = new wxPanel(mdiFrame_->notebook_);
  page->SetSizer(new wxBoxSizer(wxVERTICAL));
  mdiFrame_->notebook_->AddPage(page, wxString::FromUTF8(text::U8(m_strTitle)), false);
  mdiFrame_->children_.push_back(this);
  // The window is not attached yet, so the page is passed directly.
  if (mdiFrame_->tabInfo_.m_bTabIcons) mdiFrame_->ApplyTabIcon(page, m_nIDHelp);
  return page;
}

void CMDIChildWnd::PlaceViewWindow(wxWindow* viewWindow) {
  if (wxWindow* page = GetWxWindow(); page && viewWindow) {
    page->GetSizer()->Add(viewWindow, 1, wxEXPAND);
    page->Layout();
  }
}

// A tab has no show state, so the command is ignored and the page is selected instead. The title
// is refreshed explicitly, as selecting the current tab again need not send a page change.
void CMDIChildWnd::ActivateFrame(int) {
  if (!mdiFrame_ || !mdiFrame_->notebook_) return;
  const int index = mdiFrame_->notebook_->GetPageIndex(GetWxWindow());
  if (index != wxNOT_FOUND) mdiFrame_->notebook_->SetSelection(static_cast<size_t>(index));
  mdiFrame_->OnUpdateFrameTitle(true);
}

// The tab shows the document's title alone, or the frame's own without a document; the main frame
// then rebuilds its caption.
void CMDIChildWnd::OnUpdateFrameTitle(bool) {
  if (!mdiFrame_ || !mdiFrame_->notebook_ || !GetWxWindow() || IsDestroying()) return;
  const int index = mdiFrame_->notebook_->GetPageIndex(GetWxWindow());
  CDocument* doc = GetActiveDocument();
  const std::u16string title = doc ? doc->GetTitle() : m_strTitle;
  // The child's caption is its title, on its tab and as its window text.
  GetWxWindow()->SetLabel(wxString::FromUTF8(text::U8(title)));
  if (index != wxNOT_FOUND)
    mdiFrame_->notebook_->SetPageText(static_cast<size_t>(index), wxString::FromUTF8(text::U8(title)));
  mdiFrame_->OnUpdateFrameTitle(true);
}

void CMDIChildWnd::OnDestroy() {
  if (mdiFrame_) {
    auto& children = mdiFrame_->children_;
    // Leaves the list before the page is removed, so a page change sent by the removal cannot find
    // this child.
    children.erase(std::remove(children.begin(), children.end(), this), children.end());
    if (wxAuiNotebook* notebook = mdiFrame_->notebook_) {
      const int index = notebook->GetPageIndex(GetWxWindow());
      // RemovePage only detaches the page; DeletePage would destroy the window, which is already
      // on its way out.
      if (index != wxNOT_FOUND) notebook->RemovePage(static_cast<size_t>(index));
    }
  }
  CFrameWnd::OnDestroy();
  // Skipped while the main frame itself is being destroyed.
  if (mdiFrame_ && !mdiFrame_->IsDestroying()) mdiFrame_->OnUpdateFrameTitle(true);
}

}  // namespace platform::framework
