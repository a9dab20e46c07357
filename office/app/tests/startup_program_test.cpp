// The office program's start-up as its user meets it: the splash, the start-up wizard with its
// recent projects, the recovery of jobs a killed run left behind, and the kinds of file it opens.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "program_sandbox.h"
#include "testsupport.h"
#include "utf.h"

namespace officetest {
namespace {

namespace fs = std::filesystem;

// Saves the window as a test artifact under `name`; the file must be a readable PNG.
void Screenshot(const OfficeSandbox& box, unsigned long window, const std::string& name) {
  const fs::path png = box.Dir() / name;
  ASSERT_TRUE(SaveWindowPng(window, png)) << name;
  const auto r = testsupport::RunTool({"/usr/bin/python3", "-c",
                                       "import sys\nd=open(sys.argv[1],'rb').read()\n"
                                       "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n",
                                       png.string()});
  ASSERT_EQ(r.exit_code, 0) << name << r.output;
  testsupport::SaveNamedArtifact(png, name);
}

// Types a full path into the name field of the desktop's file dialog and confirms it.
void ChooseFile(unsigned long dialog, const fs::path& path) {
  SendKeys(dialog, {"ctrl+a"});
  testsupport::RunTool({"xdotool", "type", "--delay", "20", path.string()});
  SendKeys(dialog, {"Return"});
}

void ExpectEnds(platform::process::Process& program, const OfficeSandbox& box) {
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
}

TEST(OfficeStartUp, AKilledRunsJobsAreOfferedBackRecoveredOrDiscarded) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path site = box.Dir() / "site.rvp", road = box.Dir() / "road.rvp", other = box.Dir() / "other.rvp";
  ASSERT_TRUE(MakeJobFile(site, 3));
  ASSERT_TRUE(MakeJobFile(road, 2));
  ASSERT_TRUE(MakeJobFile(other, 1));

  // Two jobs, each changed by a new point and never saved; then the program is killed.
  platform::process::Process program = box.Start({site.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  SendKeys(window, {"ctrl+p"});
  ASSERT_EQ(box.Run({road.string()}).exit_code, 0u);
  ASSERT_NE(WaitForWindow(program.pid(), "^road\\.rvp - Halcyra Office$"), 0u) << box.Output();
  SendKeys(window, {"ctrl+p"});
  ASSERT_NE(WaitForWindow(program.pid(), "^road\\.rvp\\* - Halcyra Office$|^road\\.rvp - Halcyra Office$"), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(program.pid(), SIGKILL);
  program.Wait(platform::process::kInfinite);
  ASSERT_EQ(box.WorkingFolderCount(), 2);
  // The new points are in the working databases the run left behind, read by sqlite3.
  for (const auto& [folder, points] : {std::pair{"$HXOsite_1", "4\n"}, std::pair{"$HXOroad_1", "3\n"}}) {
    fs::path found;
    for (const auto& entry : fs::recursive_directory_iterator(box.Tmp()))
      if (entry.path().filename() == "HXO.db" && entry.path().parent_path().filename() == folder) found = entry.path();
    EXPECT_EQ(testsupport::RunTool({"sqlite3", found.string(), "select count(*) from points;"}).output, points) << found;
  }

  // The next start, with a third job, offers the two left behind (not its own).
  program = box.Start({other.string()});
  const unsigned long dialog = WaitForWindow(program.pid(), "^Project recovery$");
  ASSERT_NE(dialog, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot(box, FramedWindow(dialog), "office-recovery.png");

  // Rows in the order of their folders: road, then site. Discard the first.
  SendKeys(dialog, {"Home", "Tab", "Tab", "space"});
  for (int i = 0; i < 100 && box.WorkingFolderCount() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(box.WorkingFolderCount(), 2) << "the road job's folder goes, the other job's stays\n" << box.Output();
  // Recover the site job into a new archive.
  const fs::path recovered = box.Dir() / "recovered.rvp";
  SendKeys(dialog, {"Home", "Tab", "space"});
  const unsigned long save = WaitForWindow(program.pid(), "^Recover Project As$");
  ASSERT_NE(save, 0u) << box.Output();
  ChooseFile(save, recovered);
  for (int i = 0; i < 300 && !fs::exists(recovered); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(recovered)) << box.Output();
  // Nothing left: Close ends the dialog without a question.
  SendKeys(dialog, {"Escape"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Project recovery$")) << box.Output();
  EXPECT_EQ(box.WorkingFolderCount(), 1);  // the open job's own
  program.Kill();
  program.Wait(platform::process::kInfinite);

  // The archive holds the working copy under the job's name and its database, read by unzip.
  const auto listing = testsupport::RunTool({"unzip", "-Z1", recovered.string()});
  EXPECT_NE(listing.output.find("site.kdx11\n"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("HXO.db\n"), std::string::npos) << listing.output;
  EXPECT_EQ(listing.output.find("ProjectName.txt"), std::string::npos) << listing.output;
  // The unsaved point is back; the jobs on disk are as they were.
  EXPECT_EQ(CountJobPoints(recovered), 4);
  EXPECT_EQ(CountJobPoints(site), 3);
  EXPECT_EQ(CountJobPoints(road), 2);
}

TEST(OfficeStartUp, AFirstStartWalksTheWizardAndALaterOneOpensARecentProject) {
  OfficeSandbox box;
  const fs::path documents = box.Dir() / "home" / "Documents";
  fs::create_directories(documents);
  const fs::path job = documents / "parcel.rvp";
  ASSERT_TRUE(MakeParcelJobFile(job, u"Lot 12, boundary survey"));

  // An empty profile: the splash, then the wizard over the empty main window.
  platform::process::Process program = box.Start({});
  const unsigned long splash = WaitForWindow(program.pid(), "^Loading\\.\\.\\.$");
  ASSERT_NE(splash, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Screenshot(box, splash, "office-splash.png");
  // The program-setup wizard of a first start: the company, then the units.
  const unsigned long setup = WaitForWindow(program.pid(), "^Program Setup$");
  ASSERT_NE(setup, 0u) << box.Output();
  EXPECT_EQ(WaitForWindow(program.pid(), "^Loading\\.\\.\\.$", 100), 0u);
  testsupport::RunTool({"xdotool", "type", "--delay", "20", "Quorvane Surveys"});
  SendKeys(setup, {"alt+n"});  // Next
  const unsigned long units = WaitForWindow(program.pid(), "^Program Units$");
  ASSERT_NE(units, 0u) << box.Output();
  SendKeys(units, {"alt+f"});  // Finish
  unsigned long wizard = WaitForWindow(program.pid(), "^Startup Wizard$");
  ASSERT_NE(wizard, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot(box, FramedWindow(wizard), "office-startup-wizard.png");

  // "Open an Existing Project": File Open with its preview.
  SendKeys(wizard, {"Tab", "space"});
  const unsigned long open = WaitForWindow(program.pid(), "^Open$");
  ASSERT_NE(open, 0u) << box.Output();
  // The dialog opens in the folder of the user's documents: the job there is selected and shown.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  SendKeys(open, {"Down"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Screenshot(box, FramedWindow(open), "office-file-open.png");
  ChooseFile(open, job);
  const unsigned long main = WaitForWindow(program.pid(), "^parcel\\.rvp - Halcyra Office$");
  ASSERT_NE(main, 0u) << box.Output();
  ASSERT_TRUE(CloseWindow(main));
  ExpectEnds(program, box);

  // The next start shows the wizard again; its recent list holds the job.
  program = box.Start({});
  wizard = WaitForWindow(program.pid(), "^Startup Wizard$");
  ASSERT_NE(wizard, 0u) << box.Output();
  // The check box off: the wizard is not to come at the next start.
  SendKeys(wizard, {"Tab", "Tab", "Tab", "space"});
  SendKeys(wizard, {"shift+Tab", "space"});
  const unsigned long recent = WaitForWindow(program.pid(), "^Recent Projects$");
  ASSERT_NE(recent, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot(box, FramedWindow(recent), "office-recent-projects.png");
  SendKeys(recent, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Startup Wizard$")) << box.Output();
  const unsigned long opened = WaitForWindow(program.pid(), "^parcel\\.rvp - Halcyra Office$");
  ASSERT_NE(opened, 0u) << box.Output();
  // The wizard is off from now on; the program setup was kept and is not asked for again.
  const std::string settings = testsupport::ReadFile(box.Dir() / "config" / "halcyra" / "EngineeringSettings.ini");
  EXPECT_NE(settings.find("StartupDialogFlag=0"), std::string::npos) << settings;
  EXPECT_NE(settings.find("UseProgramSetupWizardFlag=0"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Quorvane Surveys"), std::string::npos) << settings;
  ASSERT_TRUE(CloseWindow(opened));
  ExpectEnds(program, box);
}

TEST(OfficeStartUp, EachKindOfFileOpensInItsOwnDocumentClass) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path dir = box.Dir() / "files";
  fs::create_directories(dir);
  ASSERT_TRUE(MakeJobFile(dir / "first.rvp", 1));
  testsupport::WriteFile(dir / "JOB.cfg", "v5 configuration");
  testsupport::WriteFile(dir / "survey.rkj", "field job");
  testsupport::WriteFile(dir / "plan.dxf", "0\nEOF\n");
  ASSERT_EQ(testsupport::RunTool({"/usr/bin/python3", "-c",
                                  "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                  "z.writestr('JOB.CFG','v5 configuration')\n",
                                  (dir / "ARCH.Z00").string()})
                .exit_code,
            0);
  const struct {
    const char* file;
    const char* documentClass;
  } cases[] = {{"first.rvp", "KdrxDoc"},
               {"JOB.cfg", "Kdrx5Doc"},
               {"survey.rkj", "UTervikDoc"},
               {"plan.dxf", "UAutoCADDoc"},
               {"ARCH.Z00", "Kdrx5Z00Doc"}};
  platform::process::Process program = box.Start({(dir / cases[0].file).string()});
  ASSERT_NE(WaitForWindow(program.pid(), "^first\\.rvp - Halcyra Office$"), 0u) << box.Output();
  // The others reach the running program as a second start hands them over.
  for (std::size_t i = 1; i < std::size(cases); ++i) ASSERT_EQ(box.Run({(dir / cases[i].file).string()}).exit_code, 0u);
  for (const auto& c : cases) {
    const std::string line = std::string("Opened ") + (dir / c.file).string() + " as " + c.documentClass;
    std::string log = ProgramLog(box);
    for (int i = 0; i < 300 && log.find(line) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      log = ProgramLog(box);
    }
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << box.Output();
  }
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeStartUp, AboutBoxAndARetryQuestionWhenTheJobFileIsHeld) {
  OfficeSandbox box;
  // F9 runs the About command.
  box.WriteSandboxProfile(u"Settings\\Accelerate Keys", {{u"120", 57664}});
  const fs::path job = box.Dir() / "held.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^held\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();

  SendKeys(window, {"F9"});
  const unsigned long about = WaitForWindow(program.pid(), "^About Halcyra Office$");
  ASSERT_NE(about, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Screenshot(box, FramedWindow(about), "office-about.png");
  SendKeys(about, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^About Halcyra Office$")) << box.Output();

  // Someone holds the job file without letting it be replaced: the save asks whether to retry.
  SendKeys(window, {"ctrl+p"});
  unsigned long question = 0;
  {
    platform::files::OpenResult held = platform::files::OpenFile(
        job.string(), platform::files::kGenericRead, platform::files::kShareRead, platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    // The question has an empty caption, as some of the program's own windows have.
    const std::vector<unsigned long> before = VisibleWindows(program.pid(), "^$");
    SendKeys(window, {"ctrl+s"});
    question = WaitForNewWindow(program.pid(), "^$", before);
    ASSERT_NE(question, 0u) << box.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Screenshot(box, FramedWindow(question), "office-message-dialog.png");
    EXPECT_EQ(CountJobPoints(job), 1);
  }
  // Released: Retry (the first button) saves.
  SendKeys(question, {"Return"});
  for (int i = 0; i < 300 && CountJobPoints(job) != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(CountJobPoints(job), 2);
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeStartUp, TheHintsWindowComesBesideTheMainWindowUnlessTheProfileTurnsItOff) {
  OfficeSandbox box;
  // F9 runs the About command.
  box.WriteSandboxProfile(u"Settings\\Accelerate Keys", {{u"120", 57664}});
  const fs::path job = box.Dir() / "hints.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));

  // No "DisplayHints" in the profile: the hints come, 5 pixels inside the main window's right
  // edge, and the main window keeps the keyboard.
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^hints\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  const unsigned long hints = WaitForWindow(program.pid(), "^Hints$");
  ASSERT_NE(hints, 0u) << box.Output();
  const std::vector<int> placed = WindowGeometry(FramedWindow(hints)), client = WindowGeometry(hints);
  const std::vector<int> outer = WindowGeometry(FramedWindow(window));
  EXPECT_EQ(placed[0] + client[2], outer[0] + outer[2] - 5);
  const auto focus = testsupport::RunTool({"xdotool", "getwindowfocus"});
  EXPECT_NE(std::stoul(focus.output), hints) << focus.output;
  ASSERT_TRUE(CloseWindow(window));
  ExpectEnds(program, box);

  // "0": none, also once the program has gone on to its first command.
  box.WriteSandboxProfileText(u"", u"DisplayHints", u"0");
  program = box.Start({job.string()});
  const unsigned long again = WaitForWindow(program.pid(), "^hints\\.rvp - Halcyra Office$");
  ASSERT_NE(again, 0u) << box.Output();
  SendKeys(again, {"F9"});
  ASSERT_NE(WaitForWindow(program.pid(), "^About Halcyra Office$"), 0u) << box.Output();
  EXPECT_TRUE(VisibleWindows(program.pid(), "^Hints$").empty());
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeStartUp, AReportGoesToThePreferredEditorAndIntoTheRecentList) {
  OfficeSandbox box;
  box.UseKnownProfile();
  fs::create_directories(box.Dir() / "config" / "halcyra");
  testsupport::WriteFile(box.Dir() / "config" / "halcyra" / "EngineeringSettings.ini",
                         "[Settings]\nUsePreferredReportEditorFlag=1\n");
  const fs::path editor = box.Dir() / "editor", edited = box.Dir() / "edited.txt";
  testsupport::WriteFile(editor, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" '" + edited.string() + "'\n");
  fs::permissions(editor, fs::perms::owner_all);
  box.WriteSandboxProfileText(u"", u"PreferredReportEditor", u" " + platform::text::U16(editor.string()) + u" ");
  const fs::path job = box.Dir() / "site.rvp", report = box.Dir() / "Levels.REP";
  ASSERT_TRUE(MakeJobFile(job, 1));
  testsupport::WriteFile(report, "Level run 3\n");

  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  // The report reaches the running program as a second start hands it over.
  ASSERT_EQ(box.Run({report.string()}).exit_code, 0u) << box.Output();
  for (int i = 0; i < 300 && !fs::exists(edited); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(testsupport::ReadFile(edited), report.string());
  EXPECT_EQ(ProgramLog(box).find("Opened " + report.string()), std::string::npos) << "not opened as a document too";
  ASSERT_TRUE(CloseWindow(window));
  ExpectEnds(program, box);
  // Named in the recent list, above the job.
  EXPECT_EQ(box.ReadSandboxProfileText(u"Recent File List", u"File1"), platform::text::U16(report.string()));
  EXPECT_EQ(box.ReadSandboxProfileText(u"Recent File List", u"File2"), platform::text::U16(job.string()));
}

TEST(OfficeStartUp, F1OpensTheHelpFileWithTheDesktopsOpener) {
  OfficeSandbox box;
  box.UseKnownProfile();
  // The help lies in the folder "help" beside the program's folder.
  const fs::path folder = box.InstallCopy();
  const fs::path help = folder.parent_path() / "help" / "Halcyra_Office_help.chm";
  fs::create_directories(help.parent_path());
  testsupport::WriteFile(help, "compiled help");
  // The desktop's opener records what it was asked to open.
  const fs::path bin = box.Dir() / "bin", opened = bin / "xdg-open.opened";
  fs::create_directories(bin);
  testsupport::WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.opened\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  box.SetEnvironment("PATH", bin.string() + ":" + std::getenv("PATH"));
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));

  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  SendKeys(window, {"F1"});
  for (int i = 0; i < 300 && !fs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string path = testsupport::ReadFile(opened);
  ASSERT_FALSE(path.empty()) << box.Output();
  path.pop_back();  // the line's end
  EXPECT_EQ(fs::weakly_canonical(path), fs::canonical(help)) << path;
  ASSERT_TRUE(CloseWindow(window));
  ExpectEnds(program, box);
}

// The lines of the program's standard error that are warnings: the toolkit's and GLib's log lines
// ("(HalcyraOffice:123): Gtk-CRITICAL **: ..."), wxWidgets' debug messages and anything else
// that calls itself a warning, critical or error.
std::vector<std::string> WarningLines(const std::string& errors) {
  static const char* const kMarks[] = {"CRITICAL", "WARNING", "Warning", "warning", "**", "BUG",
                                       "Assert", "assert", "Debug:", "ERROR"};
  std::vector<std::string> lines;
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line);)
    for (const char* mark : kMarks)
      if (line.find(mark) != std::string::npos) {
        lines.push_back(line);
        break;
      }
  return lines;
}

TEST(OfficeStartUp, ANormalStartAndCloseWriteNoWarningAndBoxesCarryTheProgramsName) {
  OfficeSandbox box;
  // F9 opens the command aliases.
  box.WriteSandboxProfile(u"Settings\\Accelerate Keys", {{u"120", 32787}});
  const fs::path job = box.Dir() / "clean.rvp";
  ASSERT_TRUE(MakeJobFile(job, 2));
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^clean\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // The ribbon's Home page, its buttons each with its own picture. Its tab is the third below the
  // menu bar, after the main button's page and the job's own page.
  const std::vector<int> geometry = WindowGeometry(window);
  ASSERT_EQ(geometry.size(), 4u);
  ClickAt(window, 180.0 / geometry[2], 38.0 / geometry[3]);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Screenshot(box, window, "office-ribbon.png");

  // A message of the engineering library carries the program's name, as the framework's do.
  SendKeys(window, {"F9"});
  const unsigned long aliases = WaitForWindow(program.pid(), "^Command Aliases$");
  ASSERT_NE(aliases, 0u) << box.Output();
  SendKeys(aliases, {"Return"});  // no command typed
  const unsigned long message = WaitForWindow(program.pid(), "^Halcyra Office$");
  ASSERT_NE(message, 0u) << "the box of \"Please enter a command.\" has another caption\n" << box.Output();
  SendKeys(message, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Halcyra Office$")) << box.Output();
  ASSERT_TRUE(CloseWindow(aliases));
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Command Aliases$")) << box.Output();

  // Closed as the window manager's close button does; the program ends by itself.
  ASSERT_TRUE(CloseWindow(window));
  ExpectEnds(program, box);
  std::uint32_t code = 1;
  ASSERT_TRUE(program.GetExitCode(&code));
  EXPECT_EQ(code, 0u);
  const std::string errors = testsupport::ReadFile(box.Dir() / "errors.txt");
  EXPECT_EQ(WarningLines(errors), std::vector<std::string>{}) << errors;
}

// Starts the program without a job and ends it with `signal` once its main window is up: the
// crash handler's exit code, and the crash report the run left in the temporary folder.
fs::path CrashTheProgram(const OfficeSandbox& box, int signal) {
  platform::process::Process program = box.Start({});
  EXPECT_NE(WaitForWindow(program.pid(), "^Halcyra Office$"), 0u) << box.Output();
  const std::string ending = "_" + std::to_string(program.pid()) + ".dmp";
  ::kill(program.pid(), signal);
  EXPECT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled);
  std::uint32_t code = 0;
  EXPECT_TRUE(program.GetExitCode(&code));
  EXPECT_EQ(code, 0xBADE0000u) << box.Output();
  for (const auto& entry : fs::recursive_directory_iterator(box.Tmp())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("HXO_Halcyra Office_", 0) == 0 && name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      return entry.path();
  }
  ADD_FAILURE() << "no crash report\n" << box.Output();
  return {};
}

bool HasNote(const fs::path& report) {
  fs::path note = report;
  return fs::exists(note.replace_extension(".pending"));
}

TEST(OfficeStartUp, ACrashLeavesAReportThatTheNextStartHandsToTheCrashReporterOrNames) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path folder = box.InstallCopy();
  const fs::path started = box.Dir() / "crashvik-started";
  {
    std::ofstream reporter(folder / "Crashvik");
    reporter << "#!/bin/sh\necho \"$#\" > '" << started.string() << "'\n";
  }
  fs::permissions(folder / "Crashvik", fs::perms::owner_all);

  // An access violation: the report (the dump's own lines) and its note.
  const fs::path first = CrashTheProgram(box, SIGSEGV);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(testsupport::ReadFile(first).rfind("HALCYRA-CRASH-DUMP 1\ncode: 0xC0000005\n", 0), 0u);
  EXPECT_TRUE(HasNote(first));

  // The next start hands it to the crash reporter beside the program, started with no argument.
  platform::process::Process program = box.Start({});
  ASSERT_NE(WaitForWindow(program.pid(), "^Halcyra Office$"), 0u) << box.Output();
  // The reporter's shell creates the file before it writes its line: wait for the line.
  for (int i = 0; i < 300 && testsupport::ReadFile(started).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(testsupport::ReadFile(started), "0\n") << box.Output();
  EXPECT_FALSE(HasNote(first));
  EXPECT_TRUE(fs::exists(first));
  program.Kill();
  program.Wait(platform::process::kInfinite);

  // Without a crash reporter the next start says where the report of an abort is, then goes on.
  fs::remove(folder / "Crashvik");
  const fs::path second = CrashTheProgram(box, SIGABRT);
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(HasNote(second));
  program = box.Start({});
  const unsigned long message = WaitForWindow(program.pid(), "^Error$");
  ASSERT_NE(message, 0u) << box.Output();
  EXPECT_NE(ProgramLog(box).find("Crash report of an earlier run: " + second.string()), std::string::npos);
  EXPECT_FALSE(HasNote(second));
  SendKeys(message, {"Return"});
  EXPECT_TRUE(WaitForNoWindow(program.pid(), "^Error$")) << box.Output();
  EXPECT_NE(WaitForWindow(program.pid(), "^Halcyra Office$"), 0u) << "the start goes on\n" << box.Output();
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

}  // namespace
}  // namespace officetest
