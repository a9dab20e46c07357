// Start-up of the installer program: exit codes of the run modes, and the small helpers.
#include <gtest/gtest.h>

#include "HalAccessLocal.h"
#include "InstallerApp.h"
#include "InstallerConfiguration.h"
#include "InstallerOptions.h"
#include "InstallerSandbox.h"
#include "ResourceArchive.h"
#include "UpdateRuns.h"
#include "named_sync.h"

#include <cstdlib>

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
      // The package names no update address; nothing is installed to update.
      {{"use_full_installer", pkg, "silent_mode", "check_for_updates", box.Root().string()}, instlogic::kUpdateSearchFailed | 1, false},
      {{"use_full_installer", pkg, "silent_mode", "update_mode", "features"}, 1, false},
      // Without a display, the wizard's runs go on unattended, and end as those do.
      {{"use_full_installer", pkg, "update_mode", "features"}, 1, false},
      {{"use_full_installer", pkg}, 0, false},
      {{"use_full_installer", pkg, "admin_stub_mode"}, 0, true},  // a helper without an installer to serve
      {{"use_full_installer", pkg, "silent_mode", "uninstall_mode"}, 0, false},
      {{"use_full_installer", pkg, "silent_mode", "uninstall_mode"}, 0, false},  // nothing of it is left
      // An uninstallation never reads a configuration file (a missing one would end with 205).
      {{"use_full_installer", pkg, "silent_mode", "uninstall_mode", "use_config", (box.Root() / "none.xml").string()}, 0, false},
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
  EXPECT_GT(installer::kExitWizardUnavailable, 0xFFFF);
  EXPECT_GT(installer::kExitLoadError, 0xFFFF);
}

TEST(StartupTest, MakeConfigTestsWritabilityWithoutTouchingTheFile) {
  InstallerSandbox box;
  WriteMinimalPackage(box.PackagePath());
  testsupport::WriteFile(box.Root() / "settings.xml", "keep me");
  // The version query ends the run after the check, before anything would write the file.
  RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "make_config", (box.Root() / "settings.xml").string(),
                         "query_min_ver_for_uninst", "x"});
  EXPECT_EQ(r.exitCode, static_cast<uint32_t>(installer::kExitMinVersionQuery)) << r.output;
  EXPECT_EQ(testsupport::ReadFile(box.Root() / "settings.xml"), "keep me");
  for (const auto& e : fs::directory_iterator(box.Root())) EXPECT_EQ(e.path().string().find("probe"), std::string::npos) << e.path();
  r = box.Run({"use_full_installer", box.PackagePath().string(), "make_config", (box.Root() / "no/such/folder/s.xml").string()});
  EXPECT_EQ(r.exitCode, static_cast<uint32_t>(installer::kExitConfigNotWritable)) << r.output;
}

TEST(StartupTest, ASecondInstallerStopsWhileTheFirstRuns) {
  InstallerSandbox box;
  WriteMinimalPackage(box.PackagePath());
  // This process takes the mutex in the sandbox's runtime folder, where the child looks for it.
  const char* outer = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = outer ? outer : "";
  ::setenv("XDG_RUNTIME_DIR", box.RuntimeFolder().c_str(), 1);
  platform::process::NamedMutex held;
  const auto created = platform::process::CreateMutex(u"QuorvaneSuperInstaller", true, &held);
  if (outer) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(created, 0u);
  RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode"});
  EXPECT_EQ(r.exitCode, installer::kExitAnotherInstance) << r.output;
  r = box.Run({"use_full_installer", box.PackagePath().string(), "query_min_ver_for_uninst", "x", "dont_check_unique_instance"});
  EXPECT_EQ(r.exitCode, 3u) << r.output;
}

TEST(StartupTest, EmptyInstallerIsReplacedOnlyWhenItIsAnInstaller) {
  InstallerSandbox box;
  WriteMinimalPackage(box.PackagePath());
  // A file that is no installer stays as it is.
  testsupport::WriteFile(box.Root() / "document.txt", "not an installer");
  RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode", "empty_installer", "",
                         (box.Root() / "document.txt").string()});
  EXPECT_EQ(testsupport::ReadFile(box.Root() / "document.txt"), "not an installer") << r.output;
  // A small installer (it carries an archive) gets this program in its place once its process
  // has ended.
  WriteMinimalPackage(box.Root() / "small-setup");
  platform::process::Process parent;
  ASSERT_EQ(platform::process::StartProcess({u"true"}, {}, &parent), 0u);
  char id[32];
  std::snprintf(id, sizeof id, "%x", static_cast<unsigned>(parent.pid()));
  r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode", "empty_installer", id,
               (box.Root() / "small-setup").string()});
  const bool replaced = testsupport::ReadFile(box.Root() / "small-setup") == testsupport::ReadFile(INSTALLER_PROGRAM);
  EXPECT_TRUE(replaced) << r.output << testsupport::ReadFile(box.LogFiles().back());
}

TEST(StartupTest, TheArchiveBesideTheProgramIsFoundByDefault) {
  InstallerSandbox box;
  fs::create_directories(box.Root() / "bin");
  const fs::path program = box.Root() / "bin" / "installer";
  fs::copy_file(INSTALLER_PROGRAM, program);
  WriteMinimalPackage(box.Root() / "bin" / "setup.hjires");
  // Loaded: the run goes on to the uninstall, which finds nothing of the product to remove.
  RunResult r = box.Run({"--program", program.string(), "silent_mode", "uninstall_mode"});
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_NE(box.AllLogs().find("Nothing of the product is installed: there is nothing to remove"), std::string::npos);
  // A damaged "setup.hjires": the program itself is tried next, and it carries no archive.
  testsupport::WriteFile(box.Root() / "bin" / "setup.hjires", "damaged");
  r = box.Run({"--program", program.string(), "silent_mode", "uninstall_mode"});
  EXPECT_EQ(r.exitCode, installer::kExitLoadError | 202) << r.output;
}

TEST(StartupTest, EachArgumentIsOneTokenWhateverItHolds) {
  InstallerSandbox box;
  WriteMinimalPackage(box.PackagePath());
  const std::string pkg = box.PackagePath().string();
  ASSERT_EQ(box.Run({"use_full_installer", pkg, "silent_mode"}).exitCode, 0u);
  const fs::path log = box.FindFile("InstalledLog.xml");
  ASSERT_FALSE(log.empty());
  // One argument that would read as three options if it were split again is no option at all:
  // the run is a maintenance run, and the product stays.
  const RunResult r = box.Run({"use_full_installer", pkg, "silent_mode 'report\" uninstall_mode \"x'"});
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_TRUE(fs::exists(log));
  // A value is the whole next argument, spaces and quotes included.
  instlogic::InstallerOptions options;
  CQvsStringW full;
  ASSERT_TRUE(instlogic::ParseArguments({u"use_full_installer", u"/a \"b\" c", u"silent_mode"}, &options, &full));
  EXPECT_EQ(full, CQvsStringW(u"/a \"b\" c"));
  EXPECT_TRUE(options.silentMode);
  EXPECT_FALSE(instlogic::ParseArguments({u"check_for_updates"}, &options, &full));
}

TEST(StartupTest, APackageWithoutADestinationOrWithAnUnsafeIdSaysWhatIsWrong) {
  InstallerSandbox box;
  struct Case {
    std::string from, to;
    uint32_t code;
    std::string message;
  } cases[] = {
      {"<Variable Type=\"InstallFolderWindows\" Value=\"&lt;PROGRAM_FILES&gt;\\Halcyra Survey\"/>", "", installer::kExitLoadError | 214,
       "The package names no destination folder for this platform."},
      {"{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}", "../elsewhere", installer::kExitLoadError | 213,
       "The package's program id is not a name a folder can have."},
  };
  for (const Case& c : cases) {
    std::string xml = testpackage::PackageXml("Halcyra Survey", {"Core"});
    ASSERT_NE(xml.find(c.from), std::string::npos) << c.from;
    xml.replace(xml.find(c.from), c.from.size(), c.to);
    ASSERT_TRUE(testpackage::WriteArchive(box.PackagePath(), {{u"Data", instlogic::kEntryStored, std::vector<uint8_t>(xml.begin(), xml.end()), xml.size()}}));
    const RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode"});
    EXPECT_EQ(r.exitCode, c.code) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("free disk space"), std::string::npos) << r.output;
  }
}

TEST(StartupTest, ThePackageDecidesWhatTheLoadAndThePreparationAccept) {
  if (!HalAccessWin32().Is64bitOS()) GTEST_SKIP() << "the cases are those of a 64-bit computer";
  const std::string survey = testpackage::PackageXml("Halcyra Survey", {"Core"});
  const auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The package with a setting added, for the target platforms of `mask`, and extra entries.
  const auto write = [&](const fs::path& file, const std::string& settings, int mask, std::vector<testpackage::Entry> extra) {
    std::string xml = survey;
    xml.insert(xml.rfind("</data>"), settings);
    InstallerConfiguration configuration;
    configuration.targetPlatformMask = mask;
    std::vector<uint8_t> info;
    ASSERT_TRUE(WriteInstallerConfiguration(configuration, &info));
    extra.insert(extra.begin(), {{u"Data", instlogic::kEntryStored, bytes(xml), xml.size()},
                                 {u"InstallerInfo", instlogic::kEntryStored, info, info.size()}});
    ASSERT_TRUE(testpackage::WriteArchive(file, extra));
  };
  std::string viewer = survey;
  viewer.replace(viewer.find("Halcyra Survey</ProgramName>"), 14, "Survey Viewer");
  const testpackage::Entry merged{u"MergeProjectData_Survey Viewer", instlogic::kEntryStored, bytes(viewer), viewer.size()};
  struct Case {
    const char* what;
    std::string settings;
    int mask;
    std::vector<testpackage::Entry> extra;
    bool damageMerged;
    uint32_t code;
    std::string seen;  // in the output or the log
  } cases[] = {
      {"a 32-bit package that refuses 64-bit systems", "<Variable Type=\"Allow32bitsOn64Os\" Value=\"No\"/>", 16, {}, false,
       installer::kExitLoadError | 210, "The application may be installed only on 32bit OS"},
      {"a 32-bit package (allowed on 64-bit systems by default)", "", 16, {}, false, 0, "Installation done correctly."},
      {"a 64-bit package", "", 32, {}, false, 0, "The target is reached through its 64-bit views"},
      {"a merged project", "", 48, {merged}, false, 0, "Merged project Survey Viewer"},
      {"a merged project that fails its checksum", "", 48, {merged}, true, installer::kExitLoadError | 202, "Error reading resources."},
      {"HM27 read as KR310J", "<Variable Type=\"TreatHm27AsKr310j\" Value=\"Yes\"/>", 48, {}, false, 0,
       "HM27 controllers are treated as KR310J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallerSandbox box;
    write(box.PackagePath(), c.settings, c.mask, c.extra);
    if (c.damageMerged) {
      // One byte of the merged project's stored description changes; the directory stays whole.
      std::string archive = testsupport::ReadFile(box.PackagePath());
      const size_t at = archive.find("Survey Viewer</ProgramName>");
      ASSERT_NE(at, std::string::npos);
      archive[at] = 'X';
      testsupport::WriteFile(box.PackagePath(), archive);
    }
    const RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode"});
    EXPECT_EQ(r.exitCode, c.code) << r.output;
    EXPECT_NE((r.output + box.AllLogs()).find(c.seen), std::string::npos) << r.output << box.AllLogs();
  }
  // No computer here is a 32-bit one: the other width's refusal is the same rule's.
  EXPECT_EQ(instlogic::CheckTargetWidth(32, false, false), instlogic::kPrepareNeeds64BitSystem);
  EXPECT_EQ(instlogic::CheckTargetWidth(48, false, false), 0);
  EXPECT_EQ(instlogic::CheckTargetWidth(16 | 1, true, false), 0);  // several platform groups: no check
}
