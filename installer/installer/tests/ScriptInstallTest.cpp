// A silent installation, as a separate process of the real installer, of a package whose run
// carries out custom actions at several trigger points, a feature script and a redistributable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "InstallerSandbox.h"
#include "ScriptPackage.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

class ScriptInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A run without administrator rights sends the set-up script to the helper, started here
    // without elevation.
    const char* old = std::getenv("HALCYRA_ELEVATION_COMMAND");
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("HALCYRA_ELEVATION_COMMAND", "/usr/bin/env", 1);
    options_.markers = box_.Root() / "markers";
    fs::create_directories(options_.markers);
  }
  void TearDown() override {
    if (saved_) ::setenv("HALCYRA_ELEVATION_COMMAND", saved_->c_str(), 1);
    else ::unsetenv("HALCYRA_ELEVATION_COMMAND");
  }
  std::string Trace() const { return testsupport::ReadFile(options_.markers / "trace"); }
  std::string Logs() const {
    std::string text;
    for (const fs::path& log : box_.LogFiles()) text += testsupport::ReadFile(log);
    return text;
  }

  installertest::InstallerSandbox box_;
  testpackage::ScriptPackageOptions options_;
  std::optional<std::string> saved_;
};

TEST_F(ScriptInstallTest, ActionsFeatureScriptAndRedistributableRunInTheirPlaces) {
  ASSERT_TRUE(testpackage::WriteScriptPackage(box_.PackagePath(), options_));
  const installertest::RunResult run = box_.Run({"silent_mode", "use_full_installer", box_.PackagePath().string()});
  ASSERT_EQ(run.exitCode, 0u) << run.output << Logs();
  const fs::path target = box_.TargetFolder("Halcyra Survey");
  EXPECT_EQ(testsupport::ReadFile(target / "core.txt"), "core");
  EXPECT_TRUE(fs::exists(options_.markers / "vcrt-installed"));
  const std::string trace = Trace();
  // In firing order: the begin action, the check and set-up of the missing redistributable, the
  // program after the files are copied, the feature script, the exit action.
  const size_t setup = trace.find("\nsetup ");
  ASSERT_NE(setup, std::string::npos) << trace;
  EXPECT_EQ(trace.substr(0, setup + 1), "begin\ncheck 0\n");
  // The message box of a silent run is answered with its default button (Yes) and logged.
  EXPECT_EQ(trace.substr(trace.find('\n', setup + 1) + 1), "ask 6\ntool one|two words\nfeature\nexit\n");
  const std::string logs = Logs();
  EXPECT_NE(logs.find("Custom action Tool executed"), std::string::npos);
  EXPECT_NE(logs.find("Custom action FeatScript executed"), std::string::npos);
  EXPECT_NE(logs.find("Message box answered with 6: Continue?"), std::string::npos);
  EXPECT_EQ(logs.find("failed"), std::string::npos) << logs;
  // The installed-product log keeps the feature's scripts: its uninstallation runs the other one.
  fs::remove(options_.markers / "trace");
  const installertest::RunResult uninstall =
      box_.Run({"silent_mode", "uninstall_mode", "use_full_installer", box_.PackagePath().string()});
  ASSERT_EQ(uninstall.exitCode, 0u) << uninstall.output;
  EXPECT_FALSE(fs::exists(target / "core.txt"));
  EXPECT_EQ(Trace(), "begin\nfarewell\nexit\n");
  // Nothing of the actions or the redistributable stays behind in the temporary folders.
  for (const auto& e : fs::recursive_directory_iterator(box_.Root())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.rfind("Tool.", 0) != 0 && name != "VCRT" && name.rfind("helper.", 0) != 0) << e.path();
  }
}

TEST_F(ScriptInstallTest, AFailedRedistributableStopsTheInstallationBeforeAnyFile) {
  options_.setupResult = "broken";
  ASSERT_TRUE(testpackage::WriteScriptPackage(box_.PackagePath(), options_));
  const installertest::RunResult run = box_.Run({"silent_mode", "use_full_installer", box_.PackagePath().string()});
  EXPECT_NE(run.exitCode, 0u);
  EXPECT_FALSE(fs::exists(box_.TargetFolder("Halcyra Survey") / "core.txt"));
  const std::string trace = Trace();
  EXPECT_EQ(trace.find("tool"), std::string::npos) << trace;
  EXPECT_NE(trace.find("exit"), std::string::npos) << trace;  // the exit action runs all the same
  EXPECT_NE(Logs().find("Failed installing Vendor runtime 2024"), std::string::npos);
}

}  // namespace
