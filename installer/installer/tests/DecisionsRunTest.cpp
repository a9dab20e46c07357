// Decisions of the real installer's silent runs that a user sees: a destination that cannot be
// used stops the run before anything is placed, and an installation written by a newer
// installer is asked about its removal through its kept copy.
#include <gtest/gtest.h>

#include <string>

#include "InstallerSandbox.h"
#include "VersionedPackage.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

std::string AllLogs(const InstallerSandbox& box) {
  std::string text;
  for (const fs::path& log : box.LogFiles()) text += testsupport::ReadFile(log);
  return text;
}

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
  EXPECT_NE(AllLogs(box).find("Cannot install Halcyra Survey. There is not enough free disk space.\n\nPlease free at least an additional "),
            std::string::npos)
      << AllLogs(box);
  EXPECT_FALSE(fs::exists(target / "readme.txt"));
  EXPECT_TRUE(box.FindFile("InstalledLog.xml").empty());

  // The programs folder is a file: the installation folder cannot be made.
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", Survey(0)));
  fs::remove_all(target);
  fs::remove_all(target.parent_path());
  testsupport::WriteFile(target.parent_path(), "not a folder");
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(AllLogs(box).find("An error occurred while trying to create installation folder."), std::string::npos) << AllLogs(box);
  EXPECT_TRUE(box.FindFile("InstalledLog.xml").empty());

  // With room and a folder the same package installs.
  fs::remove(target.parent_path());
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output << AllLogs(box);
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
  EXPECT_NE(AllLogs(box).find("The newer installer's answer about its removal: 2"), std::string::npos) << AllLogs(box);
}

}  // namespace
