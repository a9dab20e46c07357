/*
 * Delivers messages to window handlers, either directly or through wx's event queue. A posted
 * message is a delayed send: the queued call takes the same path, which checks that the window
 * exists, tries its handler and then falls back to the default handling. Thread messages share the
 * queue but go to one process-wide handler. That handler and the table of registered names each
 * have a mutex of their own.
 */
#include "messages.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/window.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "internal/window_registry.h"
#include "utf.h"
#include "wx_window.h"

namespace platform::ui {
namespace {

using internal::WindowRegistry;

LResult DefaultHandling(WindowHandle window, Message& msg) {
  switch (msg.id) {
    case kWmSetText: {
      const auto* text = reinterpret_cast<const char16_t*>(msg.lParam);
      return SetWindowText(window, text ? std::u16string_view(text) : std::u16string_view()) ? 1 : 0;
    }
    case kWmGetTextLength:
      return static_cast<LResult>(GetWindowText(window).size());
    case kWmGetText: {
      auto* buffer = reinterpret_cast<char16_t*>(msg.lParam);
      // Leaving on a zero size also keeps wParam - 1 below from wrapping. With a size of 5 and the
      // text "Settings", 4 characters are copied, the NUL goes to index 4 and the answer is 4.
      if (!buffer || msg.wParam == 0) return 0;
      std::u16string text = GetWindowText(window);
      std::size_t n = std::min<std::size_t>(text.size(), msg.wParam - 1);
      std::copy_n(text.data(), n, buffer);
      buffer[n] = u'\0';
      return static_cast<LResult>(n);
    }
    case kWmCommand: {
      // IDOK and IDCANCEL end a modal dialog that does not handle them itself.
      unsigned id = LowWord(msg.wParam);
      auto* dialog = dynamic_cast<wxDialog*>(WindowFromHandle(window));
      if ((id == 1 || id == 2) && dialog && dialog->IsModal()) dialog->EndModal(static_cast<int>(id));
      return 0;
    }
    case kWmClose:
      if (wxWindow* w = WindowFromHandle(window)) w->Close();
      return 0;
    default:
      return 0;
  }
}

struct ThreadMessages {
  std::mutex mutex;
  std::shared_ptr<ThreadMessageHandler> handler;
};

ThreadMessages& GetThreadMessages() {
  static ThreadMessages* state = new ThreadMessages;
  return *state;
}

struct RegisteredMessages {
  std::mutex mutex;
  std::map<std::u16string, MessageId> byName;  // keyed by the upper-cased name
  MessageId next = kFirstRegisteredMessage;
};

std::u16string FoldCase(std::u16string_view name) {
  wxString folded = wxString::FromUTF8(text::U8(name)).Upper();
  return text::U16(folded.utf8_string());
}

}  // namespace

bool SetMessageHandler(WindowHandle window, MessageHandler handler) {
  return WindowRegistry::Get().SetHandler(window, std::move(handler));
}

LResult SendMessage(WindowHandle window, MessageId id, WParam wParam, LParam lParam) {
  auto& registry = WindowRegistry::Get();
  if (!registry.Exists(window)) return 0;
  Message msg{id, wParam, lParam, 0};
  // The handler works on the same Message that the default handling gets, so changes it makes to
  // the parameters before returning false carry over. Its result is then ignored.
  if (auto handler = registry.HandlerOf(window); handler && (*handler)(msg)) return msg.result;
  return DefaultHandling(window, msg);
}

bool PostMessage(WindowHandle window, MessageId id, WParam wParam, LParam lParam) {
  wxAppConsole* app = wxTheApp;
  if (!app || !WindowRegistry::Get().Exists(window)) return false;
  // The parameters are captured as plain numbers, so memory that lParam points to must stay valid
  // until the UI thread has delivered the message.
  app->CallAfter([window, id, wParam, lParam] { SendMessage(window, id, wParam, lParam); });
  return true;
}

bool IsWindow(WindowHandle window) { return WindowRegistry::Get().Exists(window); }

MessageId RegisterWindowMessage(std::u16string_view name) {
  if (name.empty()) return 0;
  static RegisteredMessages* registered = new RegisteredMessages;
  std::u16string key = FoldCase(name);
  std::lock_guard lock(registered->mutex);
  auto found = registered->byName.find(key);
  // Looked up before the range check, so known names keep resolving after all 16384 numbers from
  // 0xC000 to 0xFFFF are taken.
  if (found != registered->byName.end()) return found->second;
  if (registered->next > kLastRegisteredMessage) return 0;
  MessageId id = registered->next++;
  registered->byName.emplace(std::move(key), id);
  return id;
}

void SetThreadMessageHandler(ThreadMessageHandler handler) {
  auto& state = GetThreadMessages();
  std::lock_guard lock(state.mutex);
  state.handler = handler ? std::make_shared<ThreadMessageHandler>(std::move(handler)) : nullptr;
}

bool PostThreadMessage(MessageId id, WParam wParam, LParam lParam) {
  wxAppConsole* app = wxTheApp;
  if (!app) return false;
  app->CallAfter([id, wParam, lParam] {
    auto& state = GetThreadMessages();
    std::shared_ptr<ThreadMessageHandler> handler;
    {
      std::lock_guard lock(state.mutex);
      // Calling through a copy with the lock released lets the handler call
      // SetThreadMessageHandler without a deadlock, and keeps it alive until it returns.
      handler = state.handler;
    }
    if (handler) (*handler)(Message{id, wParam, lParam, 0});
  });
  return true;
}

}  // namespace platform::ui
