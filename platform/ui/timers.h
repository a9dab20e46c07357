// Timers by id on a window: each tick sends WM_TIMER (wParam the id, lParam 0) to the window.
#pragma once

#include <cstdint>

#include "message_types.h"

namespace platform::ui {

// The shortest period; shorter ones (0 included) are raised to it, as Windows does.
inline constexpr std::uint32_t kMinimumTimerPeriodMs = 10;

// Starts timer `id` on the window, or restarts it with the new period when it runs already.
// False when the window is gone. UI thread only.
bool SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs);

// Stops timer `id`; safe inside that timer's own WM_TIMER handling. False when no such timer
// runs. UI thread only.
bool KillTimer(WindowHandle window, std::uintptr_t id);

}  // namespace platform::ui
