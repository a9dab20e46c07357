// Key presses on an open pop-up menu. A GTK pop-up menu holds the keyboard while it is open, so
// its keys never reach the application's message pre-translation; this passes each key press
// on the menu to CWinApp::PreTranslateMessage as a key-down message (a system key with Alt) for
// the window that opened the menu. A key the application consumes does not reach the menu.
#pragma once

#include <cstdint>

class wxMenu;
class wxWindow;

namespace platform::framework {

// Call before the menu is shown; the hook goes with the menu. `owner` is the window the menu is
// shown for (its handle is the message's window).
void RoutePopupMenuKeys(wxMenu* menu, wxWindow* owner);

// The virtual-key code of a GDK key value (0 for keys without one).
int VirtualKeyFromGdkKey(std::uint32_t keyval);

}  // namespace platform::framework
