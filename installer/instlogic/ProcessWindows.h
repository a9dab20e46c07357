// The installer's steps on other programs' windows: waiting until a started program is ready for
// input and bringing its window to the front. Without a display each step is logged and skipped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "process.h"

namespace instlogic {

// Waits at most `limitMs`, in steps of `stepMs`, until the program's input is idle (it has a
// window), and then brings its window to the front. The wait also ends when the program ends. False
// when `cancelRequested`, asked after every step, asks to stop.
bool WaitForIdleAndBringToFront(const platform::process::Process& process, uint32_t limitMs, uint32_t stepMs,
                                const std::function<bool()>& cancelRequested = {});

// Brings the process's first top-level window to the front; true also when the process has no
// window or there is no display.
bool BringProcessWindowsToFront(pid_t pid);

}  // namespace instlogic
