// Driving the installer's wizard on the test's private X display as a user does: its windows
// found by process and title, keys typed with xdotool, and pictures of the screen saved as PNG.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace installertest {

class InstallerSandbox;

// The visible windows of the process whose title matches the regular expression (xdotool's).
std::vector<unsigned long> WizardWindows(pid_t pid, const std::string& titlePattern);
// The first such window, waited for (0 when none came in time).
unsigned long WaitForWizardWindow(pid_t pid, const std::string& titlePattern, int timeoutMs = 60000);
// The window's title; empty when the window is gone.
std::string WindowTitle(unsigned long window);
// Waits until the window's title is `title`; the title then, or empty.
std::string WaitForTitle(unsigned long window, const std::string& title, int timeoutMs = 60000);
// Waits until the window's title shows the wizard step `step`; the title then, or empty.
std::string WaitForStep(unsigned long window, int step, int timeoutMs = 60000);
// A value of the window's geometry as xdotool gives it ("X", "Y", "WIDTH", "HEIGHT"); -1 when
// it cannot be read.
int GeometryValue(unsigned long window, const std::string& name);
// The step the wizard's title shows ("(3/6)" or "(3)" gives 3); 0 on the start page.
int WizardStep(const std::string& title);
// Presses Enter once on the wizard page with the step `step` and waits until the title shows
// another step (or the window is gone, or `interrupted` answers true); the title then, empty
// when the window is gone or nothing changed in time. Enter is never pressed twice: a second
// press could land on the next page.
std::string PressNext(unsigned long window, int step, int timeoutMs, const std::function<bool()>& interrupted = {});
// Walks the wizard of the process to its end with the keyboard: Enter once on each page (after
// `beforeEnter` was told the page's step; it may wait for the page or take its picture), and
// Enter (the default button) on each question box, a window of the process titled like
// `questionPattern` other than the wizard. Returns when the window is gone.
void WalkWizardToEnd(pid_t pid, unsigned long window, const std::string& questionPattern,
                     const std::function<void(int step)>& beforeEnter);
// The sandbox's installers run without GTK's accessibility bridge: it keeps a few strings until
// the process ends, which the sanitizer build's leak check reports at every wizard's end (with a
// stack that ends in glib, so no suppression can name it) and turns into exit code 1.
void LeaveOutAccessibilityBridge(InstallerSandbox& box);
// The times `text` occurs in the logs of the sandbox's installers.
size_t CountInLogs(const InstallerSandbox& box, const std::string& text);
// How far the logs of the sandbox went before a run: the pages the wizards showed and the start
// pages that ended their checks.
struct LogMarks {
  size_t pagesShown = 0;
  size_t checksEnded = 0;
};
LogMarks MarkLogs(const InstallerSandbox& box);
// Waits until the page the run's wizard shows takes Enter: the start page (which ignores Enter
// while its checks run) once its checks ended, any other page at once. `before`: the marks taken
// before the run started. False when that did not happen in time.
bool WaitUntilPageTakesEnter(const InstallerSandbox& box, const LogMarks& before, int timeoutMs = 120000);
// Gives the window the focus and types the keys.
void TypeKeys(unsigned long window, const std::vector<std::string>& keys);
// Saves the screen area of the window (the whole screen when 0) as a PNG file; false when the
// screen cannot be read.
bool SaveWindowPicture(unsigned long window, const std::filesystem::path& png);
// The number of distinct colours in a PNG picture written by SaveWindowPicture (to tell a drawn
// page from an empty one), read back with python3's zlib; -1 when it cannot be read.
int CountColours(const std::filesystem::path& png);

}  // namespace installertest
