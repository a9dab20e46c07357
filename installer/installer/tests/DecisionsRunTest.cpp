// Decisions of the real installer's silent runs that a user sees: a destination that cannot be
// used stops the run before anything is placed, an installation written by a newer installer is
// asked about its removal through its kept copy, and a program of the installation that is
// running is closed for the run and started again at its end.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "InstallerSandbox.h"
#include "VersionedPackage.h"
#include "process.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

std::vector<FeaturePayload> Survey(uint64_t reqSpace) {
  FeaturePayload core{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1\n")})}, {}};
  core.reqSpace = reqSpace;
  return {core};
}

TEST(DecisionsRunTest, ADestinationWithoutRoomOrThatCannotBeMadeStopsTheRunFirst) {
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  const fs::path target = box.TargetFolder("Halcyra Survey");

  // A feature that needs more than any disk holds.
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", Survey(1ull << 60)));
  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(r.output.find("Error - The destination folder cannot be used"), std::string::npos) << r.output;
  EXPECT_NE(box.AllLogs().find("Cannot install Halcyra Survey. There is not enough free disk space.\n\nPlease free at least an additional "),
            std::string::npos)
      << box.AllLogs();
  EXPECT_FALSE(fs::exists(target / "readme.txt"));
  EXPECT_TRUE(box.FindFile("InstalledLog.xml").empty());

  // The programs folder is a file: the installation folder cannot be made.
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", Survey(0)));
  fs::remove_all(target);
  fs::remove_all(target.parent_path());
  testsupport::WriteFile(target.parent_path(), "not a folder");
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(box.AllLogs().find("An error occurred while trying to create installation folder."), std::string::npos) << box.AllLogs();
  EXPECT_TRUE(box.FindFile("InstalledLog.xml").empty());

  // With room and a folder the same package installs.
  fs::remove(target.parent_path());
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_EQ(testsupport::ReadFile(target / "readme.txt"), "version 1\n");
}

TEST(DecisionsRunTest, ANewerInstallersInstallationIsAskedAboutItsRemoval) {
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", Survey(0)));
  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  const fs::path log = box.FindFile("InstalledLog.xml");
  ASSERT_FALSE(log.empty());
  const fs::path kept = log.parent_path() / "setup.exe";
  const fs::path calls = box.Root() / "calls";
  testsupport::WriteFile(kept, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + calls.string() + "'\nexit 2\n");
  fs::permissions(kept, fs::perms::owner_all);

  // Written by this installer's version: nobody is asked.
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(calls));

  // Written by a newer one: its kept copy answers, from an argument list.
  std::string text = testsupport::ReadFile(log);
  const std::string own = "<Installer>3.0</Installer>";
  ASSERT_NE(text.find(own), std::string::npos) << text;
  text.replace(text.find(own), own.size(), "<Installer>3.1</Installer>");
  testsupport::WriteFile(log, text);
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(testsupport::ReadFile(calls), "query_min_ver_for_uninst|3.0|");
  EXPECT_NE(box.AllLogs().find("The newer installer's answer about its removal: 2"), std::string::npos) << box.AllLogs();
}

// The ids of the processes running the program file.
std::vector<pid_t> ProcessesOf(const fs::path& program) {
  std::vector<pid_t> pids;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (fs::read_symlink(e.path() / "exe", error) == program) pids.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return pids;
}

TEST(DecisionsRunTest, ARunningProgramOfTheInstallationIsClosedAndStartedAgain) {
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", Survey(0)));
  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  // A program in the installation folder, running.
  const fs::path viewer = box.TargetFolder("Halcyra Survey") / "viewer.exe";
  fs::copy_file("/bin/sleep", viewer);
  fs::permissions(viewer, fs::perms::owner_all);
  platform::process::Process running;
  ASSERT_EQ(platform::process::StartProcess({platform::text::U16(viewer.string()), u"300"}, {}, &running), 0u);
  for (int i = 0; i < 200 && ProcessesOf(viewer).empty(); ++i) ::usleep(10000);
  ASSERT_EQ(ProcessesOf(viewer).size(), 1u);

  FeaturePayload core{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 2\n")})}, {}};
  ASSERT_TRUE(WriteVersionedPackage(package, "2.0", {core}));
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  EXPECT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_EQ(testsupport::ReadFile(box.TargetFolder("Halcyra Survey") / "readme.txt"), "version 2\n");
  EXPECT_EQ(running.Wait(10000), platform::process::WaitResult::kSignalled);
  EXPECT_NE(box.AllLogs().find("Closed for the installation: " + viewer.string()), std::string::npos) << box.AllLogs();
  // Started again with its arguments after the run.
  std::vector<pid_t> again;
  for (int i = 0; i < 200 && (again = ProcessesOf(viewer)).empty(); ++i) ::usleep(10000);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0], running.pid());
  std::string arguments = testsupport::ReadFile("/proc/" + std::to_string(again[0]) + "/cmdline");
  EXPECT_EQ(arguments, viewer.string() + std::string(1, '\0') + "300" + std::string(1, '\0'));
  for (const pid_t pid : again) ::kill(pid, SIGKILL);
}

}  // namespace
