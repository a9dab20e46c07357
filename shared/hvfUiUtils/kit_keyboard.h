// The kit's hooks for an on-screen keyboard: the tap on an edit box that opens it, the runner
// that shows it for an edit box (installed by whoever provides the keyboard), the kit-wide
// switch and the flag the keyboard sets while it is shown.
#pragma once

#include <functional>

#include "message_types.h"

class wxWindow;

namespace hvf_ui {

// The keyboard's top-level window title (spelled so).
inline constexpr char16_t kKeyboardWindowName[] = u"Keybord Window";

// Whether dialogs keep their keyboard title-bar button up to date (off by default).
void SetOnScreenKeyboardEnabled(bool on);
bool IsOnScreenKeyboardEnabled();

// Set by the keyboard while it is shown.
void QvsSetKeyboardShown(bool shown);
bool QvsIsKeyboardShown();

// Shows the keyboard for `edit` over `dialog` in `mode` and waits; true when it ended with OK.
using OnScreenKeyboardRunner = std::function<bool(wxWindow* dialog, platform::ui::WindowHandle edit, int mode)>;
// Installs the runner (an empty one removes it); answers the previous one.
OnScreenKeyboardRunner SetOnScreenKeyboardRunner(OnScreenKeyboardRunner runner);

// Runs the keyboard for the edit (mode 1) with the wait cursor hidden meanwhile. False when
// either window is gone, no runner is installed, or the keyboard was cancelled.
bool RunKeyboardFor(wxWindow* dialog, platform::ui::WindowHandle edit);

// The tap detector: on a tablet PC whose own touch keyboard does not open by itself, a press
// on an editable edit box is recorded (false) and the release on the same box is a tap
// (true). Any release clears the record.
bool IsKeyboardTap(wxWindow* target, bool press);

}  // namespace hvf_ui
