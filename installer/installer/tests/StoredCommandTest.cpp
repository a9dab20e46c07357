// The commands the uninstall entry stores, run exactly as stored (the kept installer copy, no
// switch added, no display) over an installed product: the maintenance run changes nothing the
// user did not ask for, an uninstall that cannot remove a file keeps it recorded for the next one,
// and a damaged installed-product log still lets the product go as far as it can be trusted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "InstalledState.h"
#include "InstallerSandbox.h"
#include "SandboxState.h"
#include "VersionedPackage.h"
#include "files.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kSharedFlag = 1;

// Features whose package description lists no content: their files come with the payload only,
// which the kept copy does not carry.
std::vector<FeaturePayload> Features(const std::string& version) {
  return {{"Core",
           {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version " + version + "\n"),
                                    Folder(u"bin", {File(u"survey", "#!/bin/sh\necho survey\n"), File(u"libshared.so", "shared", kSharedFlag)})})},
           "<Shortcut Name=\"Survey\" LinkPos=\"Desktop\" LinkedTo=\"&lt;TARGETDIR&gt;\\bin\\survey\"/>"},
          {"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "convert " + version), File(u"export", "export")})})}, ""}};
}

std::optional<platform::files::OpenResult> HoldOpen(const fs::path& file) {
  // Held without letting others delete or rename it, as a running program would hold it.
  platform::files::OpenResult held = platform::files::OpenFile(file.string(), platform::files::kGenericRead,
                                                               platform::files::kShareRead | platform::files::kShareWrite,
                                                               platform::files::Disposition::kOpenExisting);
  if (!held) return std::nullopt;
  return held;
}

std::map<std::string, std::string> SharedCounts(const InstallerSandbox& box) {
  return HiveValues(box.SystemRoot() / "registry" / "machine.db", "CurrentVersion", "SharedDLLs");
}

class StoredCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteVersionedPackage(v1, "1.0", Features("1.0")));
    before = CaptureSandbox(box);
    const RunResult r = box.Run({"silent_mode", "use_full_installer", v1.string()});
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    log = box.FindFile("InstalledLog.xml");
    ASSERT_FALSE(log.empty());
  }
  RunResult RunStored(const char* value) {
    const std::vector<std::string> command = StoredCommand(box, value);
    EXPECT_FALSE(command.empty()) << value;
    return box.Run(command);
  }

  InstallerSandbox box;
  const fs::path target = box.TargetFolder("Halcyra Survey");
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  fs::path log;
  SandboxState before;
};

}  // namespace

TEST_F(StoredCommandTest, TheModifyCommandKeepsEveryInstalledFeature) {
  if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  const auto files = FilesBelow(target);
  const auto logged = LoggedFiles(log, target);
  ASSERT_TRUE(logged.count("Tools|tools/convert"));
  const RunResult r = RunStored("ModifyPath");
  EXPECT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_EQ(FilesBelow(target), files);
  EXPECT_EQ(LoggedFiles(log, target), logged);
  EXPECT_NE(box.AllLogs().find("The run goes on without its wizard: no display can be opened"), std::string::npos);
}

TEST_F(StoredCommandTest, AFileThatCannotBeRemovedStaysRecordedUntilTheNextUninstall) {
  if (!testsupport::HaveTool("python3") || !testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "python3 or sqlite3 missing";
  {
    auto held = HoldOpen(target / "tools/convert");
    ASSERT_TRUE(held);
    const RunResult r = RunStored("UninstallString");
    EXPECT_EQ(r.exitCode, 1u) << r.output;
  }
  // Everything else went; the file that stayed is still the product's, and the entry and the
  // kept copy are there for the next uninstall.
  EXPECT_EQ(FilesBelow(target, true), (std::map<std::string, std::string>{{"tools/convert", "convert 1.0"}}));
  EXPECT_EQ(LoggedFiles(log, target), (std::set<std::string>{"version:1.0", "Tools|tools/convert"}));
  EXPECT_FALSE(UninstallEntry(box).empty());
  EXPECT_EQ(LeftSiblings(box), std::vector<std::string>{});
  const RunResult r = RunStored("UninstallString");
  EXPECT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(DescribeDifference(before, CaptureSandbox(box)), "");

  // A folder the system refuses to change (immutable, when this system lets root make it so).
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v1.string()}).exitCode, 0u);
  if (::geteuid() != 0 || testsupport::RunTool({"chattr", "+i", (target / "bin").string()}).exit_code != 0) return;
  const RunResult stuck = RunStored("UninstallString");
  testsupport::RunTool({"chattr", "-i", (target / "bin").string()});
  EXPECT_EQ(stuck.exitCode, 1u) << stuck.output;
  EXPECT_EQ(LoggedFiles(log, target), (std::set<std::string>{"version:1.0", "Core|bin/survey", "Core|bin/libshared.so"}));
  EXPECT_EQ(RunStored("UninstallString").exitCode, 0u);
  EXPECT_EQ(DescribeDifference(before, CaptureSandbox(box)), "");
}

TEST_F(StoredCommandTest, SiblingsThatAnInterruptedOlderRunLeftGoWithTheProduct) {
  if (!testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  // An older installer without a journal stopped while it replaced files: one file only moved
  // aside, another with its new copy written beside it.
  fs::rename(target / "readme.txt", target / "readme.txt.hcy-old");
  testsupport::WriteFile(target / "tools/convert.hcy-new", "convert 2.0");
  const RunResult r = RunStored("UninstallString");
  EXPECT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_EQ(DescribeDifference(before, CaptureSandbox(box)), "");
}

TEST_F(StoredCommandTest, ADamagedLogStillUninstallsWhatCanBeTrustedAndNamesTheRest) {
  if (!testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  // The log breaks off after its first feature: Core is known, Tools is not.
  std::string text = testsupport::ReadFile(log);
  const size_t end = text.find("</Feature>");
  ASSERT_NE(end, std::string::npos);
  testsupport::WriteFile(log, text.substr(0, end + 10) + "\n<Feature Name=\"Tools");
  RunResult r = RunStored("UninstallString");
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  // Core went; the files nobody can vouch for stay, and the user is told each of them.
  EXPECT_EQ(FilesBelow(target), (std::map<std::string, std::string>{{"tools/convert", "convert 1.0"}, {"tools/export", "export"}}));
  for (const char* file : {"tools/convert", "tools/export"}) EXPECT_NE(r.output.find((target / file).string()), std::string::npos) << r.output;
  EXPECT_TRUE(UninstallEntry(box).empty());
  EXPECT_TRUE(box.FindFile("InstalledLog.xml").empty());
  EXPECT_TRUE(SharedCounts(box).empty());
  // Once the user deleted them, nothing of the product is left.
  fs::remove_all(target);
  EXPECT_EQ(DescribeDifference(before, CaptureSandbox(box)), "");

  // A log that cannot be read at all: only the uninstall entry's folder is known.
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v1.string()}).exitCode, 0u);
  testsupport::WriteFile(log, "not a log");
  r = RunStored("UninstallString");
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(r.output.find((target / "readme.txt").string()), std::string::npos) << r.output;
  EXPECT_TRUE(UninstallEntry(box).empty());
}

TEST_F(StoredCommandTest, ASharedFilePlacedAgainIsCountedOnceAndGoesWithTheProduct) {
  if (!testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  ASSERT_EQ(SharedCounts(box).size(), 1u);
  EXPECT_EQ(SharedCounts(box).begin()->second, "1");
  // A repair places every file again; an upgrade places the shared file again.
  fs::remove(target / "readme.txt");
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v1.string()}).exitCode, 0u);
  EXPECT_EQ(SharedCounts(box).begin()->second, "1");
  const fs::path v2 = box.Root() / "survey-2.0.hjires";
  ASSERT_TRUE(WriteVersionedPackage(v2, "2.0", Features("2.0")));
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v2.string()}).exitCode, 0u);
  EXPECT_EQ(SharedCounts(box).begin()->second, "1");
  ASSERT_EQ(RunStored("UninstallString").exitCode, 0u);
  EXPECT_TRUE(SharedCounts(box).empty());
  EXPECT_FALSE(fs::exists(target / "bin/libshared.so"));
}
