// What the X server shows of a window, read from the window itself (not from the screen around
// it), so that a picture of one window never holds another window's pixels.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

namespace platform::ui {

// The pixels the X server holds for the window's part that lies on the screen, after a round
// trip (every drawing request sent before it has been carried out); parts off the screen stay
// black. An invalid image when the window has no X window (not shown, or another backend).
wxImage ReadWindowPixels(wxWindow* window);

}  // namespace platform::ui
