// Upgrades of the real installer over an installed 1.0, each a process of its own in the sandbox,
// and the commands the uninstall entry stores run exactly as stored (without a display): every
// case ends comparing the installed files and the installed-product log with what the user
// should have.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "HalAccessLocal.h"
#include "InstalledState.h"
#include "InstallerSandbox.h"
#include "SandboxState.h"
#include "VersionedPackage.h"
#include "files.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

// Edition is in both versions with other data, Units only here and Grid only in kRegistry2.
// Undoing the upgrade therefore has to restore a changed value, bring back a dropped one and take
// away an added one.
const char* kRegistry1 =
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"QuorvaneSurvey\" Flag=\"Automatic\">"
    "<Value Name=\"Edition\" Format=\"String\" Data=\"one\"/><Value Name=\"Units\" Format=\"Dword\" Data=\"1\"/>"
    "</Key></Key></HKEY_LOCAL_MACHINE></Registry>";
const char* kRegistry2 =
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"QuorvaneSurvey\" Flag=\"Automatic\">"
    "<Value Name=\"Edition\" Format=\"String\" Data=\"two\"/><Value Name=\"Grid\" Format=\"String\" Data=\"new\"/>"
    "</Key></Key></HKEY_LOCAL_MACHINE></Registry>";

// The version goes into the value of HALCYRA_EDITION and into the ProgId, while the shortcuts, the
// PATH entry and the extension stay the same. Entries("1") ties hjob to Halcyra.Job1 and
// Entries("2") ties it to Halcyra.Job2, so an upgrade between them hands the same extension to
// another ProgId.
std::string Entries(const std::string& version) {
  return "<Shortcut Name=\"Survey\" LinkPos=\"Desktop\" LinkedTo=\"&lt;TARGETDIR&gt;\\bin\\survey\"/>"
         "<Shortcut Name=\"Survey Readme\" LinkPos=\"MenuPrograms\" FolderName=\"Halcyra Survey\" LinkedTo=\"&lt;TARGETDIR&gt;\\readme.txt\"/>"
         "<EnvironmentVars><EnvironmentVar Name=\"PATH\" Value=\"&lt;TARGETDIR&gt;/bin\" Type=\"User\" Placement=\"Append\"/>"
         "<EnvironmentVar Name=\"HALCYRA_EDITION\" Value=\"" + version + "\" Type=\"User\"/></EnvironmentVars>"
         "<FileAssociations><FileAssociation ProgId=\"Halcyra.Job" + version + "\" Description=\"Survey job\">"
         "<FileExtensions><FileExtension Name=\"hjob\" Command=\"&lt;TARGETDIR&gt;\\bin\\survey\">"
         "<FileActions><FileAction Type=\"open\" Arguments=\"%1\"/></FileActions>"
         "</FileExtension></FileExtensions></FileAssociation></FileAssociations>";
}

// Cases() fills this by position, so a field added or moved here must be added or moved in each
// case there.
struct UpgradeCase {
  const char* what;
  std::vector<FeaturePayload> v1, v2;
  // The path is relative to the installation folder; null means that nothing is held.
  const char* heldOpen;  // a file of 1.0 the test holds open (not to be deleted) during the 2.0 run
  // A value other than 0 also turns on the checks for an undone upgrade, which need a bin/survey
  // in 1.0 that prints 1.
  uint32_t exitCode;
  // Keys are paths relative to that folder and values are whole file contents. The map is compared
  // as a whole, so a leftover file fails the case just as a missing one does.
  std::map<std::string, std::string> files;  // the installation folder afterwards
  // One "version:" entry plus "feature|path" for each file. A moved file still logged under its
  // old feature fails: the first case wants "Tools|moved.txt" and no "Core|moved.txt".
  std::set<std::string> logged;              // what the installed-product log records afterwards
};

// In the first two cases one feature gives up a path that another one installs in 2.0, so clearing
// out the old feature must not delete the new file: extra/shared.txt stays with "s2" while
// only-extra.txt goes. In the third, 2.0 drops old.txt, but the test keeps it from being deleted.
std::vector<UpgradeCase> Cases() {
  return {
      {"a file moves from Core to Tools",
       {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "1"), File(u"moved.txt", "m1")})}, ""},
        {"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "c1")})})}, ""}},
       {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "2")})}, ""},
        {"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "c2")}), File(u"moved.txt", "m2")})}, ""}},
       nullptr,
       0,
       {{"readme.txt", "2"}, {"moved.txt", "m2"}, {"tools/convert", "c2"}},
       {"version:2.0", "Core|readme.txt", "Tools|moved.txt", "Tools|tools/convert"}},
      {"a dropped feature's file is taken over by Core",
       {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "1")})}, ""},
        {"Extra", {Folder(u"<TARGETDIR>", {Folder(u"extra", {File(u"shared.txt", "s1")}), File(u"only-extra.txt", "x1")})}, ""}},
       {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "2"), Folder(u"extra", {File(u"shared.txt", "s2")})})}, ""}},
       nullptr,
       0,
       {{"readme.txt", "2"}, {"extra/shared.txt", "s2"}},
       {"version:2.0", "Core|readme.txt", "Core|extra/shared.txt"}},
      {"a file of 1.0 that cannot be removed undoes the upgrade",
       {{"Core",
         {Folder(u"<TARGETDIR>", {File(u"readme.txt", "1"), File(u"old.txt", "o1"), Folder(u"bin", {File(u"survey", "#!/bin/sh\necho 1\n")})}),
          Record(u"__REGISTRY__", kRegistry1)},
         Entries("1")}},
       {{"Core",
         {Folder(u"<TARGETDIR>", {File(u"readme.txt", "2"), Folder(u"bin", {File(u"survey", "#!/bin/sh\necho 2\n")})}),
          Record(u"__REGISTRY__", kRegistry2)},
         Entries("2")},
        {"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "c2")})})}, ""}},
       "old.txt",
       1,
       {{"readme.txt", "1"}, {"old.txt", "o1"}, {"bin/survey", "#!/bin/sh\necho 1\n"}},
       {"version:1.0", "Core|readme.txt", "Core|old.txt", "Core|bin/survey"}},
  };
}

}  // namespace

TEST(UpgradeScenarioTest, EachUpgradeLeavesWhatTheUserShouldHave) {
  if (!testsupport::HaveTool("python3") || !testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "python3 or sqlite3 missing";
  for (const UpgradeCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A new sandbox for each case, so nothing installed by one case is seen by the next.
    InstallerSandbox box;
    const fs::path target = box.TargetFolder("Halcyra Survey");
    const fs::path v1 = box.Root() / "survey-1.0.hjires", v2 = box.Root() / "survey-2.0.hjires";
    ASSERT_TRUE(WriteVersionedPackage(v1, "1.0", c.v1));
    ASSERT_TRUE(WriteVersionedPackage(v2, "2.0", c.v2));
    {
      // The user's own PATH comes before the product's.
      SandboxEnvironment environment(box);
      HalAccessWin32 hal;
      // Written before 1.0 is installed, so that the package's "Append" entry meets an existing
      // PATH value.
      ASSERT_TRUE(hal.WriteRegistryStringValue(kHalKeyCurrentUser, u"Environment", kRegViewDefault, u"PATH", u"/opt/tools", true));
    }
    RunResult r = box.Run({"silent_mode", "use_full_installer", v1.string()});
    ASSERT_EQ(r.exitCode, 0u) << r.output;
    const fs::path log = box.FindFile("InstalledLog.xml");
    // Taken between the two runs, as the state that an undone upgrade has to return to.
    const SandboxState installed1 = CaptureSandbox(box);
    const std::string log1 = testsupport::ReadFile(log);

    // Optional, so that cases without a held file open nothing and the handle can be let go before
    // the end of the loop body.
    std::optional<platform::files::OpenResult> held;
    if (c.heldOpen) {
      // Sharing read and write but not delete lets the installer still open the file while its
      // removal fails. It must be open before the 2.0 run starts.
      held.emplace(platform::files::OpenFile((target / c.heldOpen).string(), platform::files::kGenericRead,
                                             platform::files::kShareRead | platform::files::kShareWrite,
                                             platform::files::Disposition::kOpenExisting));
      ASSERT_TRUE(*held) << c.heldOpen;
    }
    r = box.Run({"silent_mode", "use_full_installer", v2.string()});
    // Let go before the state is compared and 1.0 is run again; without a held file this does
    // nothing.
    held.reset();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output << box.AllLogs();
    EXPECT_EQ(FilesBelow(target, true), c.files);
    EXPECT_EQ(LoggedFiles(log, target), c.logged);
    // Expected after a finished upgrade and after an undone one alike.
    EXPECT_EQ(LeftSiblings(box), std::vector<std::string>{}) << box.AllLogs();
    if (c.exitCode != 0) {
      // Undone: the registry values, desktop entries, associations and the user's environment of
      // 1.0 are back as they were, and so is its log, byte for byte.
      EXPECT_EQ(DescribeDifference(installed1, CaptureSandbox(box)), "");
      EXPECT_EQ(testsupport::ReadFile(log), log1);
      // Running 1.0 again checks that the restored log and files agree with each other: the
      // installer itself must find nothing to repair.
      r = box.Run({"silent_mode", "use_full_installer", v1.string()});
      EXPECT_EQ(r.exitCode, 0u) << r.output;
      EXPECT_NE(testsupport::ReadFile(box.LogFiles().back()).find("The installed features are up to date"), std::string::npos);
      // The installed program runs; a file that is no program is not made runnable.
      EXPECT_EQ(testsupport::RunTool({(target / "bin/survey").string()}).output, "1\n");
      EXPECT_EQ(fs::status(target / "readme.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
    }
  }
}
