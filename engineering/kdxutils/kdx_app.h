// What the engineering base library offers every program: its message box, the exporter flag,
// the per-run log and the progress bar of the main window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::framework {
class CWnd;
}
namespace kdxutils {
class UStatusBar;
}

namespace kdx {

// A modal message box through the message-box service (platform/ui), captioned with the
// running application's name (as the framework's AfxMessageBox; empty without an application); answers the pressed button's id (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, ...).
// `helpId` is accepted for the help button the box does not have here.
int AppMessageBox(const std::u16string& text, uint32_t style = 0, uint32_t helpId = 0);
// The same with the text of a string resource of the program (an empty box when missing).
int AppMessageBox(unsigned int stringId, uint32_t style = 0, uint32_t helpId = 0);

// Recomputes the library's device scale for the chosen printer (recorded as "SetPPMM").
void SetPPMM();

// The process-wide exporter flag: the program runs as a batch exporter without a user.
bool IsRunAsExporter();
void SetRunAsExporter(bool exporter);

// The main window's progress bar and main window.
class UAppUIMgr {
 public:
  // Position 0 to 100; a null text keeps the current text. Recorded (engineering/recorder), and
  // shown by the installed progress display.
  static void SetTextProgBar(int position, const char16_t* text, int a = 1, int b = 0, int c = 1);
  // What shows the progress bar: the main window installs one; without one (tests, batch use)
  // nothing is shown. A null text keeps the shown one.
  using ProgressDisplay = std::function<void(int position, const char16_t* text)>;
  static void SetProgressDisplay(ProgressDisplay display);
  // The application's main window (the framework's), null before it is made and after it went.
  static platform::framework::CWnd* GetMainFrameWnd();

  // The main window's status bar and its panes (defined with the status bar, in document/):
  // the bar (null without one); a new empty pane at an index, and the removal of one (false
  // without a bar or for an index out of range).
  static kdxutils::UStatusBar* GetStatusBar();
  static bool InsertStatusBarPane(int index);
  static bool DeleteStatusBarPane(int index);
  // The tool-tip text of a command: the part of its string resource after the line break ("" when
  // there is none).
  static std::u16string LoadToolTipString(unsigned id);
};

}  // namespace kdx

namespace file_log {

// Opens the per-run log of program `name` in the utility library's log folder, a file of its
// own beside the process log, numbered and rotated as that log's files are (`append` is
// accepted; the rotation decides). False when no file could be opened.
bool CreateLogFile(const std::u16string& name, bool append);
// Writes one line to the per-run log (nothing when it is closed).
void WriteLine(const std::u16string& text);
// Writes the standard first lines, the environment (program path, process id, user folders)
// and the module's version.
void InitStdLog();
void DumpEnvorimentInfo();
void DumpModuleVersion(void* module);
// The open log's path, "" when closed.
std::u16string GetLogFilePath();
// Writes "Logging finished" and closes the log.
void CloseLogFile();

}  // namespace file_log
