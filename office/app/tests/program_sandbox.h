// Runs the real office program as a separate process in a sandbox of its own: home, XDG folders,
// runtime folder, temporary folder, system root and session bus are private to the sandbox, so
// the program never touches the machine or another test's instance (a program of another test
// that owns the automation bus name would make this one end). Windows are found and driven on the
// test's X display (xdotool, Xlib).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "private_session_bus.h"
#include "process.h"
#include "testsupport.h"

namespace officetest {

using testsupport::PrivateSessionBus;

struct RunResult {
  std::uint32_t exit_code = 0xFFFFFFFF;
  std::string output;
};

class OfficeSandbox {
 public:
  OfficeSandbox();
  const std::filesystem::path& Dir() const { return dir_.path(); }
  std::filesystem::path Tmp() const { return dir_.path() / "tmp"; }

  // Copies the program and its product files into an installation folder of the sandbox
  // ("system/program-files/Halcyra"), which later starts run from; answers that folder.
  std::filesystem::path InstallCopy();

  // A variable the program's later starts get besides the sandbox's own (PATH, for instance).
  void SetEnvironment(const std::string& name, const std::string& value) { extraEnvironment_.emplace_back(name, value); }

  // Starts the program with `arguments` in `folder` (default: the sandbox), on the sandbox's
  // session bus (started with the first program; from then on the test's bus too, so that its
  // clients reach the program).
  platform::process::Process Start(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {}) const;
  // Starts it and waits for its end (at most `timeout_ms`).
  RunResult Run(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {},
                std::uint32_t timeout_ms = 120000) const;
  std::string Output() const;
  // The sandbox's session bus, started when first asked for (by this or by Start); from then on
  // it is the test's bus too.
  const PrivateSessionBus& Bus() const;
  // Runs the program like Run with arguments given as raw bytes, which need not be UTF-8 text: a
  // python launcher hands them to the program unchanged.
  RunResult RunWithBytes(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {},
                         std::uint32_t timeout_ms = 120000) const;

  // Gives the sandbox the profile of an earlier run: the program then starts without the first-run
  // wizards (the start-up wizard's flag is off by default).
  void UseKnownProfile() const { WriteSandboxProfile(u"", {}); }
  // Writes DWORD values into a section of the sandbox user's profile (the profile key itself for
  // an empty section), through the registry API pointed at the sandbox's configuration folder.
  void WriteSandboxProfile(const std::u16string& section,
                           const std::vector<std::pair<std::u16string, std::uint32_t>>& values) const;
  // A text value of a section of the sandbox user's profile ("" when there is none).
  std::u16string ReadSandboxProfileText(const std::u16string& section, const std::u16string& name) const;
  // Writes a text value into a section of the sandbox user's profile.
  void WriteSandboxProfileText(const std::u16string& section, const std::u16string& name,
                               const std::u16string& text) const;

  // The job's working folders ("$HXO...") left in the sandbox's temporary folder.
  int WorkingFolderCount() const;

 private:
  platform::process::Process StartArgv(const std::vector<std::u16string>& argv, const std::filesystem::path& folder) const;
  RunResult Wait(platform::process::Process process, std::uint32_t timeout_ms) const;

  testsupport::TempDir dir_;
  std::filesystem::path program_;
  mutable std::unique_ptr<PrivateSessionBus> bus_;
  std::vector<std::pair<std::string, std::string>> extraEnvironment_;
};

// A visible window of the process whose title matches the regular expression, waited for (0 when
// none came). Other tests' programs may share the display: only this process's windows count.
unsigned long WaitForWindow(pid_t pid, const std::string& titlePattern, int timeout_ms = 60000);
// The visible windows of the process whose title matches, now.
std::vector<unsigned long> VisibleWindows(pid_t pid, const std::string& titlePattern);
// A visible window of the process whose title matches and that is not in `before` (waited for; 0
// when none came): for windows whose title others share (an empty caption).
unsigned long WaitForNewWindow(pid_t pid, const std::string& titlePattern, const std::vector<unsigned long>& before,
                               int timeout_ms = 60000);
// True once no visible window of the process matches any more (waited for).
bool WaitForNoWindow(pid_t pid, const std::string& titlePattern, int timeout_ms = 60000);
// Gives the window the keyboard focus and types the keys (xdotool key names).
void SendKeys(unsigned long window, const std::vector<std::string>& keys);
// Gives the window the keyboard focus and types `key` while `heldKey` is held (X key symbol
// names), each pressed by its own key code: xdotool types "Shift_R+F6" with the left Shift.
void SendKeyHolding(unsigned long window, const std::string& heldKey, const std::string& key);
// Clicks into the window at a point given as fractions of its width and height.
void ClickAt(unsigned long window, double x, double y);
// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
bool CloseWindow(unsigned long window);
// The window with the window manager's frame around it (its title bar), or the window itself
// when it has none.
unsigned long FramedWindow(unsigned long window);
// Saves the window's pixels as a PNG file; false when the window cannot be read.
bool SaveWindowPng(unsigned long window, const std::filesystem::path& png);

// Saves a part of the screen (root coordinates) as a PNG file; false when it cannot be read.
bool SaveScreenAreaPng(int x, int y, int width, int height, const std::filesystem::path& png);
// The window's position on the screen and size: x, y, width, height (zeros when unknown).
std::vector<int> WindowGeometry(unsigned long window);

// Drags the files from a window of the test onto `target` and drops them at a point of the
// screen, speaking the desktop's drag-and-drop protocol (XDND) as a file manager does. True when
// the target accepted the drop and said it was finished.
bool DropFilesOnWindow(unsigned long target, int rootX, int rootY, const std::vector<std::filesystem::path>& files);
// Waits for the start-up wizard that a start without a file shows and closes it with Escape;
// true once it has gone.
bool DismissStartupWizard(pid_t pid);
// The same for the program-setup wizard of a first start, then the start-up wizard.
bool DismissFirstRunWizards(pid_t pid);
// The lines of the program's logs in the sandbox (the utility library's log files).
std::string ProgramLog(const OfficeSandbox& box);
// The program's log files in the sandbox, in no particular order.
std::vector<std::filesystem::path> ProgramLogFiles(const OfficeSandbox& box);

// Writes a job archive with `points` survey points numbered from 101.
bool MakeJobFile(const std::filesystem::path& path, int points);
// Writes a job archive of one lot: its corners (points numbered from 101) joined by lines, a
// point inside, and the job's description.
bool MakeParcelJobFile(const std::filesystem::path& path, const std::u16string& description);
// Writes a job archive that takes a while to load: `points` survey points and, in each of its
// road, drainage, sewer and trench containers, `networks` roads, drains, sewers and trenches.
bool MakeLargeJobFile(const std::filesystem::path& path, int points, int networks);
// Writes a job archive with the survey point 7 at (10, 10), the alignment "Main Road" from (0, 0)
// to (0, 300) and the drawing "Sheet 1" whose plot window (scale 250, 0.4 x 0.2) covers 100 x 50
// from the origin.
bool MakePlotWindowJobFile(const std::filesystem::path& path);
// The number of survey points in a job file (-1 when it does not open).
int CountJobPoints(const std::filesystem::path& path);

}  // namespace officetest
