// Helpers that talk to the kit's host window (the program's main window): a remembered host,
// messages sent or posted to it, and counted busy notices (41844 begin, 41845 end).
#pragma once

#include "message_types.h"

namespace hvf_ui {

using platform::ui::LParam;
using platform::ui::MessageId;
using platform::ui::WindowHandle;
using platform::ui::WParam;

inline constexpr MessageId kMsgHostBusyBegin = 41844;
inline constexpr MessageId kMsgHostBusyEnd = 41845;

// A forgetting value for QvsHostWindow.
inline const WindowHandle kForgetHostWindow = static_cast<WindowHandle>(-1);

// kForgetHostWindow forgets the host and answers kNull; another window is remembered (and
// `message`, when not 0, posted to it); kNull only asks. Answers the host while it exists.
WindowHandle QvsHostWindow(WindowHandle window, MessageId message = 0, WParam wParam = 0, LParam lParam = 0);
// The top-level window titled with the kit's main window title, else the remembered host;
// the message is sent to it. kNull when there is none.
WindowHandle SendToHostWindow(MessageId message, WParam wParam, LParam lParam);
void PostToHostWindow(MessageId message, WParam wParam);

// Counted notices; nothing while no host window is remembered.
void HostNoticeBeginPosted(WParam value);
void HostNoticeBeginSent(WParam value);
void HostNoticeEndPosted();
void HostNoticeEndSent();
int GetHostNoticeCount();

}  // namespace hvf_ui
