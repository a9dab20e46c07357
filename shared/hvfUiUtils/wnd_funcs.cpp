/*
 * Keeps one remembered host window and delivers messages to it, either posted or sent. General
 * messages prefer a top-level window with the configured title and fall back to the remembered
 * host; the busy notices go to the remembered host alone. Begin notices raise a shared count, and
 * an end notice reaches the host only when the count is down to zero.
 */
#include "wnd_funcs.h"

#include <wx/toplevel.h>

#include <atomic>
#include <mutex>

#include "app_info.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_log.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

std::mutex g_hostMutex;
WindowHandle g_host = WindowHandle::kNull;
std::atomic<int> g_notices{0};

WindowHandle RememberedHost() {
  std::lock_guard<std::mutex> lock(g_hostMutex);
  // The handle can outlive its window, so it is checked on every read and a dead one counts as no
  // host.
  return platform::ui::IsWindow(g_host) ? g_host : WindowHandle::kNull;
}

WindowHandle TitledMainWindow() {
  const char16_t* title = Get3DWindowName();
  if (!title || !*title) return WindowHandle::kNull;
  const wxString wanted = ToWxString(title);
  for (wxWindow* w : wxTopLevelWindows)
    if (w->GetLabel() == wanted) return platform::ui::HandleOf(w);
  return WindowHandle::kNull;
}

WindowHandle HostTarget() {
  WindowHandle main = TitledMainWindow();
  return main != WindowHandle::kNull ? main : RememberedHost();
}

}  // namespace

// A null window only queries the host, and message 0 registers a window without posting anything
// to it.
WindowHandle QvsHostWindow(WindowHandle window, MessageId message, WParam wParam, LParam lParam) {
  if (window == kForgetHostWindow) {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    g_host = WindowHandle::kNull;
    return WindowHandle::kNull;
  }
  if (window != WindowHandle::kNull) {
    {
      // The lock ends with this block, since RememberedHost below takes the same non-recursive
      // mutex.
      std::lock_guard<std::mutex> lock(g_hostMutex);
      g_host = window;
    }
    if (message != 0 && !platform::ui::PostMessage(window, message, wParam, lParam))
      QVS_DBGCHK("QvsHostWindow: posting failed");
  }
  return RememberedHost();
}

// Waits for the host to handle the message, then returns the window addressed, or null if there
// was none.
WindowHandle SendToHostWindow(MessageId message, WParam wParam, LParam lParam) {
  WindowHandle target = HostTarget();
  if (target != WindowHandle::kNull) platform::ui::SendMessage(target, message, wParam, lParam);
  return target;
}

void PostToHostWindow(MessageId message, WParam wParam) {
  WindowHandle target = HostTarget();
  if (target != WindowHandle::kNull && !platform::ui::PostMessage(target, message, wParam, 0))
    QVS_DBGCHK("PostToHostWindow: posting failed");
}

void HostNoticeBeginPosted(WParam value) {
  WindowHandle host = RememberedHost();
  if (host == WindowHandle::kNull) return;
  // Each begin is counted and delivered, nested ones too; without a host neither happens.
  ++g_notices;
  platform::ui::PostMessage(host, kMsgHostBusyBegin, value, 0);
}

void HostNoticeBeginSent(WParam value) {
  WindowHandle host = RememberedHost();
  if (host == WindowHandle::kNull) return;
  ++g_notices;
  platform::ui::SendMessage(host, kMsgHostBusyBegin, value, 0);
}

namespace {
bool DropNotice() {
  int count = g_notices.load();
  // A failed exchange reloads the count, so the loop retries with the current value and never goes
  // below zero. The variable keeps the value from before the decrement: 2 gives false, 1 gives
  // true.
  while (count > 0 && !g_notices.compare_exchange_weak(count, count - 1)) {
  }
  return count <= 1;  // reached 0, or was 0 already
}
}  // namespace

void HostNoticeEndPosted() {
  WindowHandle host = RememberedHost();
  if (host == WindowHandle::kNull) return;
  // The host can tell the two endings apart by wParam: 1 when posted, 0 when sent.
  if (DropNotice()) platform::ui::PostMessage(host, kMsgHostBusyEnd, 1, 0);
}

void HostNoticeEndSent() {
  WindowHandle host = RememberedHost();
  if (host == WindowHandle::kNull) return;
  if (DropNotice()) platform::ui::SendMessage(host, kMsgHostBusyEnd, 0, 0);
}

int GetHostNoticeCount() { return g_notices.load(); }

}  // namespace hvf_ui
