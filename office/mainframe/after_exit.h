// A program to start once the office program has ended (the installer chosen in the
// available-updates dialog). The frame records it while it closes; the application starts it as
// its very last step, after every job is closed and the window is gone.
#pragma once

#include <string>
#include <vector>

namespace office {

// Records the program and its arguments (an argument list, never a command line for a shell);
// a later call replaces an earlier one.
void StartProcessAfterExit(std::vector<std::u16string> argv);
// Starts what was recorded, if anything, and forgets it; false when the start failed.
bool StartPendingProcessAfterExit();

}  // namespace office
