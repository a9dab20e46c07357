// Silent runs of the real installer walk the wizard's page sequence through the page logics: the
// feature page's trigger points run, and the package's licence is accepted and recorded.
#include <gtest/gtest.h>

#include <filesystem>

#include "InstallerSandbox.h"
#include "ScriptPackage.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

std::string XPath(const fs::path& file, const std::string& expression) {
  std::string out = testsupport::RunTool({"xmllint", "--xpath", expression, file.string()}).output;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(PagesRunTest, ASilentInstallWalksTheFeaturePageAndRecordsTheLicence) {
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  installertest::InstallerSandbox box;
  testpackage::ScriptPackageOptions options;
  options.markers = box.Root() / "markers";
  fs::create_directories(options.markers);
  options.tracedTriggers = {{"FEATSEL-ENTER", "features shown"}, {"FEATSEL-EXIT", "features left"}, {"POST-ENTER", "finish shown"}};
  options.eulaText = "Terms of use";
  ASSERT_TRUE(testpackage::WriteScriptPackage(box.PackagePath(), options));
  const installertest::RunResult run = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
  ASSERT_EQ(run.exitCode, 0u) << run.output << box.AllLogs();
  // The feature page comes and goes before the installation begins; the finish page after it.
  const std::string trace = testsupport::ReadFile(options.markers / "trace");
  EXPECT_EQ(trace.rfind("features shown\nfeatures left\nbegin\n", 0), 0u) << trace;
  EXPECT_NE(trace.find("exit\nfinish shown\n"), std::string::npos) << trace;
  EXPECT_NE(box.AllLogs().find("The licence ExtraData/EULA/Terms is accepted by the unattended run"), std::string::npos);
  const fs::path installedLog = box.FindFile("InstalledLog.xml");
  ASSERT_FALSE(installedLog.empty());
  EXPECT_EQ(XPath(installedLog, "string(//Eula)"), "ExtraData/EULA/Terms");
  EXPECT_EQ(XPath(installedLog, "string(//Eula/@Digest)"), "E1");
}

}  // namespace
