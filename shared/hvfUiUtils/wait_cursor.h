// The kit's busy indicator: a small top-most window with a 12-frame animation and an optional
// text, shown over the main window by a nesting count, or by itself when the interface thread
// has been busy for 3 seconds (automatic mode).
//
// The window stands for an interface thread that cannot answer: it is shown only while the
// interface thread's loop has not run for the delay (500 ms after a begin, 3 s of work in
// automatic mode), and goes as soon as that loop runs again (a thread that waits for input, a
// modal dialog), whatever the count; a later stall under the same begin shows it again.
//
// The window belongs to a thread of its own with its own connection to the X display, so it
// appears and animates while the interface thread is blocked. (GTK allows one interface
// thread; the indicator therefore draws with Xlib, not with wx.) Without an X display the
// calls keep their counts and show nothing.
#pragma once

#include "geometry.h"

namespace hvf_ui {

// Count up; the first begin asks for the window after 500 ms, a nested one replaces the text.
void QvsBeginWaitCursor(const char16_t* text = nullptr);
// Count down (never below 0: an end without a begin is reported and changes nothing); at 0
// the window goes.
void QvsEndWaitCursor();
// Hides the window whatever the count.
void QvsHideWaitCursorNow();
// Automatic mode on or off.
void ShowWaitCursor(bool enable);
// The interface thread handles a message: busy unless it is a paint.
void QvsWaitCursorFilterMessage(bool isPaint);
// The nesting count, whether the interface thread counts as busy, and whether the window is
// on the screen now.
int GetWaitCursorCount();
bool IsInterfaceBusy();
bool IsWaitWindowShown();
// The fallback area of the wait window when there is no main window.
const platform::ui::Rect& QvsEmptyRect();

}  // namespace hvf_ui
