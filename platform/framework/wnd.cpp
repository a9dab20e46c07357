/*
 * Joins a framework object to a wx window by a message handler and event bindings. Those closures
 * share a small cell that holds the object's address; Detach empties it, so a closure that
 * outlives the object finds nothing and backs out. A user's close request passes through
 * WM_SYSCOMMAND, WM_CLOSE, OnClose and DestroyWindow in turn, and an override can stop it at each
 * step. Teardown ends in PostNcDestroy, where an object may delete itself, so no member is touched
 * after that call.
 */
#include "wnd.h"

#include <wx/dnd.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "messages.h"
#include "timers.h"
#include "utf.h"
#include "wx_window.h"

namespace platform::framework {

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {

// Hands dropped files to the window as WM_DROPFILES.
class FileDrop : public wxFileDropTarget {
 public:
  explicit FileDrop(wxWindow* window) : window_(window) {}
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override {
    DroppedFiles drop;
    for (const wxString& name : names) drop.paths.push_back(text::U16(name.utf8_string()));
    const wxPoint screen = window_->ClientToScreen(wxPoint(x, y));
    drop.x = screen.x;
    drop.y = screen.y;
    ui::SendMessage(ui::HandleOf(window_), kWmDropFiles, reinterpret_cast<ui::WParam>(&drop), 0);
    return true;
  }

 private:
  wxWindow* window_;
};

}  // namespace

CWnd::CWnd() = default;

// Deleting an object that is still attached destroys its window without OnDestroy or
// PostNcDestroy, because the detached destroy binding finds an empty cell.
CWnd::~CWnd() {
  if (window_) {
    wxWindow* window = window_;
    Detach();
    window->Destroy();
  }
}

bool CWnd::Attach(wxWindow* window) {
  if (window_ || !window) return false;
  window_ = window;
  handle_ = ui::HandleOf(window);
  self_ = std::make_shared<CWnd*>(this);
  std::weak_ptr<CWnd*> token = self_;
  ui::SetMessageHandler(handle_, [token](ui::Message& msg) {
    auto self = token.lock();
    return self && *self && (*self)->WindowProc(msg);
  });
  // The wx window may go without DestroyWindow (a parent destroyed, the program's end).
  window->Bind(wxEVT_DESTROY, [token, window](wxWindowDestroyEvent& event) {
    event.Skip();
    auto self = token.lock();
    // Destroy events of child windows propagate up to this binding too; without the comparison a
    // dying child would tear down its parent's object.
    if (event.GetEventObject() != window || !self || !*self) return;
    CWnd* wnd = *self;
    // Detach comes before OnDestroy here, so an override sees a null window; under DestroyWindow
    // it still sees the live one.
    wnd->destroying_ = true;
    wnd->Detach();
    wnd->OnDestroy();
    wnd->PostNcDestroy();
  });
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) {
    top->Bind(wxEVT_CLOSE_WINDOW, [token](wxCloseEvent& event) {
      auto self = token.lock();
      if (!self || !*self) {
        event.Skip();
        return;
      }
      // Vetoing keeps wx from destroying the window itself and leaves the decision to OnClose. A
      // close that cannot be vetoed skips OnClose.
      if (event.CanVeto()) {
        event.Veto();
        // The user's close request is the system command of the close box.
        (*self)->SendMessage(ui::kWmSysCommand, SC_CLOSE, 0);
      } else {
        (*self)->DestroyWindow();
      }
    });
  }
  return true;
}

void CWnd::Detach() {
  // A closure that has already locked the cell must read null, so the cell is emptied before this
  // reference is dropped.
  if (self_) *self_ = nullptr;
  self_.reset();
  if (handle_ != ui::WindowHandle::kNull) ui::SetMessageHandler(handle_, nullptr);
  window_ = nullptr;
}

ui::LResult CWnd::SendMessage(ui::MessageId id, ui::WParam wParam, ui::LParam lParam) {
  return ui::SendMessage(handle_, id, wParam, lParam);
}

bool CWnd::PostMessage(ui::MessageId id, ui::WParam wParam, ui::LParam lParam) {
  return ui::PostMessage(handle_, id, wParam, lParam);
}

std::uintptr_t CWnd::SetTimer(std::uintptr_t id, std::uint32_t periodMs) {
  return window_ && ui::SetTimer(handle_, id, periodMs) ? id : 0;
}

bool CWnd::KillTimer(std::uintptr_t id) { return window_ && ui::KillTimer(handle_, id); }

bool CWnd::ShowWindow(int showCommand) {
  if (!window_) return false;
  const bool wasVisible = window_->IsShown();
  window_->Show(showCommand != SW_HIDE);
  return wasVisible;
}

bool CWnd::IsWindowVisible() const { return window_ && window_->IsShown(); }

void CWnd::SetWindowText(std::u16string_view text) {
  if (window_) ui::SetWindowText(handle_, text);
}

std::u16string CWnd::GetWindowText() const { return window_ ? ui::GetWindowText(handle_) : std::u16string(); }

void CWnd::DragAcceptFiles(bool accept) {
  // The window owns its drop target and deletes the old one, so the raw pointer inside FileDrop
  // cannot outlive the window.
  if (window_) window_->SetDropTarget(accept ? new FileDrop(window_) : nullptr);
}

bool CWnd::DestroyWindow() {
  if (!window_ || destroying_) return false;
  destroying_ = true;
  OnDestroy();
  // Detaching first keeps the destroy event from running OnDestroy and PostNcDestroy a second
  // time.
  wxWindow* window = window_;
  Detach();
  window->Destroy();
  PostNcDestroy();
  return true;
}

bool CWnd::WindowProc(ui::Message& msg) {
  switch (msg.id) {
    case ui::kWmCommand:
      msg.result = 0;
      return OnCommand(msg.wParam, msg.lParam);
    case ui::kWmTimer:
      OnTimer(msg.wParam);
      return true;
    case ui::kWmClose:
      OnClose();
      return true;
    case ui::kWmSysCommand:
      // Windows reserves the low four bits of the command: 0xF062 becomes 0xF060, which is
      // SC_CLOSE.
      OnSysCommand(static_cast<unsigned>(msg.wParam & 0xFFF0));
      return true;
    default:
      break;
  }
  if (auto found = messages_.find(msg.id); found != messages_.end()) {
    // The handler is copied because it may remap its own message or delete this object while it
    // runs.
    auto handler = found->second;
    msg.result = handler(msg.wParam, msg.lParam);
    return true;
  }
  return false;
}

bool CWnd::OnCommand(ui::WParam wParam, ui::LParam lParam) {
  const unsigned id = ui::LowWord(wParam);
  const unsigned code = ui::HighWord(wParam);
  if (lParam == 0 && code <= 1) {
    // A menu item or accelerator: refuse what the update handlers have disabled.
    CCmdUIState state(id);
    OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
    if (state.enabled == false) return true;
  }
  return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
}

void CWnd::OnTimer(std::uintptr_t) {}
void CWnd::OnSysCommand(unsigned command) {
  if (command == SC_CLOSE) SendMessage(ui::kWmClose);
}

void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnDestroy() {}
void CWnd::PostNcDestroy() {}

void CWnd::MapMessage(ui::MessageId id, std::function<ui::LResult(ui::WParam, ui::LParam)> handler) {
  messages_[id] = std::move(handler);
}

}  // namespace platform::framework
