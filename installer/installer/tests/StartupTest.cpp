// Start-up of the installer program: exit codes of the run modes, and the small helpers.
#include <gtest/gtest.h>

#include "InstallerApp.h"
#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "ResourceArchive.h"
#include "named_sync.h"

using namespace installertest;
namespace fs = std::filesystem;

namespace {

void WriteMinimalPackage(const fs::path& file) {
  const std::string xml = testpackage::PackageXml("Halcyra Survey", {"Core"});
  ASSERT_TRUE(testpackage::WriteArchive(
      file, {{u"Data", instlogic::kEntryStored, std::vector<uint8_t>(xml.begin(), xml.end()), xml.size()}}));
}

}  // namespace

TEST(StartupTest, VersionTextsAndNumbers) {
  EXPECT_EQ(installer::FormatVersionText(u"4.0", u"242361"), CQvsStringW(u"Version 4.0 (build 242361)"));
  EXPECT_EQ(installer::FormatVersionText(u"4.0", u""), CQvsStringW(u"Version 4.0"));
  EXPECT_EQ(installer::VersionTextToNumber(u"4.0"), 400);
  EXPECT_EQ(installer::VersionTextToNumber(u" 4.0.1"), 401);
  EXPECT_EQ(installer::VersionTextToNumber(u"4.12"), 520);
  EXPECT_EQ(installer::VersionTextToNumber(u"x"), 0);
  EXPECT_EQ(installer::LoadErrorText(201), CQvsStringW(u"Failed CRC comparison."));
  EXPECT_EQ(installer::LoadErrorText(1), CQvsStringW(u"Undefined error."));
}

TEST(StartupTest, RunModesEndWithTheirExitCodes) {
  InstallerSandbox box;
  WriteMinimalPackage(box.PackagePath());
  const std::string pkg = box.PackagePath().string();
  struct Case {
    std::vector<std::string> args;
    uint32_t code;
    bool quiet;  // nothing on the console
  } cases[] = {
      {{"check_for_updates"}, 0xFFFFFFFFu, true},  // malformed
      {{"query_version_info", "silent_mode"}, 400, true},
      {{"query_version_info"}, 400, false},
      {{"use_full_installer", pkg, "query_min_ver_for_uninst", "x"}, 3, true},
      {{"use_full_installer", pkg}, installer::kExitNotAvailable, false},  // the wizard
      {{"use_full_installer", pkg, "silent_mode", "check_for_updates", box.Root().string()}, installer::kExitNotAvailable, false},
      {{"use_full_installer", pkg, "silent_mode", "update_mode", "features"}, installer::kExitNotAvailable, false},
      {{"use_full_installer", pkg, "admin_stub_mode"}, installer::kExitNotAvailable, false},
      {{"use_full_installer", pkg, "silent_mode", "uninstall_mode"}, 1, false},  // nothing installed
      {{"use_full_installer", (box.Root() / "none").string(), "silent_mode", "check_for_updates", box.Root().string()},
       installer::kExitLoadError | 100, false},
  };
  for (const Case& c : cases) {
    const RunResult r = box.Run(c.args);
    std::string all;
    for (const auto& a : c.args) all += a + " ";
    EXPECT_EQ(r.exitCode, c.code) << all << r.output;
    if (c.quiet) {
      EXPECT_EQ(r.output, "") << all;
    }
    EXPECT_TRUE(c.code > 0xFFFF || c.code < 0x100 || c.code == 400) << all;
  }
  // An update check that fails never exits with the flags 0x1 or 0x2 alone.
  EXPECT_GT(installer::kExitNotAvailable, 0xFFFF);
  EXPECT_GT(installer::kExitLoadError, 0xFFFF);
}

TEST(StartupTest, MakeConfigTestsWritabilityWithoutTouchingTheFile) {
  InstallerSandbox box;
  WriteMinimalPackage(box.PackagePath());
  testsupport::WriteFile(box.Root() / "settings.xml", "keep me");
  RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "make_config", (box.Root() / "settings.xml").string()});
  EXPECT_EQ(r.exitCode, installer::kExitNotAvailable) << r.output;
  EXPECT_EQ(testsupport::ReadFile(box.Root() / "settings.xml"), "keep me");
  r = box.Run({"use_full_installer", box.PackagePath().string(), "make_config", (box.Root() / "no/such/folder/s.xml").string()});
  EXPECT_EQ(r.exitCode, static_cast<uint32_t>(installer::kExitConfigNotWritable)) << r.output;
}

TEST(StartupTest, ASecondInstallerStopsWhileTheFirstRuns) {
  InstallerSandbox box;
  WriteMinimalPackage(box.PackagePath());
  platform::process::NamedMutex held;
  // The sandbox keeps the per-user lock folder of this user, so the mutex of this process is seen
  // by the child.
  ASSERT_EQ(platform::process::CreateMutex(u"QuorvaneSuperInstaller", true, &held), 0u);
  RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode"});
  EXPECT_EQ(r.exitCode, installer::kExitAnotherInstance) << r.output;
  r = box.Run({"use_full_installer", box.PackagePath().string(), "query_min_ver_for_uninst", "x", "dont_check_unique_instance"});
  EXPECT_EQ(r.exitCode, 3u) << r.output;
}
