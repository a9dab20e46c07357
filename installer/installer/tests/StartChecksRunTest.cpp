// The checks a run makes before it installs, through the real installer in a sandbox: the
// package's requirement scripts and minimum system version decide whether the computer is a
// target, and a newer build of the installer offered by the update bulletin takes the run over
// only when its digest matches.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "LocalHttpServer.h"
#include "ResourceArchive.h"
#include "Sha1.h"
#include "testsupport.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

std::string Sha1Hex(const std::vector<uint8_t>& bytes) {
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
  return CQvsStringA(sha.FinalHex(20).c_str(), 65001u).c_str();
}

// "Halcyra Survey" 1.0 with one feature, `packageXml` inside the description, and requirement
// folders ("<name>/Check.lua") in "ExtraData/ReqInfo".
bool WriteCheckedPackage(const fs::path& file, const std::string& packageXml,
                         const std::vector<std::pair<std::u16string, std::string>>& requirementScripts) {
  std::string xml = PackageXml("Halcyra Survey", {"Core"}, "{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}", "1.0", "1.0");
  xml.replace(xml.find(" <features>"), 0, packageXml);
  const std::vector<uint8_t> data(xml.begin(), xml.end());
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  if (!WriteInstallerConfiguration(configuration, &info)) return false;
  uint64_t size = 0;
  const std::vector<uint8_t> core = BuildPayload({Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.0\n")})}, &size);
  std::vector<Entry> entries = {{u"Data", instlogic::kEntryZlib, EncodeZlib(data), data.size()},
                                {u"InstallerInfo", instlogic::kEntryStored, info, info.size()},
                                {u"Feature/Core", instlogic::kEntryLzma, EncodeLzmaAlone(core, true), size}};
  if (!requirementScripts.empty()) {
    std::vector<Node> folders;
    for (const auto& [name, script] : requirementScripts) folders.push_back(Folder(name, {File(u"Check.lua", script)}));
    uint64_t reqSize = 0;
    const std::vector<uint8_t> requirements = BuildPayload(folders, &reqSize);
    entries.push_back({u"ExtraData/ReqInfo", instlogic::kEntryLzma, EncodeLzmaAlone(requirements, true), reqSize});
  }
  return WriteArchive(file, entries);
}

std::string ReadIfThere(const fs::path& file) { return fs::exists(file) ? testsupport::ReadFile(file) : std::string(); }

std::string Logs(const InstallerSandbox& box) {
  std::string text;
  for (const fs::path& log : box.LogFiles()) text += testsupport::ReadFile(log);
  return text;
}

// A requirement that is met only for the parameter "met".
constexpr char kDiskCheck[] =
    "function check(p)\n  if p == 'met' then return 1, '' end\n  return 0, 'The disk needs ' .. p\nend\n";

}  // namespace

TEST(StartChecksRunTest, RequirementsAndMinimumSystemDecideWhetherTheComputerIsATarget) {
  struct Case {
    const char* name;
    std::string xml;
    const char* osVersion;
    bool installs;
    const char* logged;
  };
  const auto platforms = [](const std::string& inner) {
    return " <Platform name=\"Win32\">" + inner + "</Platform>\n <Platform name=\"Win64\">" + inner + "</Platform>\n";
  };
  const Case cases[] = {
      {"met", platforms("<Requirement name=\"Disk\" param=\"met\"/>"), "10.0", true, ""},
      {"not met", platforms("<Requirement name=\"Disk\" param=\"more space\"/>"), "10.0", false, "The disk needs more space"},
      {"unknown requirement", platforms("<Requirement name=\"Nothing\" param=\"met\"/>"), "10.0", false, "unknown requirement: Nothing"},
      {"script fails", platforms("<Requirement name=\"Broken\" param=\"met\"/>"), "10.0", false, "requirement check failed to run: Broken"},
      {"system new enough", platforms("<Variable Type=\"MinOSVersion\" Value=\"Windows 8.1\"/>"), "10.0", true, ""},
      {"system too old", platforms("<Variable Type=\"MinOSVersion\" Value=\"Windows 10\"/>"), "6.3", false, "older than Windows 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerSandbox box;
    box.SetVariable("HALCYRA_OS_VERSION", c.osVersion);
    ASSERT_TRUE(WriteCheckedPackage(box.PackagePath(), c.xml, {{u"Disk", kDiskCheck}, {u"Broken", "function check(p) error('boom') end"}}));
    const RunResult r = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
    const std::string logs = Logs(box);
    EXPECT_EQ(r.exitCode, c.installs ? 0u : 1u) << r.output << logs;
    EXPECT_EQ(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"), c.installs);
    EXPECT_NE(logs.find(c.logged), std::string::npos) << logs;
    if (c.installs) continue;
    // The new version's run stops at the same check, and its log says why.
    const RunResult update = box.Run({"silent_mode", "update_mode", "newversion", "use_full_installer", box.PackagePath().string()});
    const std::string updateLog = testsupport::ReadFile(box.LogFiles().back());
    EXPECT_EQ(update.exitCode, 1u) << update.output << updateLog;
    EXPECT_NE(updateLog.find(c.logged), std::string::npos) << updateLog;
    EXPECT_NE(updateLog.find("The checks before the new version's download failed"), std::string::npos) << updateLog;
  }
}

// A sandbox and a local server serving its "web" folder below "/files/".
class InstallerSelfUpdateTest : public ::testing::Test {
 protected:
  static fs::path MakeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
  }
  // The bulletin offers a newer build (one for each desktop platform) in the situations of
  // `mask` (1: a first installation, 2: a feature update).
  void Offer(const std::vector<uint8_t>& packed, const std::string& digest, int mask = 1) {
    testsupport::WriteFile(web / "newsetup.lzma", std::string(packed.begin(), packed.end()));
    std::string records;
    for (const char* platform : {"Win32", "Win64"}) {
      records += " <EmptyInstaller platform=\"" + std::string(platform) + "\" revision=\"999999\" size=\"" +
                 std::to_string(packed.size()) + "\" digest=\"" + digest + "\" timestamp=\"1700000000\" url=\"newsetup.lzma\" updateMask=\"" +
                 std::to_string(mask) + "\"/>\n";
    }
    testsupport::WriteFile(web / "bulletin.xml", "<?xml version=\"1.0\"?>\n<Bulletin>\n" + records + " <Version Ver=\"1.0\"/>\n</Bulletin>\n");
  }
  RunResult Install() {
    return box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
  }
  // The "newer installer": a script that notes the arguments it was started with and ends with
  // `exitCode`.
  std::vector<uint8_t> NewerBuild(int exitCode) const {
    const std::string program = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + mark.string() + "'\nexit " + std::to_string(exitCode) + "\n";
    return EncodeLzmaAlone(std::vector<uint8_t>(program.begin(), program.end()), true);
  }

  InstallerSandbox box;
  const fs::path web = MakeFolder(box.Root() / "web");
  instlogic_test::LocalHttpServer server{{}, {}, web.string()};
  const fs::path mark = box.Root() / "new-installer-arguments";
};

// The run that hands over waits for the newer build and ends with its result: a silent
// installation, and a feature update started as the office program stores it (no silent_mode,
// no display).
TEST_F(InstallerSelfUpdateTest, ANewerBuildTakesTheRunOverWithTheRunsOptionsAndItsResultIsTheRuns) {
  ASSERT_TRUE(server.IsRunning());
  ASSERT_TRUE(WriteCheckedPackage(box.PackagePath(), " <LiveUpdate>" + server.Url("/files/bulletin.xml") + "</LiveUpdate>\n", {}));
  const std::string pkg = box.PackagePath().string();
  struct Case {
    std::vector<std::string> arguments;
    int mask;
    int newerExit;
    std::string passedOn;  // the arguments the newer build gets after "empty_installer 0 <program>"
  } cases[] = {
      {{"silent_mode", "use_full_installer", pkg}, 1, 0, "silent_mode\nuse_full_installer\n" + pkg + "\n"},
      {{"silent_mode", "use_full_installer", pkg}, 1, 3, "silent_mode\nuse_full_installer\n" + pkg + "\n"},
      {{"update_mode", "features", "use_full_installer", pkg}, 2, 5, "update_mode\nfeatures\nsilent_mode\nuse_full_installer\n" + pkg + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " ending with " + std::to_string(c.newerExit));
    fs::remove(mark);
    const std::vector<uint8_t> packed = NewerBuild(c.newerExit);
    Offer(packed, Sha1Hex(packed), c.mask);
    const RunResult r = box.Run(c.arguments);
    const std::string logs = Logs(box);
    EXPECT_EQ(r.exitCode, static_cast<uint32_t>(c.newerExit)) << r.output << logs;
    EXPECT_NE(logs.find("A newer build of the installer continues this run."), std::string::npos) << logs;
    if (c.newerExit != 0) {
      EXPECT_NE(logs.find("The newer build of the installer ended with the exit code " + std::to_string(c.newerExit)), std::string::npos) << logs;
    }
    // The newer build has ended when the run does; it waits for no process.
    const std::string arguments = ReadIfThere(mark);
    EXPECT_EQ(arguments.substr(0, arguments.find('\n') + 1), "empty_installer\n") << arguments;
    EXPECT_NE(arguments.find("\n0\n"), std::string::npos) << arguments;
    EXPECT_NE(arguments.find("\n" + c.passedOn), std::string::npos) << arguments;
    // This run installed nothing: the newer build does.
    EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
  }
  // A newer build that is a whole installer installs the product while this run waits.
  const std::string real = "#!/bin/sh\nexec '" + std::string(INSTALLER_PROGRAM) + "' \"$@\"\n";
  const std::vector<uint8_t> packed = EncodeLzmaAlone(std::vector<uint8_t>(real.begin(), real.end()), true);
  Offer(packed, Sha1Hex(packed));
  const RunResult r = Install();
  EXPECT_EQ(r.exitCode, 0u) << r.output << Logs(box);
  EXPECT_EQ(ReadIfThere(box.TargetFolder("Halcyra Survey") / "readme.txt"), "version 1.0\n");
  // The waiting run let go of what the newer build needs (the working folders' mutex).
  EXPECT_EQ(Logs(box).find("mutex was not taken"), std::string::npos) << Logs(box);
}

TEST_F(InstallerSelfUpdateTest, ABuildThatDoesNotMatchItsDigestIsNeverStarted) {
  ASSERT_TRUE(server.IsRunning());
  ASSERT_TRUE(WriteCheckedPackage(box.PackagePath(), " <LiveUpdate>" + server.Url("/files/bulletin.xml") + "</LiveUpdate>\n", {}));
  const std::vector<uint8_t> packed = NewerBuild(0);
  for (const std::string& digest : {Sha1Hex(std::vector<uint8_t>(packed.begin(), packed.end() - 1)), std::string()}) {
    SCOPED_TRACE(digest);
    Offer(packed, digest);
    const RunResult r = Install();
    // The installation goes on with this build.
    EXPECT_EQ(r.exitCode, 0u) << r.output << Logs(box);
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_TRUE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
    // Uninstalled by hand, so that the next run is a first installation again.
    fs::remove_all(box.TargetFolder("Halcyra Survey"));
    fs::remove_all(box.FindFile("InstalledLog.xml").parent_path());
  }
}
