// CWnd: a framework object bound to one wx window, reached through the window layer's
// messages. Sent and posted messages arrive in WindowProc: WM_COMMAND goes to OnCommand (and
// from there through OnCmdMsg's routing), WM_TIMER to OnTimer, WM_CLOSE to OnClose, and other
// messages to the handlers added with MapMessage.
//
// Lifetime: DestroyWindow (or the wx window going away by itself) calls OnDestroy and then
// PostNcDestroy; frames delete themselves there, as their framework counterparts do.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmd_target.h"
#include "message_types.h"

class wxWindow;

namespace platform::framework {

// A queued message as PreTranslateMessage sees it (hwnd is kNull for thread messages).
struct MSG {
  ui::WindowHandle hwnd = ui::WindowHandle::kNull;
  ui::MessageId message = 0;
  ui::WParam wParam = 0;
  ui::LParam lParam = 0;
};

// WM_DROPFILES: files dropped on a window that accepts them (DragAcceptFiles).
inline constexpr ui::MessageId kWmDropFiles = 0x0233;

// Files dropped on a window, as WM_DROPFILES carries them (wParam points to it for the length of
// the call): the paths in the order of the drop, and where they were dropped, in screen
// coordinates.
struct DroppedFiles {
  std::vector<std::u16string> paths;
  int x = 0;
  int y = 0;
};

// System commands (WM_SYSCOMMAND's wParam): the close box.
inline constexpr unsigned SC_CLOSE = 0xF060;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd();
  ~CWnd() override;

  // Binds the object to a wx window it does not own yet (the window is destroyed by
  // DestroyWindow). False when already bound or `window` is null.
  bool Attach(wxWindow* window);
  wxWindow* GetWxWindow() const { return window_; }
  ui::WindowHandle GetSafeHwnd() const { return handle_; }

  ui::LResult SendMessage(ui::MessageId id, ui::WParam wParam = 0, ui::LParam lParam = 0);
  bool PostMessage(ui::MessageId id, ui::WParam wParam = 0, ui::LParam lParam = 0);

  // Timer `id` sends WM_TIMER to this window every `periodMs`; setting a running timer restarts
  // it with the new period. Answers `id`, or 0 when there is no window.
  std::uintptr_t SetTimer(std::uintptr_t id, std::uint32_t periodMs);
  bool KillTimer(std::uintptr_t id);

  bool ShowWindow(int showCommand);
  bool IsWindowVisible() const;
  void SetWindowText(std::u16string_view text);
  std::u16string GetWindowText() const;

  // Files dropped from other programs (the desktop's drag and drop) reach the window as
  // WM_DROPFILES, sent while the drop is handled; false stops taking them.
  void DragAcceptFiles(bool accept = true);

  virtual bool DestroyWindow();
  // True from the start of DestroyWindow on.
  bool IsDestroying() const { return destroying_; }

  // Answers one message; true when handled (the answer in msg.result).
  virtual bool WindowProc(ui::Message& msg);

 protected:
  // WM_COMMAND: routes the command (low word of wParam) through OnCmdMsg. Commands from menus
  // and accelerators that an update handler has disabled are not run.
  virtual bool OnCommand(ui::WParam wParam, ui::LParam lParam);
  virtual void OnTimer(std::uintptr_t id);
  // WM_SYSCOMMAND: the close box (SC_CLOSE) closes the window (WM_CLOSE); others do nothing.
  virtual void OnSysCommand(unsigned command);
  virtual void OnClose();
  virtual void OnDestroy();
  virtual void PostNcDestroy();

  void MapMessage(ui::MessageId id, std::function<ui::LResult(ui::WParam, ui::LParam)> handler);

 private:
  void Detach();

  wxWindow* window_ = nullptr;
  bool destroying_ = false;
  ui::WindowHandle handle_ = ui::WindowHandle::kNull;
  std::shared_ptr<CWnd*> self_;  // shared with the window's event bindings, cleared on detach
  std::map<ui::MessageId, std::function<ui::LResult(ui::WParam, ui::LParam)>> messages_;
};

}  // namespace platform::framework
