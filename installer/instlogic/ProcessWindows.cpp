/*
 * Waits for a started program to become ready for input and then raises its window, logging a line
 * instead when there is no display.
 */
#include "ProcessWindows.h"

#include <algorithm>
#include <string>

#include "InstallLogLines.h"
#include "window_activation.h"

namespace instlogic {

namespace activation = platform::activation;

namespace {

void LogNoDisplay(pid_t pid) {
  const std::string line = "No display: the window of process " + std::to_string(pid) + " is not brought to the front";
  WriteInstallLogLine(CQvsStringW(std::u16string(line.begin(), line.end())));
}

}  // namespace

bool WaitForIdleAndBringToFront(const platform::process::Process& process, uint32_t limitMs, uint32_t stepMs,
                                const std::function<bool()>& cancelRequested) {
  // With a limit of 20000 and a step of 3000 this makes up to seven waits, the last cut to 2000.
  // The step must be above zero, as nothing else advances the count.
  for (uint32_t waited = 0; waited < limitMs; waited += stepMs) {
    switch (activation::WaitForInputIdle(process, std::min(stepMs, limitMs - waited))) {
      case activation::InputIdle::kReady:
        BringProcessWindowsToFront(process.pid());
        return true;
      case activation::InputIdle::kNoDisplay:
        LogNoDisplay(process.pid());
        return true;
      case activation::InputIdle::kTimedOut:
        if (cancelRequested && cancelRequested()) return false;
        break;
      // A program that has already ended is no failure here; UninstallerRun::Remove judges it by
      // its exit code.
      case activation::InputIdle::kExited:
      case activation::InputIdle::kCancelled:
        return true;
    }
  }
  return true;
}

bool BringProcessWindowsToFront(pid_t pid) {
  if (activation::BringProcessWindowToFront(pid) == activation::FrontResult::kNoDisplay) LogNoDisplay(pid);
  return true;
}

}  // namespace instlogic
