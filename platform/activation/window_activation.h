// Reaching another program's top-level windows on the X display: waiting until a started program
// shows a window ("ready for input"), and bringing its window to the front. Windows are matched to
// a process by their _NET_WM_PID property. With a window manager that supports _NET_ACTIVE_WINDOW
// the window is activated through it; without one it is raised and given the input focus directly.
// Without a display (DISPLAY unset or the server unreachable) every call reports kNoDisplay and
// does nothing else. Thread-safe: each call opens its own connection.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

#include "process.h"

namespace platform::activation {

// How a wait for a program's input to be idle ended.
enum class InputIdle {
  kReady,      // the process has a mapped top-level window
  kExited,     // the process ended first
  kTimedOut,   // neither happened in time
  kCancelled,  // the cancel event was set
  kNoDisplay,  // there is no display to look at
};

// How a bring-to-front request ended.
enum class FrontResult {
  kBroughtToFront,
  kNoWindow,   // the process has no mapped top-level window
  kNoDisplay,
};

// A top-level window of a process: the window the program made, and the child of the root that
// holds it (the same window without a window manager, the manager's frame with one).
struct ProcessWindow {
  uint32_t client = 0;
  uint32_t frame = 0;
};

// Whether a display can be reached.
bool HasDisplay();

// The mapped top-level windows whose _NET_WM_PID is `pid`, from the top of the stacking order
// down. Empty without a display.
std::vector<ProcessWindow> FindProcessWindows(pid_t pid);

// Waits until the process has mapped a top-level window, or has ended, or `timeout_ms` passed
// (process::kInfinite: no limit), or `cancel` is set.
InputIdle WaitForInputIdle(const process::Process& process, uint32_t timeout_ms,
                           const process::CancelEvent* cancel = nullptr);

// Brings the process's topmost window to the front and gives it the input focus.
FrontResult BringProcessWindowToFront(pid_t pid);

}  // namespace platform::activation
