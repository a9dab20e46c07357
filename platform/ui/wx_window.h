// Binding wx windows to window handles, and the window facts our code asks Windows for
// (class name, style bits, text, children).
//
// Class names and styles are those of the Windows controls our code tests for ("Button",
// "Edit", "Static", "ComboBox", "ListBox", "#32770" for dialogs); the dialog builder records
// the ones a template gives, other windows get a name derived from their wx class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "message_types.h"

class wxWindow;

namespace platform::ui {

// The handle of a wx window, registering it on first use. The registration ends when the
// window is destroyed. kNull for a null window. UI thread only.
WindowHandle HandleOf(wxWindow* window);

// The wx window of a handle, or null when it is gone. UI thread only.
wxWindow* WindowFromHandle(WindowHandle window);

// Records the Windows class name and style bits of a window (the dialog builder does this).
void SetWindowClassInfo(WindowHandle window, std::u16string_view className, std::uint32_t style);

// The recorded class name, else one derived from the wx class; empty when the window is gone.
std::u16string GetWindowClassName(WindowHandle window);

// The recorded style bits (0 when none were recorded or the window is gone).
std::uint32_t GetWindowStyle(WindowHandle window);

// The window's text: the value of edit fields and combo boxes, the label of anything else.
std::u16string GetWindowText(WindowHandle window);
// Sets it; false when the window is gone.
bool SetWindowText(WindowHandle window, std::u16string_view text);

// Direct children in creation order (the order of a dialog template's controls).
std::vector<WindowHandle> GetChildWindows(WindowHandle window);

// The child with this control id, or kNull.
WindowHandle GetDlgItem(WindowHandle dialog, int id);

// The parent window, or kNull for a top-level window.
WindowHandle GetParentWindow(WindowHandle window);

}  // namespace platform::ui
