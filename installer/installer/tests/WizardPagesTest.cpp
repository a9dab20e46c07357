// The wizard pages that only some runs meet, each in the real installer on the private X display
// (set up by WizardWalkTest.cpp of this program) and walked with the keyboard: the storage of a
// controller, the redistributables a feature needs, and a newer version on the update server.
// Each run must end as its silent twin does. Pictures of the pages go to TEST_ARTIFACTS_DIR.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "InstallerSandbox.h"
#include "LocalHttpServer.h"
#include "Platforms.h"
#include "ScriptPackage.h"
#include "Sha1.h"
#include "VersionedPackage.h"
#include "WizardDriver.h"
#include "private_display.h"
#include "testsupport.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

// Every file below `root` by relative path, with its content (the sandbox's own folder in it
// replaced by "<root>", so that two sandboxes compare).
std::map<std::string, std::string> Files(const fs::path& root, const fs::path& sandbox) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string text = testsupport::ReadFile(e.path());
    for (size_t at = text.find(sandbox.string()); at != std::string::npos; at = text.find(sandbox.string(), at))
      text.replace(at, sandbox.string().size(), "<root>");
    out[fs::relative(e.path(), root).string()] = text;
  }
  return out;
}

// The folder that stands in for the controller in the sandbox's temporary folder.
fs::path DeviceFolder(const fs::path& temp) {
  for (const auto& own : fs::directory_iterator(temp)) {
    if (!own.is_directory() || own.path().filename().string().rfind("hal-", 0) != 0) continue;
    for (const auto& e : fs::directory_iterator(own.path()))
      if (e.is_directory() && e.path().filename().string().rfind("device", 0) == 0) return e.path();
  }
  return {};
}

class WizardPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "python3"})
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    box.SetVariable("DISPLAY", testsupport::PrivateDisplay::display);
    LeaveOutAccessibilityBridge(box);
  }
  unsigned long Start(const std::vector<std::string>& arguments) {
    logsBefore = MarkLogs(box);
    process = box.Start(arguments);
    EXPECT_TRUE(process.valid());
    return WaitForWizardWindow(process.pid(), "Installer");
  }
  void Picture(unsigned long window, const std::string& name) {
    const fs::path png = box.Root() / name;
    ASSERT_TRUE(SaveWindowPicture(window, png)) << name;
    EXPECT_GT(CountColours(png), 8) << name;
    testsupport::SaveNamedArtifact(png, name);
  }
  // Walks on with Enter (Yes on every question) until the wizard ends; on the page with the step
  // `pictureStep` a picture named `pictureName` is taken first. The exit code.
  uint32_t WalkToEnd(unsigned long window, int pictureStep, const std::string& pictureName) {
    WalkWizardToEnd(process.pid(), window, "^Halcyra Survey Installer$", [&](int step) {
      EXPECT_TRUE(WaitUntilPageTakesEnter(box, logsBefore)) << box.AllLogs();
      if (step == pictureStep && !pictured) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Picture(window, pictureName);
        pictured = true;
      }
    });
    if (process.Wait(120000) != platform::process::WaitResult::kSignalled) {
      process.Kill();
      ADD_FAILURE() << "the wizard did not end";
      return 0xFFFFFFFFu;
    }
    uint32_t code = 0;
    process.GetExitCode(&code);
    if (code != 0) ADD_FAILURE() << testsupport::ReadFile(box.Root() / "errors.txt");
    return code;
  }
  // The pages the wizard showed, in order, as its log names them.
  std::vector<int> ShownPages() const {
    std::vector<int> pages;
    const std::string logs = box.AllLogs();
    const std::string mark = "The wizard shows page ";
    for (size_t at = logs.find(mark); at != std::string::npos; at = logs.find(mark, at + 1))
      pages.push_back(std::atoi(logs.c_str() + at + mark.size()));
    return pages;
  }

  InstallerSandbox box;
  platform::process::Process process;
  bool pictured = false;
  LogMarks logsBefore;  // the logs before this run
};

TEST_F(WizardPagesTest, AControllerInstallationChoosesTheStorageOnItsPage) {
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {Folder(u"bin", {File(u"survey.exe", "device program")}), File(u"readme.txt", "device readme")})}, {}}};
  // The same installation silently in one sandbox and through the wizard in another.
  InstallerSandbox silentBox;
  std::map<std::string, std::string> expected;
  for (InstallerSandbox* b : {&silentBox, &box}) {
    const fs::path temp = b->Root() / "tmp";
    fs::create_directories(temp);
    b->SetVariable("TMPDIR", temp.string());
    ASSERT_TRUE(WriteVersionedPackage(b->PackagePath(), "1.0", features, {}, {{u"DeviceInstaller_Kr310j", "device setup"}},
                                      PlatformToMask(kPlatformKr310j)));
  }
  ASSERT_EQ(silentBox.Run({"silent_mode", "use_hal_win", "use_full_installer", silentBox.PackagePath().string()}).exitCode, 0u)
      << silentBox.AllLogs();
  expected = Files(DeviceFolder(silentBox.Root() / "tmp"), silentBox.Root());
  ASSERT_EQ(expected.count("Program Files/Halcyra Survey/bin/survey.exe"), 1u);

  const unsigned long window = Start({"use_hal_win", "use_full_installer", box.PackagePath().string()});
  ASSERT_NE(window, 0u) << box.AllLogs();
  // Start, welcome, device storage, features, progress, finish.
  EXPECT_EQ(WalkToEnd(window, 2, "wizard-06-device-storage.png"), 0u) << box.AllLogs();
  EXPECT_TRUE(pictured);
  EXPECT_EQ(ShownPages(), (std::vector<int>{1, 3, 6, 8, 10, 11}));
  const std::map<std::string, std::string> got = Files(DeviceFolder(box.Root() / "tmp"), box.Root());
  // The installed-product log and the hive carry times of their own; the rest is the same.
  const auto same = [](std::map<std::string, std::string> files) {
    for (auto& [name, text] : files)
      if (name.find("InstalledLog.xml") != std::string::npos || name == "registry.db") text.clear();
    return files;
  };
  EXPECT_EQ(same(got), same(expected));
}

TEST_F(WizardPagesTest, AMissingRedistributableIsListedOnItsPageAndInstalledFirst) {
  // A run without administrator rights sends the set-up script to the helper, started here
  // without elevation.
  box.SetVariable("HALCYRA_ELEVATION_COMMAND", "/usr/bin/env");
  ScriptPackageOptions options;
  options.markers = box.Root() / "markers";
  fs::create_directories(options.markers);
  ASSERT_TRUE(WriteScriptPackage(box.PackagePath(), options));
  const unsigned long window = Start({"use_full_installer", box.PackagePath().string()});
  ASSERT_NE(window, 0u) << box.AllLogs();
  // Start, welcome, users, destination, features, redistributables, progress, finish.
  EXPECT_EQ(WalkToEnd(window, 5, "wizard-09-redistributables.png"), 0u) << box.AllLogs();
  EXPECT_TRUE(pictured);
  EXPECT_EQ(ShownPages(), (std::vector<int>{1, 3, 5, 7, 8, 9, 10, 11}));
  EXPECT_TRUE(fs::exists(options.markers / "vcrt-installed"));
  EXPECT_EQ(testsupport::ReadFile(box.TargetFolder("Halcyra Survey") / "core.txt"), "core");
  const std::string trace = testsupport::ReadFile(options.markers / "trace");
  EXPECT_LT(trace.find("\nsetup "), trace.find("tool ")) << trace;
}

TEST_F(WizardPagesTest, TheNewVersionPageLetsTheUserKeepTheCurrentVersion) {
  const fs::path web = box.Root() / "web";
  fs::create_directories(web);
  instlogic_test::LocalHttpServer server{{}, {}, web.string()};
  ASSERT_TRUE(server.IsRunning());
  const std::string bulletin = server.Url("/files/bulletin.xml");
  // 1.0 names the update server; the server offers the whole 2.0 installer.
  ASSERT_TRUE(WriteVersionedPackage(box.PackagePath(), "1.0",
                                    {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1.0\n")})}, {}}},
                                    " <LiveUpdate>" + bulletin + "</LiveUpdate>\n"));
  const std::string installer = "new installer";
  testsupport::WriteFile(web / "setup-2.0", installer);
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(installer.size()), installer.data());
  const std::string digest = CQvsStringA(sha.FinalHex(20).c_str(), 65001u).c_str();
  testsupport::WriteFile(web / "bulletin.xml",
                         "<?xml version=\"1.0\"?>\n<Bulletin>\n <Version Ver=\"1.0\"/>\n <Version Ver=\"2.0\" RevNum=\"2.0.1\">\n"
                         "  <ReleaseNotes>Faster stake-out</ReleaseNotes>\n"
                         "  <FullInstaller prog-platform-mask=\"All\" inst-platform=\"PC\" inst-type=\"Full\" url=\"setup-2.0\" size=\"" +
                             std::to_string(installer.size()) + "\" digest=\"" + digest + "\"/>\n </Version>\n</Bulletin>\n");

  const unsigned long window = Start({"use_full_installer", box.PackagePath().string()});
  ASSERT_NE(window, 0u) << box.AllLogs();
  // Start, new version (keeping the current version is chosen), welcome, users, destination,
  // features, progress, finish.
  EXPECT_EQ(WalkToEnd(window, 1, "wizard-02-new-version.png"), 0u) << box.AllLogs();
  EXPECT_TRUE(pictured);
  EXPECT_EQ(ShownPages(), (std::vector<int>{1, 2, 3, 5, 7, 8, 10, 11}));
  EXPECT_EQ(testsupport::ReadFile(box.TargetFolder("Halcyra Survey") / "readme.txt"), "version 1.0\n");
  EXPECT_NE(testsupport::ReadFile(box.FindFile("InstalledLog.xml")).find("<InstalledProgramVersion>1.0<"), std::string::npos);
}

}  // namespace
