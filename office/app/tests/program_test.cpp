// The office program as its user meets it: started as a separate process on the test's display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "private_display.h"
#include "registry.h"
#include "program_sandbox.h"
#include "testsupport.h"
#include "utf.h"

namespace officetest {
namespace {

namespace fs = std::filesystem;

// The keys, the focus and the windows belong to these tests alone, whatever else shares the display.
// A window manager frames, focuses and stacks the windows as on a desktop.
const bool kDisplayRegistered =
    (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay(/*window_manager=*/true)), true);

constexpr const char* kEmptyTitle = "^Halcyra Office$";

// PNG signature and the picture's size from the IHDR chunk, read by an outside reader.
std::string PngSize(const fs::path& png) {
  const auto r = testsupport::RunTool(
      {"python3", "-c",
       "import struct,sys,zlib\n"
       "d=open(sys.argv[1],'rb').read()\n"
       "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
       "w,h=struct.unpack('>II',d[16:24])\n"
       "i=8;data=b''\n"
       "while i<len(d):\n"
       "  n,=struct.unpack('>I',d[i:i+4]);t=d[i+4:i+8]\n"
       "  if t==b'IDAT': data+=d[i+8:i+8+n]\n"
       "  i+=12+n\n"
       "zlib.decompress(data)\n"
       "print('%dx%d'%(w,h))\n",
       png.string()});
  return r.exit_code == 0 ? r.output.substr(0, r.output.find('\n')) : "unreadable: " + r.output;
}

TEST(OfficeProgram, OpensAJobMakesANewOneAndAsksBeforeClosingAModifiedOne) {
  OfficeSandbox box;
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  platform::process::Process program = box.Start({job.string()});
  ASSERT_TRUE(program.valid());

  // The main window comes up titled with the job and the product.
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  // A first start asks for the program setup once; it is left for later.
  const unsigned long setup = WaitForWindow(program.pid(), "^Program Setup$");
  ASSERT_NE(setup, 0u) << box.Output();
  SendKeys(setup, {"Escape"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Program Setup$")) << box.Output();
  const fs::path shot = box.Dir() / "office-main-window.png";
  ASSERT_TRUE(SaveWindowPng(window, shot));
  EXPECT_NE(PngSize(shot).find('x'), std::string::npos) << PngSize(shot);
  testsupport::SaveNamedArtifact(shot, "office-main-window.png");

  // A new point changes the job; File New adds an untitled job. A first-time user is taken
  // to the project wizard, here left at its first page: the new job stays as it was made.
  SendKeys(window, {"ctrl+p"});
  SendKeys(window, {"ctrl+n"});
  const unsigned long wizard = WaitForWindow(program.pid(), "^Job Details$");
  ASSERT_NE(wizard, 0u) << box.Output();
  SendKeys(wizard, {"Escape"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Job Details$")) << box.Output();
  ASSERT_NE(WaitForWindow(program.pid(), "^untitled1 - Halcyra Office$"), 0u) << box.Output();

  // Closing asks about the changed job only; Yes (the default button) saves it.
  ASSERT_TRUE(CloseWindow(window));
  const unsigned long prompt = WaitForWindow(program.pid(), kEmptyTitle);
  ASSERT_NE(prompt, 0u) << "no save prompt\n" << box.Output();
  SendKeys(prompt, {"Return"});
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  std::uint32_t code = 1;
  ASSERT_TRUE(program.GetExitCode(&code));
  EXPECT_EQ(code, 0u) << box.Output();
  EXPECT_EQ(CountJobPoints(job), 4);
  EXPECT_EQ(box.WorkingFolderCount(), 0);
}

TEST(OfficeProgram, ASecondStartHandsItsJobToTheFirst) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "road.rvp";
  ASSERT_TRUE(MakeJobFile(job, 2));
  platform::process::Process first = box.Start({});
  const unsigned long empty = WaitForWindow(first.pid(), kEmptyTitle);
  ASSERT_NE(empty, 0u) << box.Output();

  // A relative path, made absolute against the second start's folder.
  const RunResult second = box.Run({"road.rvp"}, box.Dir());
  EXPECT_EQ(second.exit_code, 0u) << second.output;
  const unsigned long opened = WaitForWindow(first.pid(), "^road\\.rvp - Halcyra Office$");
  EXPECT_NE(opened, 0u) << box.Output();
  std::uint32_t code = 0;
  ASSERT_TRUE(first.GetExitCode(&code));
  EXPECT_EQ(code, platform::process::kStillActive);

  // With the first instance killed, the next start is the first itself.
  first.Kill();
  first.Wait(platform::process::kInfinite);
  ASSERT_TRUE(WaitForNoWindow(first.pid(), "Halcyra Office"));
  platform::process::Process next = box.Start({job.string()});
  const unsigned long again = WaitForWindow(next.pid(), "^road\\.rvp - Halcyra Office$");
  ASSERT_NE(again, 0u) << box.Output();
  // The killed instance left its working copy: it is offered, and discarded on closing.
  const unsigned long recovery = WaitForWindow(next.pid(), "^Project recovery$");
  ASSERT_NE(recovery, 0u) << box.Output();
  SendKeys(recovery, {"Escape"});
  const unsigned long discardAll = WaitForWindow(next.pid(), "^Halcyra ?Office$");
  ASSERT_NE(discardAll, 0u) << box.Output();
  SendKeys(discardAll, {"Return"});  // Yes
  ASSERT_TRUE(WaitForNoWindow(next.pid(), "^Project recovery$")) << box.Output();
  ASSERT_TRUE(CloseWindow(again));  // nothing changed: no question
  ASSERT_EQ(next.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  ASSERT_TRUE(next.GetExitCode(&code));
  EXPECT_EQ(code, 0u) << box.Output();
}

// Closes the main window of a program that has nothing to ask and waits for its exit code 0.
void CloseAndExpectExitCode0(const OfficeSandbox& box, const platform::process::Process& program, unsigned long window) {
  ASSERT_TRUE(CloseWindow(window));
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  std::uint32_t code = 1;
  ASSERT_TRUE(program.GetExitCode(&code));
  EXPECT_EQ(code, 0u) << box.Output();
}

// A value of the sandbox user's hive as hex text, read with sqlite3 ("" while there is none):
// `key` is the last name of its key.
std::string ProfileValueHex(const OfficeSandbox& box, const std::string& key, const std::string& value) {
  const fs::path hive = box.Dir() / "config" / "halcyra" / "registry" / "user.db";
  if (!fs::exists(hive)) return {};
  const auto r = testsupport::RunTool(
      {"sqlite3", hive.string(),
       "SELECT hex(v.data) FROM reg_values v JOIN reg_keys k ON v.key_id = k.id "
       "WHERE v.name = '" + value + "' AND k.name = '" + key + "';"});
  return r.exit_code == 0 ? r.output.substr(0, r.output.find('\n')) : std::string();
}

std::string LastUpdateCheckHex(const OfficeSandbox& box) { return ProfileValueHex(box, "Product Update", "Last Update Check"); }

// Waits until the hive holds the value `hex` (at most a minute); answers the last value read.
std::string WaitForProfileValue(const OfficeSandbox& box, const std::string& key, const std::string& value,
                                const std::string& hex) {
  std::string read = ProfileValueHex(box, key, value);
  for (int i = 0; i < 600 && read != hex; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    read = ProfileValueHex(box, key, value);
  }
  return read;
}

TEST(OfficeProgram, LooksForUpdatesAtStartAndRecordsTheCheck) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path folder = box.InstallCopy();
  // The installation's installer: it records its arguments and finds nothing.
  const fs::path args = box.Dir() / "setup-args";
  testsupport::WriteFile(folder / "setup", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + args.string() +
                                               "'\nfor dir in \"$@\"; do :; done\nprintf '<data/>' > \"$dir/update_info.xml\"\n");
  fs::permissions(folder / "setup", fs::perms::owner_all);
  testsupport::WriteFile(folder / "_install.xml", "<data><Path>" + (folder / "setup").string() + "</Path></data>");

  const std::int64_t before = std::time(nullptr);
  platform::process::Process program = box.Start({});
  const unsigned long window = WaitForWindow(program.pid(), kEmptyTitle);
  ASSERT_NE(window, 0u) << box.Output();
  // Never checked before: the start-up looks, silently, and records the time of the check.
  std::string hex;
  for (int i = 0; i < 600 && hex.empty(); ++i) {
    hex = LastUpdateCheckHex(box);
    if (hex.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(hex.size(), 16u) << hex << "\n" << box.Output();
  std::int64_t stamp = 0;
  for (int i = 7; i >= 0; --i) stamp = stamp * 256 + std::stoi(hex.substr(2 * i, 2), nullptr, 16);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, static_cast<std::int64_t>(std::time(nullptr)));
  std::istringstream lines(testsupport::ReadFile(args));
  std::string a, b, result;
  lines >> a >> b >> result;
  EXPECT_EQ(a, "silent_mode");
  EXPECT_EQ(b, "check_for_updates");
  EXPECT_EQ(result.rfind((box.Tmp()).string(), 0), 0u) << result;  // a private folder, removed again
  EXPECT_FALSE(fs::exists(result));

  CloseAndExpectExitCode0(box, program, window);
}

TEST(OfficeProgram, FoundUpdatesAreInstalledAfterTheProgramHasEnded) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path folder = box.InstallCopy();
  // The installer finds a new version when asked to check, and records how the program started
  // it afterwards.
  const fs::path applied = box.Dir() / "applied";
  testsupport::WriteFile(folder / "setup",
                         "#!/bin/sh\nif [ \"$1\" = silent_mode ]; then\n  for dir in \"$@\"; do :; done\n"
                         "  printf '<data><newversion ver=\"5.8\">notes</newversion></data>' > \"$dir/update_info.xml\"\n"
                         "  exit 0\nfi\nprintf '%s\\n' \"$@\" > '" + applied.string() + ".part'\nmv '" + applied.string() +
                             ".part' '" + applied.string() + "'\n");
  fs::permissions(folder / "setup", fs::perms::owner_all);
  testsupport::WriteFile(folder / "_install.xml", "<data><Path>" + (folder / "setup").string() + "</Path></data>");

  platform::process::Process program = box.Start({});
  const unsigned long dialog = WaitForWindow(program.pid(), "^Available Updates$");
  ASSERT_NE(dialog, 0u) << box.Output();
  SaveWindowPng(dialog, box.Dir() / "office-available-updates.png");
  testsupport::SaveNamedArtifact(box.Dir() / "office-available-updates.png", "office-available-updates.png");
  // Install, then Yes to closing the program.
  ClickAt(dialog, 268.0 / 320, 140.0 / 206);  // the Install button of the 320 x 206 template
  const unsigned long question = WaitForWindow(program.pid(), "^Halcyra ?Office$");
  ASSERT_NE(question, 0u) << box.Output();
  SendKeys(question, {"Return"});
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  std::uint32_t code = 1;
  ASSERT_TRUE(program.GetExitCode(&code));
  EXPECT_EQ(code, 0u) << box.Output();
  for (int i = 0; i < 600 && !fs::exists(applied); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(testsupport::ReadFile(applied), "update_mode\nnewversion\n");
}

TEST(OfficeProgram, ConfiguredKeysRunTheirCommands) {
  OfficeSandbox box;
  // F5 and the left Shift with F6 make a new job; F7 is configured without a command.
  box.WriteSandboxProfile(u"Settings\\Accelerate Keys", {{u"116", 57600}, {u"117,1", 57600}, {u"118", 0}});
  // Keys reach the program through the view that has the focus: a job is open.
  const fs::path job = box.Dir() / "keys.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^keys\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  SendKeys(window, {"F5"});
  ASSERT_NE(WaitForWindow(program.pid(), "^untitled1 - Halcyra Office$"), 0u) << box.Output();
  SendKeyHolding(window, "Shift_L", "F6");
  ASSERT_NE(WaitForWindow(program.pid(), "^untitled2 - Halcyra Office$"), 0u) << box.Output();
  // The right Shift is another key; F7 passes on to the window. Only F5 makes the next job.
  SendKeyHolding(window, "Shift_R", "F6");
  SendKeys(window, {"F7", "F5"});
  ASSERT_NE(WaitForWindow(program.pid(), "^untitled3 - Halcyra Office$"), 0u) << box.Output();
  EXPECT_EQ(WaitForWindow(program.pid(), "^untitled4 - Halcyra Office$", 1000), 0u) << box.Output();

  CloseAndExpectExitCode0(box, program, window);  // new jobs that were never changed: no question
}

TEST(OfficeProgram, FileNewTakesAFirstTimeUserThroughTheWizardToTheToolsProgram) {
  OfficeSandbox box;
  // The "Tools View" program: records its argument and runs until it is ended.
  const fs::path tool = box.Dir() / "tools.sh";
  testsupport::WriteFile(tool, "#!/bin/sh\necho \"$1\" > \"$0.arg\"\necho $$ > \"$0.pid\"\nexec sleep 120\n");
  fs::permissions(tool, fs::perms::owner_all);
  fs::create_directories(box.Dir() / "config" / "halcyra");
  testsupport::WriteFile(box.Dir() / "config" / "halcyra" / "EngineeringSettings.ini",
                         "[Settings]\nExternalApplication1.Command=" + tool.string() +
                             "|$$ProcessID $$ProjectName\nExternalApplication1.Group=Tools View\n");
  platform::process::Process program = box.Start({});
  const unsigned long window = WaitForWindow(program.pid(), kEmptyTitle);
  ASSERT_NE(window, 0u) << box.Output();
  ASSERT_TRUE(DismissFirstRunWizards(program.pid())) << box.Output();
  SendKeys(window, {"ctrl+n"});
  const struct {
    const char* title;
    const char* key;
  } pages[] = {{"^Job Details$", "alt+n"}, {"^Units$", "alt+f"}};  // Next, then Finish
  for (const auto& page : pages) {
    const unsigned long dialog = WaitForWindow(program.pid(), page.title);
    ASSERT_NE(dialog, 0u) << page.title << "\n" << box.Output();
    SendKeys(dialog, {page.key});
    ASSERT_TRUE(WaitForNoWindow(program.pid(), page.title)) << page.title << "\n" << box.Output();
  }
  const unsigned long choice = WaitForWindow(program.pid(), "^Create a New Project$");
  ASSERT_NE(choice, 0u) << box.Output();
  SendKeys(choice, {"Tab", "Return"});  // from Import to the tools button
  const fs::path pidFile = box.Dir() / "tools.sh.pid";
  for (int i = 0; i < 3000 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(pidFile)) << box.Output();
  // The untitled job has no path yet: its placeholder stays as written.
  EXPECT_EQ(testsupport::ReadFile(box.Dir() / "tools.sh.arg"), std::to_string(program.pid()) + ",$$ProjectName\n");
  EXPECT_NE(WaitForWindow(program.pid(), "^untitled1 - Halcyra Office$"), 0u) << box.Output();
  ::kill(std::stoi(testsupport::ReadFile(pidFile)), SIGKILL);
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeProgram, TheRibbonStaysMinimisedAtTheNextStart) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "ribbon.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));
  platform::process::Process program = box.Start({job.string()});
  unsigned long window = WaitForWindow(program.pid(), "^ribbon\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  // Ctrl+F1 minimises the ribbon; the next layout pass keeps that in the profile.
  SendKeys(window, {"ctrl+F1"});
  EXPECT_EQ(WaitForProfileValue(box, "Window State", "Minimized Ribbon", "01000000"), "01000000") << box.Output();
  CloseAndExpectExitCode0(box, program, window);

  // The next start reads it back: the ribbon comes up minimised, so Ctrl+F1 now restores it.
  program = box.Start({job.string()});
  window = WaitForWindow(program.pid(), "^ribbon\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  EXPECT_EQ(ProfileValueHex(box, "Window State", "Minimized Ribbon"), "01000000");  // nothing changed yet
  SendKeys(window, {"ctrl+F1"});
  EXPECT_EQ(WaitForProfileValue(box, "Window State", "Minimized Ribbon", "00000000"), "00000000") << box.Output();
  CloseAndExpectExitCode0(box, program, window);
}

// The main window's ribbon with one drop-down of two commands on its first page.
constexpr const char* kDropDownRibbon = R"(<?xml version="1.0" encoding="utf-8"?>
<AFX_RIBBON><RIBBON_BAR><CATEGORIES>
  <CATEGORY><NAME>Home</NAME><PANELS><PANEL><NAME>Jobs</NAME>
    <ELEMENT><TEXT>Jobs</TEXT><ELEMENTS>
      <ELEMENT><ID>57600</ID><TEXT>New</TEXT></ELEMENT>
      <ELEMENT><ID>57601</ID><TEXT>Open</TEXT></ELEMENT>
    </ELEMENTS></ELEMENT>
  </PANEL></PANELS></CATEGORY>
</CATEGORIES></RIBBON_BAR></AFX_RIBBON>
)";

// The help topics the program's logs name, in order ("Help topic: command N").
std::vector<int> LoggedHelpTopics(const OfficeSandbox& box) {
  std::vector<int> topics;
  for (const auto& entry : fs::recursive_directory_iterator(box.Dir()))
    if (entry.is_regular_file() && entry.path().filename().string().ends_with(".log.txt")) {
      const std::string text = testsupport::ReadFile(entry.path());
      const std::string marker = "Help topic: command ";
      for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
        topics.push_back(std::atoi(text.c_str() + at + marker.size()));
    }
  return topics;
}

// Types one key to whatever holds the keyboard (an open menu keeps it).
void TypeKey(const std::string& key) { testsupport::RunTool({"xdotool", "key", key}); }

// The number of visible windows of the process (an open menu adds its own).
std::size_t VisibleWindowCount(pid_t pid) {
  const auto r = testsupport::RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
  return static_cast<std::size_t>(std::count(r.output.begin(), r.output.end(), '\n'));
}

// Types F1 and waits until the program has logged one more help topic; answers it (-1 when none came).
int PressF1ForTopic(const OfficeSandbox& box) {
  const std::size_t before = LoggedHelpTopics(box).size();
  TypeKey("F1");
  for (int i = 0; i < 300; ++i) {
    const std::vector<int> topics = LoggedHelpTopics(box);
    if (topics.size() > before) return topics.back();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

TEST(OfficeProgram, F1OnAnOpenRibbonDropDownNamesTheHighlightedItem) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path folder = box.InstallCopy();
  testsupport::WriteFile(folder / "Menu" / "kdxMain-Frame.xml", kDropDownRibbon);
  platform::process::Process program = box.Start({});
  const unsigned long window = WaitForWindow(program.pid(), kEmptyTitle);
  ASSERT_NE(window, 0u) << box.Output();
  // Click the drop-down button (the first element of the only page) and wait for its menu's
  // windows to show.
  const std::size_t shown = VisibleWindowCount(program.pid());
  testsupport::RunTool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), "25", "80", "click", "1"});
  for (int i = 0; i < 300 && VisibleWindowCount(program.pid()) <= shown; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_GT(VisibleWindowCount(program.pid()), shown) << "the drop-down did not open\n" << box.Output();
  // F1 with nothing highlighted names the button (a pure drop-down has no command), then each
  // highlighted item in turn.
  std::vector<int> seen;
  seen.push_back(PressF1ForTopic(box));
  TypeKey("Down");
  seen.push_back(PressF1ForTopic(box));
  TypeKey("Down");
  seen.push_back(PressF1ForTopic(box));
  TypeKey("Escape");
  EXPECT_EQ(seen, (std::vector<int>{0, 57600, 57601})) << box.Output();
  CloseAndExpectExitCode0(box, program, window);
}

TEST(OfficeProgram, ExporterFromAShell) {
  OfficeSandbox box;
  const fs::path job = box.Dir() / "Site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  fs::create_directories(box.Dir() / "out");
  fs::create_directories(box.Dir() / "caller");
  const std::string out = (box.Dir() / "out").string();
  const struct {
    std::vector<std::string> args;
    std::string folder;  // the caller's folder, relative to the sandbox ("" for the sandbox)
    std::uint32_t code;
    std::string written;  // the file the run writes, relative to the sandbox
  } cases[] = {
      {{"exporter"}, "", 1, ""},
      {{"exporter", job.string(), "DWG"}, "", 1, ""},
      {{"exporter", job.string(), "PDF", out + "/x.pdf"}, "", 2, ""},
      {{"-EXPORTER", (box.Dir() / "missing.rvp").string(), "DWG", out + "/m.dwg"}, "", 3, ""},
      {{"exporter", job.string(), "DWG", (box.Dir() / "no-such-folder/x.dwg").string()}, "", 4, ""},
      {{"/exporter", job.string(), "KQZ", out + "/plan.dwg"}, "", 0, "out/plan.kqz"},
      {{"Exporter", job.string(), "LandXML", out + "/"}, "", 0, "out/Site.xml"},
      {{"exporter", "../Site.rvp", "rvd", "plan"}, "caller", 0, "caller/plan.rvd"},
      {{"exporter", job.string(), "HalcyraXML", out + "/h.dwg"}, "", 0, "out/h.xml"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    const RunResult r = box.Run(c.args, c.folder.empty() ? fs::path() : box.Dir() / c.folder);
    EXPECT_EQ(r.exit_code, c.code) << line << "\n" << r.output;
    if (!c.written.empty()) {
      EXPECT_TRUE(fs::is_regular_file(box.Dir() / c.written)) << line;
    }
  }
  // Nothing else was written, and every run removed its job's working folder.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(box.Dir() / "out")) files += entry.is_regular_file();
  EXPECT_EQ(files, 3);
  EXPECT_FALSE(fs::exists(box.Dir() / "no-such-folder"));
  EXPECT_EQ(box.WorkingFolderCount(), 0);
}

// What killed writes left beside the recent jobs goes when the program starts: temporary
// siblings of ended processes and a compaction's copy that nobody holds. The rest stays.
TEST(OfficeProgram, StartUpRemovesWhatKilledWritesLeftBesideRecentJobs) {
  OfficeSandbox box;
  const fs::path jobs = box.Dir() / "jobs";
  fs::create_directories(jobs);
  const fs::path job = jobs / "Site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));
  const std::vector<std::string> stale = {".Site.rvp.tmp-999999-abcdefgh", ".Other.kdx11.tmp-" + std::to_string(::getpid()) + "-old00000",
                                          "Other.$$$"};
  const std::vector<std::string> kept = {".Site.rvp.tmp-" + std::to_string(::getpid()) + "-live0000", "notes.$$$",
                                         ".Site.rvp.tmp-abcdefgh"};
  for (const auto& name : stale) testsupport::WriteFile(jobs / name, "left");
  for (const auto& name : kept) testsupport::WriteFile(jobs / name, "kept");
  // Written long before this process began: a process of that id before it made the file.
  const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 10 * 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (jobs / stale[1]).c_str(), old, 0), 0);
  {
    namespace reg = platform::registry;
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", (box.Dir() / "config").c_str(), 1);
    reg::ScopedKey key;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, u"Software\\Quorvane\\Halcyra\\Devedu\\Recent File List",
                                  reg::KEY_ALL_ACCESS, key.put()),
              platform::kErrorSuccess);
    ASSERT_EQ(reg::RegSetString(key.get(), u"File1", platform::text::U16(job.string())), platform::kErrorSuccess);
    ASSERT_EQ(reg::RegSetString(key.get(), u"File2", platform::text::U16((jobs / "Other.kdx11").string())),
              platform::kErrorSuccess);
    if (previous) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  fs::create_directories(box.Dir() / "out");
  const RunResult r = box.Run({"exporter", job.string(), "HalcyraXML", (box.Dir() / "out" / "h.xml").string()});
  EXPECT_EQ(r.exit_code, 0u) << r.output;
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(jobs / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(jobs / name)) << name;
  EXPECT_TRUE(fs::exists(job));
}

}  // namespace
}  // namespace officetest

namespace officetest {
namespace {

// Attaches to the program's automation object on the bus and calls one method by its looked-up
// dispatch id; prints the id and the method's status.
const char* kAutomationClient = R"PY(
import time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
name = "org.halcyra.kestrad.Application"
def call(dest, path, iface, method, args, rtype):
    return bus.call_sync(dest, path, iface, method, args, GLib.VariantType(rtype),
                         Gio.DBusCallFlags.NONE, 20000, None).unpack()
deadline = time.time() + 90
while not call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
               GLib.Variant("(s)", (name,)), "(b)")[0]:
    if time.time() > deadline:
        raise SystemExit("the program never took its bus name")
    time.sleep(0.1)
(obj,) = call(name, "/org/halcyra/kestrad/Application", "org.halcyra.kestrad.ClassFactory", "CreateInstance", None, "(o)")
(dispid,) = call(name, obj, "org.halcyra.kestrad.Dispatch", "GetIDsOfNames", GLib.Variant("(s)", ("getnextpointid",)), "(i)")
text = GLib.Variant("(bay)", (True, bytes(20)))
result, out = call(name, obj, "org.halcyra.kestrad.Dispatch", "Invoke",
                   GLib.Variant("(iav)", (dispid, [text])), "(ava{uv})")
print(dispid, result[0])
)PY";

TEST(OfficeProgram, StartedForAutomationItServesTheBusHidden) {
  // A bus of its own, so that the other programs of the suite never hold the name.
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.Running()) << bus.Error();

  OfficeSandbox box;
  platform::process::Process program = box.Start({"/Automation"});
  const testsupport::ToolResult client = testsupport::RunTool({"/usr/bin/python3", "-c", kAutomationClient});
  std::istringstream answer(client.output);
  int dispid = 0, status = 0;
  answer >> dispid >> status;
  // The method ran in the program: started hidden it shows no job, which the method answers.
  EXPECT_EQ(client.exit_code, 0) << client.output << box.Output();
  EXPECT_GT(dispid, 0) << client.output;
  EXPECT_EQ(status, -1011) << client.output;
  EXPECT_EQ(WaitForWindow(program.pid(), "Halcyra Office", 2000), 0u);
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

// The last progress step the log names, "" when none.
std::string LastProgress(const std::string& log) {
  const std::size_t at = log.rfind("Progress: ");
  return at == std::string::npos ? std::string() : log.substr(at + 10, log.find('\n', at) - at - 10);
}

// What the program's logs gained since `sizes` was taken: each log's text past the size it had
// then (a new log's whole text). The directory lists the logs in no stable order.
std::string LogGrowth(const OfficeSandbox& box, const std::map<fs::path, std::size_t>& sizes) {
  std::string text;
  for (const fs::path& file : ProgramLogFiles(box)) {
    const std::string log = testsupport::ReadFile(file);
    const auto known = sizes.find(file);
    const std::size_t from = known == sizes.end() ? 0 : std::min(known->second, log.size());
    text += log.substr(from);
  }
  return text;
}

std::map<fs::path, std::size_t> LogSizes(const OfficeSandbox& box) {
  std::map<fs::path, std::size_t> sizes;
  for (const fs::path& file : ProgramLogFiles(box)) sizes[file] = testsupport::ReadFile(file).size();
  return sizes;
}

// Whether the process is stopped (held by SIGSTOP).
bool Stopped(pid_t pid) {
  const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// A large job handed to the running program loads with its progress on the main window's status
// bar: the picture is taken with the program held between the load's steps 20 and 60 (a retry
// when the load raced past them), and it holds the gauge and the step's text.
TEST(OfficeProgram, ALargeJobShowsTheProgressOfItsLoad) {
  OfficeSandbox box;
  box.UseKnownProfile();  // no first-run wizards over the main window
  const fs::path job = box.Dir() / "large.rvp";
  ASSERT_TRUE(MakeLargeJobFile(job, 20000, 1500));
  platform::process::Process program = box.Start({});
  const unsigned long window = WaitForWindow(program.pid(), kEmptyTitle);
  ASSERT_NE(window, 0u) << box.Output();
  const fs::path shot = box.Dir() / "job-open-progress.png";
  const std::vector<std::string> steps = {"Opening Survey", "Opening Roads", "Opening Drains", "Opening Sewer"};
  bool taken = false;
  std::string seen;
  for (int attempt = 1; attempt <= 5 && !taken; ++attempt) {
    const fs::path copy = box.Dir() / ("large-" + std::to_string(attempt) + ".rvp");
    fs::copy_file(job, copy);
    const std::map<fs::path, std::size_t> before = LogSizes(box);
    platform::process::Process second = box.Start({copy.string()});
    // Held as soon as the load reports a step before 60; taken when it was still there.
    for (int i = 0; i < 6000; ++i) {
      const std::string step = LastProgress(LogGrowth(box, before));
      if (std::find(steps.begin(), steps.end(), step.substr(0, step.find(" ("))) != steps.end()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(program.pid(), SIGSTOP);
    for (int i = 0; i < 600 && !Stopped(program.pid()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = LastProgress(LogGrowth(box, before));
    if (std::find(steps.begin(), steps.end(), seen.substr(0, seen.find(" ("))) != steps.end())
      taken = SaveWindowPng(window, shot);
    ::kill(program.pid(), SIGCONT);
    second.Wait(120000);
    const std::string title = "^large-" + std::to_string(attempt) + "\\.rvp - Halcyra Office$";
    ASSERT_NE(WaitForWindow(program.pid(), title), 0u) << box.Output();
  }
  ASSERT_TRUE(taken) << "the load was never caught between its steps; last seen: " << seen;
  testsupport::SaveNamedArtifact(shot, "job-open-progress.png");
  // Once the load is done the gauge and the step's text are gone: the right half of the message
  // pane (where the gauge stands; the three key panes are 150 pixels) along the bottom of the
  // picture taken during the load differs from the one taken now.
  const fs::path after = box.Dir() / "job-opened.png";
  ASSERT_TRUE(SaveWindowPng(window, after));
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  wxImage during, done;
  ASSERT_TRUE(during.LoadFile(wxString::FromUTF8(shot.string()), wxBITMAP_TYPE_PNG));
  ASSERT_TRUE(done.LoadFile(wxString::FromUTF8(after.string()), wxBITMAP_TYPE_PNG));
  ASSERT_EQ(during.GetSize(), done.GetSize());
  int changed = 0;
  for (int y = during.GetHeight() - 24; y < during.GetHeight(); ++y)
    for (int x = during.GetWidth() / 2; x < during.GetWidth() - 160; ++x)
      changed += during.GetRed(x, y) != done.GetRed(x, y) || during.GetGreen(x, y) != done.GetGreen(x, y) ||
                 during.GetBlue(x, y) != done.GetBlue(x, y);
  EXPECT_GT(changed, 400) << "no gauge in the status bar during the load";

  const std::string log = ProgramLog(box);
  for (const char* step : {"Opening Survey (20%)", "Opening Roads (30%)", "Opening Drains (40%)", "Opening Sewer (50%)",
                           "Opening Drawings (60%)", "Opening Drawings done"})
    EXPECT_NE(log.find(std::string("Progress: ") + step), std::string::npos) << step;
  CloseAndExpectExitCode0(box, program, window);
}

}  // namespace
}  // namespace officetest
