// Driving the installer's wizard on the test's private X display as a user does: its windows
// found by process and title, keys typed with xdotool, and pictures of the screen saved as PNG.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace installertest {

// The visible windows of the process whose title matches the regular expression (xdotool's).
std::vector<unsigned long> WizardWindows(pid_t pid, const std::string& titlePattern);
// The first such window, waited for (0 when none came in time).
unsigned long WaitForWizardWindow(pid_t pid, const std::string& titlePattern, int timeoutMs = 60000);
// The window's title.
std::string WindowTitle(unsigned long window);
// Waits until the window's title matches the regular expression (std::regex); its title then,
// or empty.
std::string WaitForTitle(unsigned long window, const std::string& pattern, int timeoutMs = 60000);
// The step the wizard's title shows ("(3/6)" or "(3)" gives 3); 0 on the start page.
int WizardStep(const std::string& title);
// Presses Enter once on the wizard page with the step `step` and waits until the title shows
// another step (or the window is gone, or `interrupted` answers true); the title then, empty
// when the window is gone or nothing changed in time. Enter is never pressed twice: a second
// press could land on the next page.
std::string PressNext(unsigned long window, int step, int timeoutMs, const std::function<bool()>& interrupted = {});
// Gives the window the focus and types the keys.
void TypeKeys(unsigned long window, const std::vector<std::string>& keys);
// Saves the screen area of the window (the whole screen when 0) as a PNG file; false when the
// screen cannot be read.
bool SaveWindowPicture(unsigned long window, const std::filesystem::path& png);
// The number of distinct colours in a PNG picture written by SaveWindowPicture (to tell a drawn
// page from an empty one), read back with python3's zlib; -1 when it cannot be read.
int CountColours(const std::filesystem::path& png);

}  // namespace installertest
