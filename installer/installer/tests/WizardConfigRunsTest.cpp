// The configuration-file runs and the resumed elevated run on a display, in the real program on
// the test program's private X display: make_config walked with the keyboard writes the choices
// and installs nothing; use_config runs the wizard by itself and installs where the file says,
// telling its console; reboot_as_admin shows the wizard on the page its first run stopped on, with
// the saved choices.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "InstallerSandbox.h"
#include "VersionedPackage.h"
#include "WizardDriver.h"
#include "private_display.h"
#include "testsupport.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

// Core (with data large enough that the progress page shows for a while) and Tools.
void WritePackage(const fs::path& file) {
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "Halcyra Survey\n"), Folder(u"bin", {File(u"survey.dat", std::string(4 << 20, 's'))})})}, ""},
      {"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert.txt", "convert")})})}, ""}};
  ASSERT_TRUE(WriteVersionedPackage(file, "1.0", features));
}

fs::path ProductData(const InstallerSandbox& box) {
  return box.SystemRoot() / "common-appdata" / "Quorvane" / "_QuorvaneSuperInstaller" / kSurveyUuid;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The number of files below the folder (0 when it does not exist).
int FilesBelow(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator(); it.increment(error))
    count += it->is_regular_file();
  return count;
}

class WizardConfigRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "xmllint"})
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    WritePackage(box.PackagePath());
    box.SetVariable("DISPLAY", testsupport::PrivateDisplay::display);
  }

  // Starts the installer on the package and waits for the wizard's window (0 when none came).
  unsigned long StartWizard(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"use_full_installer", box.PackagePath().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    process = box.Start(args);
    EXPECT_TRUE(process.valid());
    return WaitForWizardWindow(process.pid(), "Installer");
  }

  // The exit code, or a failure when the wizard does not end within two minutes.
  uint32_t WaitForEnd() {
    if (process.Wait(120000) != platform::process::WaitResult::kSignalled) {
      process.Kill();
      ADD_FAILURE() << "the wizard did not end";
      return 0xFFFFFFFFu;
    }
    uint32_t code = 0;
    process.GetExitCode(&code);
    return code;
  }

  // Presses Enter on every page until the wizard ends; its exit code.
  uint32_t WalkToEnd(unsigned long window) {
    for (int i = 0; i < 200; ++i) {
      if (process.Wait(0) == platform::process::WaitResult::kSignalled) break;
      TypeKeys(window, {"Return"});
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    return WaitForEnd();
  }

  std::string Console() const { return testsupport::ReadFile(box.Root() / "output.txt"); }

  InstallerSandbox box;
  platform::process::Process process;
};

TEST_F(WizardConfigRunsTest, AConfigurationMadeOnTheWizardInstallsThroughTheWizardWhereTheFileSays) {
  const fs::path settings = box.Root() / "survey settings.xml";
  unsigned long window = StartWizard({"make_config", settings.string()});
  ASSERT_NE(window, 0u) << testsupport::ReadFile(box.Root() / "errors.txt");
  ASSERT_EQ(WalkToEnd(window), 0u) << box.AllLogs();
  std::string text = testsupport::ReadFile(settings);
  EXPECT_EQ(testsupport::RunTool({"xmllint", "--noout", settings.string()}).exit_code, 0) << text;
  testsupport::SaveArtifact(settings, "make_config-wizard-settings.xml");
  ASSERT_TRUE(Has(text, "<Feature>Feature/Tools</Feature>")) << text;
  EXPECT_EQ(FilesBelow(box.TargetFolder("Halcyra Survey")), 0);

  // The administrator moves the installation elsewhere and leaves Tools out; the run shows the
  // wizard, needs no key and tells its console how it ended.
  const std::string folder = box.TargetFolder("Halcyra Survey").string();
  const fs::path chosen = box.Root() / "Chosen Place";
  ASSERT_TRUE(Has(text, folder)) << text;
  text.replace(text.find(folder), folder.size(), chosen.string());
  text.erase(text.find("<Feature>Feature/Tools</Feature>"), 32);
  testsupport::WriteFile(settings, text);
  window = StartWizard({"use_config", settings.string()});
  ASSERT_NE(window, 0u) << testsupport::ReadFile(box.Root() / "errors.txt");
  EXPECT_EQ(WaitForEnd(), 0u) << Console() << box.AllLogs();
  EXPECT_TRUE(Has(Console(), "] Begin of installation")) << Console();
  EXPECT_TRUE(Has(Console(), "] Installation done correctly.")) << Console();
  EXPECT_FALSE(Has(box.AllLogs(), "No display can be opened"));
  EXPECT_EQ(testsupport::ReadFile(chosen / "readme.txt"), "Halcyra Survey\n");
  EXPECT_FALSE(fs::exists(chosen / "tools"));
  EXPECT_EQ(FilesBelow(box.TargetFolder("Halcyra Survey")), 0);
}

TEST_F(WizardConfigRunsTest, AnElevatedRelaunchShowsTheWizardOnItsSavedPageWithTheSavedChoices) {
  const fs::path resumed = box.Root() / "Resumed";
  fs::create_directories(ProductData(box));
  testsupport::WriteFile(ProductData(box) / "PreviousSettings.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AdministrativeData>\n <Language>1033</Language>\n"
                         " <Destination TargetPlatform=\"Unknown\" TargetDir=\"" + resumed.string() +
                             "\" WipeOldInst=\"No\" IsForAnyone=\"Yes\"/>\n <Misc UseOnlineFeature=\"No\"/>\n"
                             " <FeaturesToInstall>\n  <Feature>Feature/Core</Feature>\n </FeaturesToInstall>\n"
                             " <RebootInfo Revision=\"40\" WizardMode=\"2\" StartingPage=\"10\"/>\n</AdministrativeData>\n");
  const unsigned long window = StartWizard({"reboot_as_admin", "Win64"});
  ASSERT_NE(window, 0u) << testsupport::ReadFile(box.Root() / "errors.txt");
  // The progress page goes on to the finish page, which waits for Enter.
  EXPECT_EQ(WalkToEnd(window), 0u) << box.AllLogs();
  EXPECT_TRUE(Has(box.AllLogs(), "The run resumes in wizard mode 2 on page 10")) << box.AllLogs();
  EXPECT_EQ(testsupport::ReadFile(resumed / "readme.txt"), "Halcyra Survey\n");
  EXPECT_FALSE(fs::exists(resumed / "tools"));
}

}  // namespace
