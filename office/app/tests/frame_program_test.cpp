// The main window's features as the user meets them in the running program: the save timers,
// dropped files, the command aliases, the status line and its panes, the window list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_sandbox.h"
#include "testsupport.h"

namespace officetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The engineering settings of the sandbox user ("[Settings]" lines, key=value).
void WriteEngineeringSettings(const OfficeSandbox& box, const std::string& lines) {
  fs::create_directories(box.Dir() / "config" / "halcyra");
  testsupport::WriteFile(box.Dir() / "config" / "halcyra" / "EngineeringSettings.ini", "[Settings]\n" + lines);
}

// Starts the program on a job of three points, with F9 opening the command aliases.
platform::process::Process StartOnJob(OfficeSandbox& box, const fs::path& job, unsigned long& window) {
  box.WriteSandboxProfile(u"Settings\\Accelerate Keys", {{u"120", 32787}});
  EXPECT_TRUE(MakeJobFile(job, 3));
  platform::process::Process program = box.Start({job.string()});
  window = WaitForWindow(program.pid(), "^" + job.filename().string() + " - Halcyra Office$");
  return program;
}

// Runs a command through its alias in the command-alias window.
void RunAlias(const OfficeSandbox& box, const platform::process::Process& program, unsigned long window,
              const std::vector<std::string>& keys) {
  SendKeys(window, {"F9"});
  const unsigned long aliases = WaitForWindow(program.pid(), "^Command Aliases$");
  ASSERT_NE(aliases, 0u) << box.Output();
  std::vector<std::string> typed = keys;
  typed.push_back("Return");
  SendKeys(aliases, typed);
}

// Types `path` into the file dialog's name field and accepts it.
void ChooseFileInDialog(unsigned long dialog, const fs::path& path) {
  testsupport::RunTool({"xdotool", "windowfocus", "--sync", std::to_string(dialog)});
  testsupport::RunTool({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
  testsupport::RunTool({"xdotool", "type", "--delay", "20", path.string()});
  SendKeys(dialog, {"Return"});
}

// What python's zipfile and sqlite3 find in a job archive: "<entries>|<points>" with the entry
// names joined by "," and the points of its job database, or the error.
std::string ArchivePointsByOutsideReaders(const fs::path& archive, const fs::path& scratch) {
  const auto r = testsupport::RunTool(
      {"python3", "-c",
       "import sqlite3,sys,zipfile\n"
       "z=zipfile.ZipFile(sys.argv[1])\n"
       "assert z.testzip() is None\n"
       "names=z.namelist()\n"
       "path=z.extract('HXO.db',sys.argv[2])\n"
       "n=sqlite3.connect(path).execute('select count(*) from points').fetchone()[0]\n"
       "print(','.join(sorted(names))+'|'+str(n))\n",
       archive.string(), scratch.string()});
  return r.exit_code == 0 ? r.output.substr(0, r.output.find('\n')) : "failed: " + r.output;
}

TEST(OfficeFrame, AutomaticSaveAndReminderKeepAChangedJobUntilItIsSaved) {
  OfficeSandbox box;
  box.UseKnownProfile();
  // Both save timers at their shortest interval: one minute.
  WriteEngineeringSettings(box, "DefaultAutoSaveInterval=1\nDefaultAutoActualSaveInterval=1\n");
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  const Clock::time_point started = Clock::now();
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  SendKeys(window, {"ctrl+p"});  // a new point: the job is changed and left alone

  // The reminder asks once its interval has passed; by then the automatic save has written the
  // recovery archive beside the job, and the job file itself is untouched.
  const unsigned long reminder = WaitForWindow(program.pid(), "^Save Reminder$", 240000);
  ASSERT_NE(reminder, 0u) << box.Output();
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(60));
  const fs::path recovery = box.Dir() / "AutoSave" / "site.rvp";
  for (int i = 0; i < 600 && !fs::exists(recovery); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(recovery)) << box.Output();
  const std::string found = ArchivePointsByOutsideReaders(recovery, box.Dir() / "unpacked");
  EXPECT_NE(found.find("site.kdx11"), std::string::npos) << found;
  EXPECT_EQ(found.substr(found.find('|') + 1), "4") << found;
  EXPECT_EQ(CountJobPoints(recovery), 4);
  EXPECT_EQ(CountJobPoints(job), 3);
  const auto recoveryWritten = fs::last_write_time(recovery);

  // "Yes" saves the job; from then on neither timer has anything to do: no reminder and no new
  // recovery archive once both intervals have passed again.
  SendKeys(reminder, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Save Reminder$")) << box.Output();
  for (int i = 0; i < 600 && CountJobPoints(job) != 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(CountJobPoints(job), 4);
  EXPECT_EQ(WaitForWindow(program.pid(), "^Save Reminder$", 75000), 0u) << box.Output();
  EXPECT_EQ(fs::last_write_time(recovery), recoveryWritten);

  ASSERT_TRUE(CloseWindow(window));  // saved: no question
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
}

TEST(OfficeFrame, ATypedCommandAliasRunsItsCommand) {
  OfficeSandbox box;
  // F9 opens the command aliases: a key the user configured for the command.
  const fs::path job = box.Dir() / "alias.rvp";
  unsigned long window = 0;
  platform::process::Process program = StartOnJob(box, job, window);
  ASSERT_NE(window, 0u) << box.Output();

  SendKeys(window, {"F9"});
  unsigned long aliases = WaitForWindow(program.pid(), "^Command Aliases$");
  ASSERT_NE(aliases, 0u) << box.Output();
  // "p" opens the survey aliases that start with it; the picture shows the open list.
  SendKeys(aliases, {"p"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<int> area = WindowGeometry(aliases);
  const fs::path shot = box.Dir() / "office-command-aliases.png";
  ASSERT_TRUE(SaveScreenAreaPng(area[0], area[1], area[2], area[3] + 160, shot));
  testsupport::SaveNamedArtifact(shot, "office-command-aliases.png");
  // Down moves into the list: its first entry ("ps  |  Program Settings"), then "pt  |  New
  // Point"; Enter writes that alias into the field and a second Enter runs the command.
  SendKeys(aliases, {"Down", "Down", "Return", "Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Command Aliases$")) << box.Output();

  // An alias the section does not have is refused and the window stays; Escape closes it.
  SendKeys(window, {"F9"});
  aliases = WaitForWindow(program.pid(), "^Command Aliases$");
  ASSERT_NE(aliases, 0u) << box.Output();
  SendKeys(aliases, {"z", "z", "Return"});
  const unsigned long refused = WaitForWindow(program.pid(), "^Halcyra Office$");
  ASSERT_NE(refused, 0u) << box.Output();
  SendKeys(refused, {"Return"});
  ASSERT_NE(WaitForWindow(program.pid(), "^Command Aliases$"), 0u);
  SendKeys(aliases, {"ctrl+a", "P", "T", "Return"});  // typed in capitals: the same alias
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Command Aliases$")) << box.Output();

  // Two new points: closing asks, and Yes saves them.
  ASSERT_TRUE(CloseWindow(window));
  const unsigned long prompt = WaitForWindow(program.pid(), "^Halcyra Office$");
  ASSERT_NE(prompt, 0u) << box.Output();
  SendKeys(prompt, {"Return"});
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  EXPECT_EQ(CountJobPoints(job), 5);
}

TEST(OfficeFrame, AFileDroppedOnTheFrameIsImportedOrOpened) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "site.rvp";
  const fs::path other = box.Dir() / "other.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  ASSERT_TRUE(MakeJobFile(other, 1));
  // A survey text file as field software writes it: a heading line, then points.
  const fs::path points = box.Dir() / "STAKEOUT.TXT";
  testsupport::WriteFile(points, "Point,East,North,Height,Code\r\n201,1000.5,2000.25,10.5,TREE\r\n202,1010,2010,11,POST\r\n");
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();

  // Dropped on the survey view, the text file's points go into the job.
  const std::vector<int> frame = WindowGeometry(window);
  const int x = frame[0] + frame[2] / 2, y = frame[1] + frame[3] * 6 / 10;
  ASSERT_TRUE(DropFilesOnWindow(window, x, y, {points})) << box.Output();
  // A job file is no import: it opens beside the first job.
  ASSERT_TRUE(DropFilesOnWindow(window, x, y, {other})) << box.Output();
  ASSERT_NE(WaitForWindow(program.pid(), "^other\\.rvp - Halcyra Office$"), 0u) << box.Output();

  // Only the changed job asks to be saved when the program closes.
  ASSERT_TRUE(CloseWindow(window));
  const unsigned long prompt = WaitForWindow(program.pid(), "^Halcyra Office$");
  ASSERT_NE(prompt, 0u) << box.Output();
  SendKeys(prompt, {"Return"});
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  EXPECT_EQ(CountJobPoints(job), 5);
  EXPECT_EQ(CountJobPoints(other), 1);
}

TEST(OfficeFrame, JobFolderOpensTheJobsFolderWithTheDesktopsOpener) {
  OfficeSandbox box;
  // The desktop's opener records what it was asked to open.
  const fs::path bin = box.Dir() / "bin";
  fs::create_directories(bin);
  testsupport::WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.opened\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  box.SetEnvironment("PATH", bin.string() + ":" + std::getenv("PATH"));
  fs::create_directories(box.Dir() / "jobs");
  unsigned long window = 0;
  platform::process::Process program = StartOnJob(box, box.Dir() / "jobs" / "site.rvp", window);
  ASSERT_NE(window, 0u) << box.Output();
  RunAlias(box, program, window, {"j", "f"});
  const fs::path opened = bin / "xdg-open.opened";
  // The opener creates its record before it writes the line: wait for the whole line.
  std::string said;
  for (int i = 0; i < 300 && said.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    said = fs::exists(opened) ? testsupport::ReadFile(opened) : std::string();
  }
  EXPECT_EQ(said, (box.Dir() / "jobs").string() + "\n");
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeFrame, TheStatusBarShowsItsSettingsPanesAndTheHintsFollowTheView) {
  OfficeSandbox box;
  unsigned long window = 0;
  platform::process::Process program = StartOnJob(box, box.Dir() / "site.rvp", window);
  ASSERT_NE(window, 0u) << box.Output();
  // The status bar: the view's idle text, the five settings panes, then the key indicators.
  const std::vector<int> frame = WindowGeometry(window);
  const fs::path panes = box.Dir() / "office-settings-panes.png";
  ASSERT_TRUE(SaveScreenAreaPng(frame[0] + frame[2] / 2, frame[1] + frame[3] - 40, frame[2] / 2, 40, panes));
  testsupport::SaveNamedArtifact(panes, "office-settings-panes.png");

  // Tools > Hints opens the hints window beside the frame's right edge.
  SendKeys(window, {"alt+t", "h"});
  const unsigned long hints = WaitForWindow(program.pid(), "^Hints$");
  ASSERT_NE(hints, 0u) << box.Output();
  // Its right edge 5 pixels inside the main window's outer edge, as the program placed it: the
  // window manager's frame, added round the window once it is shown, is not counted.
  const std::vector<int> placed = WindowGeometry(FramedWindow(hints)), client = WindowGeometry(hints);
  const std::vector<int> outer = WindowGeometry(FramedWindow(window));
  const int decoration = placed[2] - client[2];
  EXPECT_EQ(placed[0] + placed[2] - decoration, outer[0] + outer[2] - 5);
  // The mouse on the New Point button: its tool tip, and its prompt in the message pane.
  // (Moved onto it, then within it: the tool tip waits for the mouse to rest on the button.)
  testsupport::RunTool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), "24", "95"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  testsupport::RunTool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), "26", "97"});
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const fs::path shot = box.Dir() / "office-status-hints.png";
  ASSERT_TRUE(SaveScreenAreaPng(frame[0], 0, frame[2] + frame[0], frame[1] + frame[3], shot));
  testsupport::SaveNamedArtifact(shot, "office-status-hints.png");
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeFrame, MoreWindowsListsEveryPaneAndActivatesTheChosenOne) {
  OfficeSandbox box;
  unsigned long window = 0;
  platform::process::Process program = StartOnJob(box, box.Dir() / "first.rvp", window);
  ASSERT_NE(window, 0u) << box.Output();
  ASSERT_TRUE(MakeJobFile(box.Dir() / "second.rvp", 1));
  EXPECT_EQ(box.Run({(box.Dir() / "second.rvp").string()}).exit_code, 0u);  // handed to the running program
  ASSERT_NE(WaitForWindow(program.pid(), "^second\\.rvp - Halcyra Office$"), 0u) << box.Output();

  // Window > More windows ... (the menu's last item) lists both panes.
  SendKeys(window, {"alt+w", "Up", "Return"});
  const unsigned long list = WaitForWindow(program.pid(), "^Windows$");
  ASSERT_NE(list, 0u) << box.Output();
  const fs::path shot = box.Dir() / "office-window-list.png";
  ASSERT_TRUE(SaveWindowPng(list, shot));
  testsupport::SaveNamedArtifact(shot, "office-window-list.png");
  // The first entry is selected: Enter gives its pane the focus.
  SendKeys(list, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Windows$")) << box.Output();
  EXPECT_NE(WaitForWindow(program.pid(), "^first\\.rvp - Halcyra Office$"), 0u) << box.Output();
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeFrame, CompressWritesTheJobIntoTheFileChosenInTheDialogWithTheMinimisedOption) {
  OfficeSandbox box;
  unsigned long window = 0;
  platform::process::Process program = StartOnJob(box, box.Dir() / "site.rvp", window);
  ASSERT_NE(window, 0u) << box.Output();
  // Job > Compress Job asks for the new file in the file dialog with the "Minimised" option.
  RunAlias(box, program, window, {"c", "j"});
  const unsigned long dialog = WaitForWindow(program.pid(), "^Save As$");
  ASSERT_NE(dialog, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const fs::path shot = box.Dir() / "office-save-minimised.png";
  ASSERT_TRUE(SaveWindowPng(dialog, shot));
  testsupport::SaveNamedArtifact(shot, "office-save-minimised.png");
  // The name field takes a whole path.
  const fs::path target = box.Dir() / "compressed.kdx6";
  ChooseFileInDialog(dialog, target);
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Save As$")) << box.Output();
  // The copy is written through the closing of its own window, without a question.
  for (int i = 0; i < 600 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(target)) << box.Output();
  EXPECT_EQ(CountJobPoints(target), 3);
  EXPECT_NE(WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$"), 0u);
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

// Save as Template and Save Minimised write their files from the dialog each asks with.
TEST(OfficeFrame, SaveAsTemplateAndSaveMinimisedWriteTheFilesChosenInTheirDialogs) {
  OfficeSandbox box;
  unsigned long window = 0;
  platform::process::Process program = StartOnJob(box, box.Dir() / "site.rvp", window);
  ASSERT_NE(window, 0u) << box.Output();

  struct SaveCase {
    std::vector<std::string> alias;
    std::string dialogTitle;
    fs::path target;
    std::string windowAfter;  // the main window's title once the file is written
  };
  const std::vector<SaveCase> saves = {
      {{"s", "t"}, "^Save As$", box.Dir() / "site template.kdxt", "^site\\.rvp - Halcyra Office$"},
      {{"s", "m"}, "^Save As \\(minimized sized\\)$", box.Dir() / "small.kdx6", "^small\\.kdx6 - Halcyra Office$"},
  };
  for (const SaveCase& save : saves) {
    SCOPED_TRACE(save.target.filename().string());
    RunAlias(box, program, window, save.alias);
    const unsigned long dialog = WaitForWindow(program.pid(), save.dialogTitle);
    ASSERT_NE(dialog, 0u) << box.Output();
    ChooseFileInDialog(dialog, save.target);
    ASSERT_TRUE(WaitForNoWindow(program.pid(), save.dialogTitle)) << box.Output();
    for (int i = 0; i < 300 && !fs::exists(save.target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(save.target)) << box.Output();
    EXPECT_EQ(CountJobPoints(save.target), 3);
    window = WaitForWindow(program.pid(), save.windowAfter);
    ASSERT_NE(window, 0u) << box.Output();
  }

  program.Kill();
  program.Wait(platform::process::kInfinite);
}

// The text the program put on the clipboard, read by an outside program.
std::string ClipboardText() {
  const auto r = testsupport::RunTool({"xclip", "-o", "-selection", "clipboard"});
  return r.exit_code == 0 ? r.output : "xclip failed: " + r.output;
}

// Compare Job lists in its report pane the points that the job and the comparison job do not share.
TEST(OfficeFrame, CompareJobReportsThePointsTheJobsDoNotShare) {
  OfficeSandbox box;
  unsigned long window = 0;
  platform::process::Process program = StartOnJob(box, box.Dir() / "site.rvp", window);
  ASSERT_NE(window, 0u) << box.Output();
  // The comparison job has the same three points and two more.
  const fs::path other = box.Dir() / "other.rvp";
  ASSERT_TRUE(MakeJobFile(other, 5));
  RunAlias(box, program, window, {"c", "m", "p"});
  const unsigned long compare = WaitForWindow(program.pid(), "^Compare Job$");
  ASSERT_NE(compare, 0u) << box.Output();
  // The choices "All objects" and "Whole job" take a stop of the Tab key each ("Current selection"
  // is off without a selection), the comparison job's field the next.
  SendKeys(compare, {"Tab", "Tab"});
  testsupport::RunTool({"xdotool", "type", "--delay", "20", other.string()});
  SendKeys(compare, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Compare Job$")) << box.Output();
  // The report pane docks on the right of the main window: its text is copied from there.
  std::string report;
  for (int i = 0; i < 50 && report.find("differ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A new point each time: xdotool waits for the pointer to move.
    ClickAt(window, 0.93, 0.45 + 0.02 * (i % 5));
    SendKeys(window, {"ctrl+a", "ctrl+c"});
    report = ClipboardText();
  }
  EXPECT_NE(report.find("Comparison with " + other.string()), std::string::npos) << report;
  EXPECT_NE(report.find("Point 104: only in the comparison job"), std::string::npos) << report;
  EXPECT_NE(report.find("Point 105: only in the comparison job"), std::string::npos) << report;
  EXPECT_NE(report.find("3 points compared, 2 differ"), std::string::npos) << report;
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

}  // namespace
}  // namespace officetest
