// Custom actions and redistributables of a real package archive, run by the real script engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "InstallerController.h"
#include "PackageScriptSteps.h"
#include "ScriptApi.h"
#include "ScriptPackage.h"
#include "qvs_log.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "process.h"
#include "utf.h"

using instlogic::InstallerController;
using instlogic::PackageScriptSteps;

namespace {

// Each test loads a package of its own into the sandbox and drives the steps directly, without a
// full installation. What ran is judged by the trace file, the log and what is left in the
// temporary folder.
class ScriptStepsTest : public HalSandbox {
 protected:
  void Load(const testpackage::ScriptPackageOptions& extra = {}) {
    options_ = extra;
    // Replaces any folder the caller set, so that the scripts write inside the sandbox where
    // Trace() reads.
    options_.markers = Work() / "markers";
    std::filesystem::create_directories(options_.markers);
    ASSERT_TRUE(testpackage::WriteScriptPackage(Root() / "package.hjires", options_));
    hal_ = std::make_shared<HalAccessWin32>();
    controller_ = std::make_unique<InstallerController>(instlogic::InstallerOptions{}, hal_);
    int code = 0;
    // The package has to be loaded and the run prepared before the steps are created on the
    // controller.
    ASSERT_TRUE(controller_->LoadInstallerData(W(Root() / "package.hjires"), &code)) << code;
    ASSERT_TRUE(controller_->PrepareRun(&code)) << code;
    steps_ = std::make_unique<PackageScriptSteps>(*controller_);
  }
  std::string Trace() const { return testsupport::ReadFile(options_.markers / "trace"); }
  // Folders the runs left in the temporary folder.
  std::filesystem::path TempFolder() const {
    CQvsStringW path;
    EXPECT_TRUE(hal_->GetTempPath(&path));
    return std::filesystem::path(U8(path)).parent_path();  // without the closing "/"
  }
  // What the runs left in the temporary folder (beside the runtime folder "run"), a name a line.
  std::string TempEntries() const {
    std::string names;
    // Leaves out the runtime folder, so an empty result means that the actions removed all they
    // had extracted.
    for (const auto& e : std::filesystem::directory_iterator(TempFolder()))
      if (e.path().filename() != "run") names += e.path().filename().string() + "\n";
    return names;
  }
  static std::string LogText() {
    QvsLogFlush();
    return testsupport::ProcessLogText();
  }

  testpackage::ScriptPackageOptions options_;
  Ref<HalAccess> hal_;
  std::unique_ptr<InstallerController> controller_;
  // Built on *controller_ and therefore declared after it: members are destroyed in reverse order,
  // so the steps go first.
  std::unique_ptr<PackageScriptSteps> steps_;
};

TEST_F(ScriptStepsTest, TriggersRunTheirActionsInPrivateFoldersThatGoAgain) {
  Load();
  EXPECT_TRUE(steps_->RunCustomActions(u"INSTALL-BEGIN"));
  EXPECT_TRUE(steps_->RunCustomActions(u"INSTALL-REGISTRY"));  // no sequence: nothing runs
  EXPECT_TRUE(steps_->RunCustomActions(u"INSTALL-COPYFILES"));
  // The feature-script action runs only when asked for by name.
  EXPECT_TRUE(steps_->RunFeatureScriptAction(u"FeatScript"));
  EXPECT_TRUE(steps_->RunFeatureScriptAction(u"Hello"));  // not a feature script: true, not run
  EXPECT_FALSE(steps_->RunFeatureScriptAction(u"Nope"));
  EXPECT_TRUE(steps_->RunCustomActions(u"INSTALL-EXIT"));
  // Chosen after the installation: only actions offered then (none of these) run.
  const std::set<std::u16string> chosen = {u"Hello", u"Goodbye"};
  EXPECT_TRUE(steps_->GetActions().RunTrigger(u"INSTALL-BEGIN", &chosen));
  // "begin" and "exit" appear once each, which shows that the run with the chosen set added
  // nothing. "ask" is absent because its trigger point was not used.
  EXPECT_EQ(Trace(), "begin\ntool one|two words\nfeature\nexit\n");
  EXPECT_EQ(TempEntries(), "");
  // The extracted action's folder was a fresh private one, and is remembered for the scripts.
  const std::string folder = platform::text::U8(instlogic::GetCustomActionExecFolder().View());
  EXPECT_EQ(std::filesystem::path(folder).parent_path(), TempFolder());
  // rfind with position 0 tests for a prefix: the name starts with the action's name and a dot,
  // and the rest is left open.
  EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("Tool.", 0), 0u) << folder;
  const std::string log = LogText();
  EXPECT_NE(log.find("Executing Tool custom action"), std::string::npos);
  EXPECT_NE(log.find("Custom action Tool executed"), std::string::npos);
  EXPECT_NE(log.find("Custom action Nope not found."), std::string::npos);
}

TEST_F(ScriptStepsTest, AProgramsExitCodeDecidesItsOutcome) {
  testpackage::ScriptPackageOptions options;
  options.failingProgram = true;
  Load(options);
  EXPECT_FALSE(steps_->RunCustomActions(u"INSTALL-COPYFILES"));
  // The program did run, with its parameters intact, so the failure comes from its exit code 3 and
  // not from the launch.
  EXPECT_EQ(Trace(), "tool one|two words\n");
  EXPECT_NE(LogText().find("Custom action Tool failed"), std::string::npos);
  EXPECT_EQ(TempEntries(), "");
}

TEST_F(ScriptStepsTest, ActionsApplyByModeVersionInstallerTypeAndPlatform) {
  Load();
  instlogic::CustomActionRunner& runner = steps_->GetActions();
  // The mask says in which modes an action applies: mode 5 fails with 13 (8+4+1) and passes with
  // 2, the one bit that 13 lacks. Installer types 0 and 2 pass here while 1 does not. Platforms 48
  // equals the mask the package was written with, 1 shares no bit with it, and -1 has every bit
  // set.
  struct Case {
    int mode;
    int executionMask;
    int installerType;
    int platforms;
    bool applies;
  } cases[] = {
      {2, 13, 2, -1, true},   {9, 13, 2, -1, true},  {5, 13, 2, -1, false}, {5, 2, 2, -1, true},
      {7, 1, 2, -1, true},    {6, 4, 2, -1, true},   {2, 4, 2, -1, false},  {2, 15, 1, -1, false},
      {2, 15, 0, -1, true},   {2, 15, 2, 1, false},  {2, 15, 2, 48, true},
  };
  for (const Case& c : cases) {
    // The mode is changed on the loaded controller, so a single package serves all the cases.
    controller_->GetNavigator().SetWizardMode(c.mode);
    CustomAction action;
    action.executionMask = c.executionMask;
    action.installerType = c.installerType;
    action.SetPlatforms(c.platforms);
    EXPECT_EQ(runner.IsActionApplicable(action), c.applies)
        << "mode " << c.mode << " mask " << c.executionMask << " type " << c.installerType << " platforms " << c.platforms;
  }
}

TEST_F(ScriptStepsTest, AMissingRedistributableIsCheckedAndInstalledOnce) {
  Load();
  instlogic::RedistributableInstaller& redists = steps_->GetRedistributables();
  EXPECT_EQ(redists.CollectRequiredRedists(), 1);
  EXPECT_EQ(platform::text::U8(redists.FindRedist(u"VCRT")->GetFullName().View()), "Vendor runtime 2024");
  EXPECT_EQ(steps_->InstallRedistributables(), 0);
  EXPECT_TRUE(redists.IsRedistInstalled(u"VCRT") == false);  // the checks ran before the setup
  const std::string trace = Trace();
  // Only the start is compared, because the rest of the setup line is a folder that differs from
  // run to run.
  EXPECT_EQ(trace.rfind("check 0\nsetup ", 0), 0u) << trace;
  EXPECT_NE(trace.find((TempFolder() / "VCRT").string()), std::string::npos) << trace;
  EXPECT_TRUE(std::filesystem::exists(options_.markers / "vcrt-installed"));
  EXPECT_EQ(TempEntries(), "");
  // Present now: not installed again.
  EXPECT_EQ(steps_->InstallRedistributables(), 0);
  EXPECT_TRUE(redists.IsRedistInstalled(u"VCRT"));
  // The second run adds one check and no setup line. The marker left by the first setup is what
  // makes the check answer 1.
  EXPECT_EQ(Trace(), trace + "check 1\n");
}

TEST_F(ScriptStepsTest, RedistributableOutcomes) {
  // A setup result of "1" asks for a restart and gives 1. A text that is no such code and a
  // payload that cannot be found both give 2.
  struct Case {
    const char* name;
    std::string setupResult;
    bool payload;
    int expected;
  } cases[] = {
      {"restart", "1", true, 1},
      {"failure text", "failed", true, 2},
      {"no payload", "0", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testpackage::ScriptPackageOptions options;
    options.setupResult = c.setupResult;
    options.withRedistPayload = c.payload;
    // The steps were built on the old controller, which Load replaces, so they have to go first.
    steps_.reset();
    // The previous setup left its marker. With it still there the check would report the
    // redistributable as present and this case's setup would never run.
    std::filesystem::remove_all(Work() / "markers");
    Load(options);
    EXPECT_EQ(steps_->InstallRedistributables(), c.expected);
  }
  EXPECT_NE(LogText().find("Failed installing Vendor runtime 2024"), std::string::npos);
}

// A plain file server on a free loopback port for the test's lifetime.
class FileServer {
 public:
  // Port 0 lets the system choose a free port, which the server then announces on its standard
  // output. The -u switch keeps Python from holding that line back in its buffer, which would
  // leave the constructor waiting. Standard error, where the server logs its requests, is
  // discarded, as nobody reads it.
  explicit FileServer(const std::filesystem::path& folder) {
    platform::process::StartOptions options;
    options.std_out = platform::process::StdStream::Pipe();
    options.std_err = platform::process::StdStream::Null();
    const std::vector<std::u16string> argv = {u"python3", u"-u", u"-m", u"http.server", u"0", u"--bind", u"127.0.0.1",
                                              u"--directory", platform::text::U16(folder.string())};
    if (platform::process::StartProcess(argv, options, &m_process) != 0) return;
    // "Serving HTTP on 127.0.0.1 port <n> (...)"
    std::string line;
    // Reads one byte at a time up to the closing bracket. If the server dies first, read no longer
    // returns 1 and the loop ends, leaving the port at 0.
    char c = 0;
    while (line.find(')') == std::string::npos && ::read(m_process.stdout_fd(), &c, 1) == 1) line += c;
    const size_t at = line.find(" port ");
    // " port " has 6 characters, so the number starts right after it, and atoi stops at the
    // following blank: " port 40123 (" gives 40123.
    if (at != std::string::npos) m_port = std::atoi(line.c_str() + at + 6);
  }
  ~FileServer() {
    // The process is not valid when the start failed. Waiting after the kill makes sure the server
    // is gone before the test's folder is cleaned up.
    if (m_process.valid()) {
      m_process.Kill();
      m_process.Wait(platform::process::kInfinite);
    }
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/redist"; }
  // The port stays 0 after a failed start or an unreadable announcement, so it doubles as the sign
  // of success.
  bool IsRunning() const { return m_port != 0; }

 private:
  platform::process::Process m_process;
  int m_port = 0;
};

TEST_F(ScriptStepsTest, WithoutItsArchiveEntryARedistributableIsDownloaded) {
  ASSERT_TRUE(testsupport::HaveTool("python3"));
  std::filesystem::create_directories(Root() / "served");
  FileServer server(Root() / "served");
  ASSERT_TRUE(server.IsRunning());
  testpackage::ScriptPackageOptions options;
  // The server has to run before the package is written, because its port is part of the address
  // in the XML. The payload file is added to the served folder later, by Load.
  options.redistUrl = server.Url();
  options.servedFolder = Root() / "served" / "redist";
  Load(options);
  EXPECT_EQ(steps_->InstallRedistributables(), 0);
  EXPECT_TRUE(std::filesystem::exists(options_.markers / "vcrt-installed"));
  EXPECT_EQ(TempEntries(), "");
  EXPECT_NE(LogText().find("Downloading the redistributable VCRT from " + server.Url() + "/ExtraData_Redist_VCRT_1.0_"),
            std::string::npos);

  // A payload that is not the one the package names is never run.
  for (const auto& e : std::filesystem::directory_iterator(options.servedFolder)) testsupport::WriteFile(e.path(), "forged");
  // Without this the check would find the redistributable present, and the result would be 0 with
  // no download tried.
  std::filesystem::remove(options_.markers / "vcrt-installed");
  EXPECT_EQ(steps_->InstallRedistributables(), 2);
  EXPECT_FALSE(std::filesystem::exists(options_.markers / "vcrt-installed"));
  EXPECT_EQ(TempEntries(), "");
}

TEST(RedistributableOrderTest, DependenciesFirstCyclesByName) {
  const std::map<std::u16string, std::vector<std::u16string>> deps = {
      {u"A", {u"C"}}, {u"B", {}}, {u"C", {u"B"}}, {u"X", {u"Y"}}, {u"Y", {u"X"}}, {u"Z", {u"Outside"}}};
  // at() throws for a name without an entry. "Outside" has none, so the ordering may ask only
  // about the names it was given.
  const auto of = [&](const std::u16string& n) { return deps.at(n); };
  // A needs C and C needs B, which gives B, C, A.
  EXPECT_EQ(instlogic::OrderByDependencies({u"A", u"B", u"C"}, of), (std::vector<std::u16string>{u"B", u"C", u"A"}));
  EXPECT_EQ(instlogic::OrderByDependencies({u"X", u"Y"}, of), (std::vector<std::u16string>{u"X", u"Y"}));
  // A dependency outside the list does not hold Z back. B then comes first by name, although Z was
  // given first.
  EXPECT_EQ(instlogic::OrderByDependencies({u"Z", u"B"}, of), (std::vector<std::u16string>{u"B", u"Z"}));
}

}  // namespace
