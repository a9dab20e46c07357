// Installs, upgrades and uninstalls of the real installer killed with SIGKILL at every step of
// their journal (HALCYRA_INSTALLER_KILL_AT_STEP stops the run there), each followed by what a user
// does next: an uninstall through the command the uninstall entry stores (run as stored, without
// a display), or the next run of either version. The uninstall must leave the sandbox as it was
// before the first install: files, registry, the shell files of the user's environment and the
// desktop entries; the next run must leave one whole version.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "EnvironmentFile.h"
#include "EnvironmentStep.h"
#include "HalAccessLocal.h"
#include "InstalledState.h"
#include "InstallerSandbox.h"
#include "SandboxState.h"
#include "VersionedPackage.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kKilled = platform::process::kSignalExitCodeBase + 9;

std::vector<Node> Files(const std::string& version, int folders, int files) {
  std::vector<Node> top = {File(u"readme.txt", "version " + version + "\n"),
                           Folder(u"bin", {File(u"survey", "#!/bin/sh\necho " + version + "\n")})};
  for (int f = 0; f < folders; ++f) {
    std::vector<Node> inside;
    for (int i = 0; i < files; ++i) inside.push_back(File(u"part" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".dat",
                                                          std::string(300 + 97 * i, static_cast<char>('a' + f)) + version));
    top.push_back(Folder(u"data" + std::u16string(1, static_cast<char16_t>(u'0' + f)), inside));
  }
  return {Folder(u"<TARGETDIR>", top)};
}

std::string Entries(const std::string& version) {
  return "<Shortcut Name=\"Survey\" LinkPos=\"Desktop\" LinkedTo=\"&lt;TARGETDIR&gt;\\bin\\survey\"/>"
         "<Shortcut Name=\"Survey Readme\" LinkPos=\"MenuPrograms\" FolderName=\"Halcyra Survey\" LinkedTo=\"&lt;TARGETDIR&gt;\\readme.txt\"/>"
         "<EnvironmentVars><EnvironmentVar Name=\"PATH\" Value=\"&lt;TARGETDIR&gt;/bin\" Type=\"User\" Placement=\"Append\"/>"
         "<EnvironmentVar Name=\"HALCYRA_HOME\" Value=\"&lt;TARGETDIR&gt;\" Type=\"User\"/>"
         "<EnvironmentVar Name=\"HALCYRA_EDITION\" Value=\"" + version + "\" Type=\"User\"/></EnvironmentVars>";
}

std::string Registry(const std::string& version) {
  return "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"QuorvaneSurvey\" Flag=\"Automatic\">"
         "<Value Name=\"Edition\" Format=\"String\" Data=\"" + version + "\"/><Value Name=\"Units\" Format=\"Dword\" Data=\"3\"/>"
         "</Key></Key></HKEY_LOCAL_MACHINE></Registry>";
}

// 1.0: one feature; 2.0: the feature changed (files dropped and added, other values) and a new one.
std::vector<FeaturePayload> Version(const std::string& version, int folders, int files) {
  std::vector<Node> core = Files(version, folders, version == "1.0" ? files : files - 2);
  core.push_back(Record(u"__REGISTRY__", Registry(version)));
  std::vector<FeaturePayload> features = {{"Core", core, Entries(version)}};
  if (version != "1.0") features.push_back({"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "convert " + version)})})}, ""});
  return features;
}

// A sandbox whose user had an environment of their own before the product: a PATH in the
// registry, published to the shell files, and a ~/.profile with a line of theirs.
class KillSandbox {
 public:
  KillSandbox(int folders, int files) {
    EXPECT_TRUE(WriteVersionedPackage(v1, "1.0", Version("1.0", folders, files)));
    EXPECT_TRUE(WriteVersionedPackage(v2, "2.0", Version("2.0", folders, files)));
    testsupport::WriteFile(box.Root() / "home/.profile", "export EDITOR=vi\n");
    SandboxEnvironment environment(box);
    HalAccessWin32 hal;
    EXPECT_TRUE(hal.WriteRegistryStringValue(kHalKeyCurrentUser, u"Environment", kRegViewDefault, u"PATH", u"/opt/tools", true));
    EXPECT_TRUE(instlogic::PublishEnvironment(hal, instlogic::kScopeUser));
    before = CaptureSandbox(box);
  }

  // Runs `arguments`; with `killAt` > 0 the run ends itself at that step of its journal.
  RunResult Run(std::vector<std::string> arguments, uint64_t killAt = 0) {
    box.SetVariable("HALCYRA_INSTALLER_KILL_AT_STEP", killAt ? std::to_string(killAt) : std::string());
    return box.Run(arguments);
  }
  RunResult Install(const fs::path& package, uint64_t killAt = 0) { return Run({"silent_mode", "use_full_installer", package.string()}, killAt); }
  // What the user runs to remove the product: the stored command, exactly as stored, while there
  // is an uninstall entry; else the package's installer.
  RunResult Uninstall(uint64_t killAt = 0) {
    std::vector<std::string> command = StoredCommand(box, "UninstallString");
    if (command.empty()) command = {"silent_mode", "uninstall_mode", "use_full_installer", v1.string()};
    return Run(command, killAt);
  }
  // The steps the last run's journal took, from its log.
  uint64_t LastSteps() const {
    // Plain text search: std::regex draws maybe-uninitialized warnings from GCC 12 in the
    // sanitizer build.
    const std::string log = testsupport::ReadFile(box.LogFiles().back());
    const std::string lead = "The run's journal took ";
    const size_t at = log.find(lead);
    if (at == std::string::npos) return 0;
    const size_t digits = at + lead.size();
    const size_t end = log.find_first_not_of("0123456789", digits);
    if (end == digits || end == std::string::npos || log.compare(end, 6, " steps") != 0) return 0;
    return std::stoull(log.substr(digits, end - digits));
  }
  std::string Difference() const { return DescribeDifference(before, CaptureSandbox(box)); }

  InstallerSandbox box;
  const fs::path target = box.TargetFolder("Halcyra Survey");
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  const fs::path v2 = box.Root() / "survey-2.0.hjires";
  SandboxState before;
  bool holdsWhole1 = false;  // the sandbox holds a whole 1.0 (no run needed to make one)
};

// `count` kill points spread over steps 1..steps, the last at the end.
std::vector<uint64_t> KillPoints(uint64_t steps, int count) {
  std::vector<uint64_t> points;
  for (int i = 0; i < count; ++i) points.push_back(1 + (steps - 1) * static_cast<uint64_t>(i) / static_cast<uint64_t>(count - 1));
  return points;
}

// Runs `check` for each kill point, the points shared out over a few sandboxes of their own
// that work side by side (a run spends much of its time waiting for the disk). Each check
// returns an empty text, or what went wrong; the first failure of a sandbox stops it.
void ForEachKillPoint(const std::vector<uint64_t>& points, int folders, int files,
                      const std::function<std::string(KillSandbox&, size_t index, uint64_t step)>& check) {
  constexpr size_t kSandboxes = 4;
  std::vector<std::string> failures(kSandboxes);
  // Made one after another: each points this process's environment at itself for a moment.
  std::vector<std::unique_ptr<KillSandbox>> sandboxes;
  for (size_t w = 0; w < kSandboxes; ++w) sandboxes.push_back(std::make_unique<KillSandbox>(folders, files));
  std::vector<std::thread> workers;
  for (size_t w = 0; w < kSandboxes; ++w) {
    workers.emplace_back([&, w] {
      for (size_t i = w; i < points.size() && failures[w].empty(); i += kSandboxes) failures[w] = check(*sandboxes[w], i, points[i]);
    });
  }
  for (std::thread& t : workers) t.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

std::string Step(uint64_t k) { return "step " + std::to_string(k) + ": "; }

}  // namespace

TEST(JournalKillTest, AnInstallKilledAtAnyStepIsUndoneByTheUninstall) {
  if (!testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  // The steps of an install and its uninstall on a sandbox that has seen one before.
  KillSandbox reference(5, 12);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(reference.Install(reference.v1).exitCode, 0u);
    ASSERT_EQ(reference.Uninstall().exitCode, 0u);
  }
  ASSERT_EQ(reference.Install(reference.v1).exitCode, 0u);
  const uint64_t steps = reference.LastSteps();
  ASSERT_GE(steps, 100u);
  std::atomic<int> killed{0};
  ForEachKillPoint(KillPoints(steps, 100), 5, 12, [&](KillSandbox& s, size_t, uint64_t k) -> std::string {
    const RunResult r = s.Install(s.v1, k);
    if (r.exitCode != kKilled) return Step(k) + "not killed: " + std::to_string(r.exitCode) + r.output;
    ++killed;
    const RunResult u = s.Uninstall();
    if (u.exitCode != 0) return Step(k) + "the uninstall failed: " + u.output + s.box.AllLogs();
    return s.Difference().empty() ? std::string() : Step(k) + "left behind:\n" + s.Difference();
  });
  EXPECT_GE(killed.load(), 100);
}

TEST(JournalKillTest, AnUninstallKilledAtAnyStepIsFinishedByTheNextOne) {
  if (!testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "sqlite3 missing";
  KillSandbox reference(5, 12);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(reference.Install(reference.v1).exitCode, 0u);
    ASSERT_EQ(reference.Uninstall().exitCode, 0u);
  }
  const uint64_t steps = reference.LastSteps();
  ASSERT_GE(steps, 100u);
  std::atomic<int> killed{0};
  ForEachKillPoint(KillPoints(steps, 100), 5, 12, [&](KillSandbox& s, size_t, uint64_t k) -> std::string {
    if (s.Install(s.v1).exitCode != 0) return Step(k) + "the install failed" + s.box.AllLogs();
    const RunResult r = s.Uninstall(k);
    if (r.exitCode != kKilled) return Step(k) + "not killed: " + std::to_string(r.exitCode) + r.output;
    ++killed;
    // Whatever the first run removed, the second finishes and says so.
    const RunResult u = s.Uninstall();
    if (u.exitCode != 0) return Step(k) + "the second uninstall failed: " + u.output + s.box.AllLogs();
    return s.Difference().empty() ? std::string() : Step(k) + "left behind:\n" + s.Difference();
  });
  EXPECT_GE(killed.load(), 100);
}

TEST(JournalKillTest, AKilledUpgradeLeavesOneWholeVersionForTheNextRun) {
  if (!testsupport::HaveTool("sqlite3") || !testsupport::HaveTool("python3")) GTEST_SKIP() << "sqlite3 or python3 missing";
  // What each whole version looks like (its files and what its log records), and the steps of
  // the upgrade.
  KillSandbox reference(3, 8);
  std::map<std::string, std::map<std::string, std::string>> files;
  std::map<std::string, std::set<std::string>> logged;
  for (const std::string version : {"2.0", "1.0"}) {
    ASSERT_EQ(reference.Install(version == "1.0" ? reference.v1 : reference.v2).exitCode, 0u);
    files[version] = FilesBelow(reference.target, true);
    logged[version] = LoggedFiles(reference.box.FindFile("InstalledLog.xml"), reference.target);
    if (version == "2.0") {
      ASSERT_EQ(reference.Uninstall().exitCode, 0u);
    }
  }
  ASSERT_EQ(reference.Install(reference.v2).exitCode, 0u);
  const uint64_t steps = reference.LastSteps();
  ASSERT_GE(steps, 50u);
  std::atomic<int> killed{0};
  ForEachKillPoint(KillPoints(steps, 51), 3, 8, [&](KillSandbox& s, size_t i, uint64_t k) -> std::string {
    if (!s.holdsWhole1 && s.Install(s.v1).exitCode != 0) return Step(k) + "1.0 did not install" + s.box.AllLogs();
    s.holdsWhole1 = false;
    const RunResult r = s.Install(s.v2, k);
    if (r.exitCode != kKilled) return Step(k) + "not killed: " + std::to_string(r.exitCode) + r.output;
    ++killed;
    // Then, in turn: the uninstall, the next run of 1.0, the next run of 2.0.
    if (i % 3 == 0) {
      const RunResult u = s.Uninstall();
      if (u.exitCode != 0) return Step(k) + "the uninstall failed: " + u.output + s.box.AllLogs();
      return s.Difference().empty() ? std::string() : Step(k) + "left behind:\n" + s.Difference();
    }
    const std::string version = i % 3 == 1 ? "1.0" : "2.0";
    const RunResult next = s.Install(version == "1.0" ? s.v1 : s.v2);
    if (next.exitCode != 0) return Step(k) + "the next run of " + version + " failed: " + next.output + s.box.AllLogs();
    if (FilesBelow(s.target, true) != files[version]) return Step(k) + "the files are not those of " + version;
    if (LoggedFiles(s.box.FindFile("InstalledLog.xml"), s.target) != logged[version]) return Step(k) + "the log is not that of " + version;
    if (!LeftSiblings(s.box).empty()) return Step(k) + "siblings left: " + LeftSiblings(s.box).front();
    // The next upgrade starts from a whole 1.0: a whole 2.0 goes back to it.
    if (version == "2.0" && s.Install(s.v1).exitCode != 0) return Step(k) + "1.0 did not install over 2.0" + s.box.AllLogs();
    s.holdsWhole1 = true;
    return std::string();
  });
  EXPECT_GE(killed.load(), 50);
}
