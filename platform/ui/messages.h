// Window messages: send (a direct call), post (queued, safe from any thread), registered
// messages and thread messages to the application.
//
// Every window that takes part has a WindowHandle (see wx_window.h for binding a wxWindow) and
// at most one message handler. Posted messages travel through the wx application's event
// queue and are delivered on the UI thread; a message whose window has gone by then is
// dropped. Messages a handler leaves unhandled get the default handling below.
#pragma once

#include <functional>
#include <string_view>

#include "message_types.h"

namespace platform::ui {

// Answers a message. Returns true when it handled the message (with the answer in
// msg.result); false passes it on to the default handling.
using MessageHandler = std::function<bool(Message& msg)>;

// Replaces the window's handler (an empty function removes it). False when the window is gone.
// UI thread only.
bool SetMessageHandler(WindowHandle window, MessageHandler handler);

// Calls the window's handler at once and returns its answer. Unhandled messages get the
// default handling: WM_SETTEXT (lParam a NUL-terminated char16_t*, answers 1),
// WM_GETTEXTLENGTH, WM_GETTEXT (wParam the buffer size in chars, lParam the char16_t buffer;
// answers the number of chars copied, NUL not counted), WM_COMMAND IDOK or IDCANCEL to a modal
// dialog (ends it with that id) and WM_CLOSE (closes the window);
// everything else answers 0. A window that is gone answers 0. UI thread only.
LResult SendMessage(WindowHandle window, MessageId id, WParam wParam = 0, LParam lParam = 0);

// Queues the message for the window; it is delivered as by SendMessage on the UI thread,
// after the messages posted before it. False when the window does not exist now or no
// application is running; dropped without a trace when the window goes before delivery.
// Safe from any thread.
bool PostMessage(WindowHandle window, MessageId id, WParam wParam = 0, LParam lParam = 0);

// True while the window exists. Safe from any thread.
bool IsWindow(WindowHandle window);

// The number of a message registered by name: the same name (compared without case) gives
// the same number for the life of the process, numbers start at 0xC000. 0 for an empty name
// or when the range is used up. Safe from any thread.
MessageId RegisterWindowMessage(std::u16string_view name);

// Handles messages posted to the application rather than to a window. UI thread only.
using ThreadMessageHandler = std::function<void(const Message& msg)>;
void SetThreadMessageHandler(ThreadMessageHandler handler);

// Queues a message for the application's thread message handler. False when no application
// is running. A message that arrives while no handler is set is dropped. Safe from any thread.
bool PostThreadMessage(MessageId id, WParam wParam = 0, LParam lParam = 0);

}  // namespace platform::ui
