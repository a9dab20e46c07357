// The installer's wizard in the real program on a private X display with a window manager, driven
// with the keyboard alone: an installation through every page leaves exactly what a silent run
// leaves, and Cancel with the exit question answered leaves the system as it was. Pictures of the
// pages go to TEST_ARTIFACTS_DIR.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "InstalledState.h"
#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "ResourceArchive.h"
#include "SandboxState.h"
#include "WizardDriver.h"
#include "private_display.h"
#include "testsupport.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

const bool kDisplayRegistered = (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay(true)), true);

constexpr char kLicence[] =
    "HALCYRA SURVEY LICENCE AGREEMENT\n\n1. You may install the program on the computers of your office.";

// Program data that compresses like real data, large enough that the progress page stays a while.
std::string LargeData(size_t size) {
  std::mt19937 random(7);
  static const char* words[] = {"station ", "offset ", "chainage ", "level ", "bearing ", "0.125 ", "17.5 ", "\n"};
  std::string s;
  while (s.size() < size) s += words[random() % 8];
  s.resize(size);
  return s;
}

Entry Lzma(const std::u16string& name, const std::vector<Node>& nodes) {
  uint64_t size = 0;
  const std::vector<uint8_t> payload = BuildPayload(nodes, &size);
  return {name, instlogic::kEntryLzma, EncodeLzmaAlone(payload, true), size};
}

// "Halcyra Survey" with a required feature Core (files and a registry value), an optional
// feature Tools and a licence.
bool WriteWizardPackage(const fs::path& file) {
  std::string xml = PackageXml("Halcyra Survey", {"Core", "Tools"});
  xml.insert(xml.rfind(" </features>"),
             "  <Feature Name=\"ExtraData\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n"
             "   <Feature Name=\"EULA\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n"
             "    <Feature Name=\"Terms\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"E1\" Version=\"1.0\"/>\n"
             "   </Feature>\n  </Feature>\n");
  const std::vector<uint8_t> data(xml.begin(), xml.end());
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  if (!WriteInstallerConfiguration(configuration, &info)) return false;
  const char* registry =
      "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"Quorvane\" "
      "Flag=\"Automatic\">"
      "<Key Name=\"Survey\" Flag=\"Automatic\"><Value Name=\"InstallPath\" Format=\"String\" "
      "Data=\"&lt;TARGETDIR&gt;\"/>"
      "</Key></Key></Key></HKEY_LOCAL_MACHINE></Registry>";
  return WriteArchive(
      file,
      {{u"Data", instlogic::kEntryZlib, EncodeZlib(data), data.size()},
       {u"InstallerInfo", instlogic::kEntryStored, info, info.size()},
       Lzma(u"Feature/Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "Halcyra Survey\n"),
                                                      Folder(u"bin", {File(u"survey.dat", LargeData(32 << 20))})}),
                              Record(u"__REGISTRY__", registry)}),
       Lzma(u"Feature/Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "convert tool")})})}),
       Lzma(u"ExtraData/EULA/Terms", {Folder(u"EULA", {File(u"licence.txt", kLicence)})})});
}

// A picture of the window, kept as the named artifact; it must show a drawn page, not an empty
// or one-coloured window.
void Picture(unsigned long window, const InstallerSandbox& box, const std::string& name) {
  const fs::path png = box.Root() / name;
  ASSERT_TRUE(SaveWindowPicture(window, png)) << name;
  EXPECT_GT(CountColours(png), 8) << name;
  testsupport::SaveNamedArtifact(png, name);
}

class WizardWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "sqlite3", "python3"})
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    ASSERT_TRUE(WriteWizardPackage(box.PackagePath()));
    box.SetVariable("DISPLAY", testsupport::PrivateDisplay::display);
    LeaveOutAccessibilityBridge(box);
  }
  // Starts the wizard on the package and waits for its window.
  unsigned long StartWizard(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"use_full_installer", box.PackagePath().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    logsBefore = MarkLogs(box);
    process = box.Start(args);
    EXPECT_TRUE(process.valid());
    return WaitForWizardWindow(process.pid(), "Installer");
  }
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
  // Presses Enter once on the page with the step `step` (on the start page once its checks
  // ended) and waits for the next page; the new title.
  std::string Next(unsigned long window, int step) {
    EXPECT_TRUE(WaitUntilPageTakesEnter(box, logsBefore)) << box.AllLogs();
    return PressNext(window, step, 120000);
  }

  // Enter on every page, and Enter (Yes) on every question, until the wizard ends.
  uint32_t WalkToEnd(unsigned long window) {
    WalkWizardToEnd(process.pid(), window, "^Halcyra Survey Installer$", [&](int) {
      EXPECT_TRUE(WaitUntilPageTakesEnter(box, logsBefore)) << box.AllLogs();
    });
    return WaitForEnd();
  }

  InstallerSandbox box;
  platform::process::Process process;
  LogMarks logsBefore;  // the logs before this run
};

TEST_F(WizardWalkTest, AnInstallationWithTheKeyboardLeavesWhatASilentRunLeaves) {
  // What a silent run leaves, then removed again.
  const SandboxState empty = CaptureSandbox(box);
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()}).exitCode, 0u) << box.AllLogs();
  const SandboxState silent = CaptureSandbox(box);
  ASSERT_EQ(box.Run({"silent_mode", "uninstall_mode", "use_full_installer", box.PackagePath().string()}).exitCode, 0u);
  ASSERT_EQ(DescribeDifference(empty, CaptureSandbox(box)), "");

  const unsigned long window = StartWizard();
  ASSERT_NE(window, 0u) << testsupport::ReadFile(box.Root() / "errors.txt");
  EXPECT_NE(WaitForTitle(window, "Halcyra Survey Installer"), "");
  // The start page's checks end with the installer data validated.
  ASSERT_TRUE(WaitUntilPageTakesEnter(box, logsBefore));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Picture(window, box, "wizard-01-start.png");

  std::string title = Next(window, 0);
  ASSERT_EQ(WizardStep(title), 1) << title;  // welcome
  Picture(window, box, "wizard-03-welcome.png");
  title = Next(window, 1);
  ASSERT_EQ(WizardStep(title), 2) << title;  // licence: Next waits for the accept box
  Picture(window, box, "wizard-04-licence.png");
  TypeKeys(window, {"Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(WizardStep(WindowTitle(window)), 2) << "Next before the licence was accepted";
  TypeKeys(window, {"space"});  // the accept box has the focus
  title = Next(window, 2);
  ASSERT_EQ(WizardStep(title), 3) << title;  // users: the installation for everybody, as an administrator
  title = Next(window, 3);
  ASSERT_EQ(WizardStep(title), 4) << title;  // destination
  Picture(window, box, "wizard-07-destination.png");
  title = Next(window, 4);
  ASSERT_EQ(WizardStep(title), 5) << title;  // features
  Picture(window, box, "wizard-08-features.png");
  TypeKeys(window, {"Return"});
  title = WaitForStep(window, 6, 20000);
  ASSERT_EQ(WizardStep(title), 6) << title;  // progress
  Picture(window, box, "wizard-10-progress.png");
  title = WaitForStep(window, 7, 120000);
  ASSERT_EQ(WizardStep(title), 7) << title;  // finish
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Picture(window, box, "wizard-11-finish.png");
  TypeKeys(window, {"Return"});
  EXPECT_EQ(WaitForEnd(), 0u) << box.AllLogs();

  EXPECT_EQ(DescribeDifference(silent, CaptureSandbox(box)), "");
  EXPECT_NE(box.AllLogs().find("Installation done correctly."), std::string::npos);
}

TEST_F(WizardWalkTest, CancelWithTheExitQuestionAnsweredLeavesTheSystemAsItWas) {
  const SandboxState before = CaptureSandbox(box);
  const unsigned long window = StartWizard();
  ASSERT_NE(window, 0u) << testsupport::ReadFile(box.Root() / "errors.txt");
  std::string title = Next(window, 0);
  ASSERT_EQ(WizardStep(title), 1) << title;
  // Escape asks; No keeps the wizard on its page.
  TypeKeys(window, {"Escape"});
  const unsigned long question = WaitForWizardWindow(process.pid(), "^Halcyra Survey Installer$", 20000);
  ASSERT_NE(question, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Picture(0, box, "wizard-exit-question.png");
  TypeKeys(question, {"Tab", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(WizardStep(WindowTitle(window)), 1);
  // On the destination page Escape and Yes end the run; nothing was installed.
  title = Next(window, 1);
  TypeKeys(window, {"space"});
  title = Next(window, 2);
  title = Next(window, 3);
  ASSERT_EQ(WizardStep(title), 4) << title;
  TypeKeys(window, {"Escape"});
  const unsigned long again = WaitForWizardWindow(process.pid(), "^Halcyra Survey Installer$", 20000);
  ASSERT_NE(again, 0u);
  TypeKeys(again, {"Return"});
  EXPECT_EQ(WaitForEnd(), 1u);
  EXPECT_EQ(DescribeDifference(before, CaptureSandbox(box)), "");
}

TEST_F(WizardWalkTest, TheStoredModifyAndUninstallCommandsRunThroughTheWizard) {
  const SandboxState empty = CaptureSandbox(box);
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()}).exitCode, 0u) << box.AllLogs();
  const SandboxState installed = CaptureSandbox(box);

  // The uninstall entry's ModifyPath starts the kept copy: the maintenance page offers Change,
  // and a change without changes leaves what the same command leaves in a silent run.
  const std::vector<std::string> modify = StoredCommand(box, "ModifyPath");
  ASSERT_FALSE(modify.empty());
  std::vector<std::string> silentModify = modify;
  silentModify.push_back("silent_mode");
  ASSERT_EQ(box.Run(silentModify).exitCode, 0u) << box.AllLogs();
  const SandboxState modified = CaptureSandbox(box);
  logsBefore = MarkLogs(box);
  process = box.Start(modify);
  unsigned long window = WaitForWizardWindow(process.pid(), "Installer");
  ASSERT_NE(window, 0u);
  std::string title = Next(window, 0);
  ASSERT_EQ(WizardStep(title), 1) << title;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Picture(window, box, "wizard-maintenance.png");
  EXPECT_EQ(WalkToEnd(window), 0u) << box.AllLogs();
  EXPECT_EQ(DescribeDifference(modified, CaptureSandbox(box)), "");
  EXPECT_EQ(DescribeDifference(installed, modified).find("readme"), std::string::npos);

  // The UninstallString: Next on the preselected uninstallation, Yes to the question, and the
  // product is gone as after a silent removal.
  const std::vector<std::string> uninstall = StoredCommand(box, "UninstallString");
  ASSERT_FALSE(uninstall.empty());
  logsBefore = MarkLogs(box);
  process = box.Start(uninstall);
  window = WaitForWizardWindow(process.pid(), "Installer");
  ASSERT_NE(window, 0u);
  EXPECT_EQ(WalkToEnd(window), 0u) << box.AllLogs();
  EXPECT_EQ(DescribeDifference(empty, CaptureSandbox(box)), "");
}

TEST_F(WizardWalkTest, AnUninstallationWithoutItsWelcomePageShowsOnlyItsProgress) {
  const SandboxState empty = CaptureSandbox(box);
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()}).exitCode, 0u) << box.AllLogs();
  // Nothing to answer: the progress page removes the product and the wizard ends by itself
  // (its window may be gone before anyone looks for it).
  process = box.Start({"use_full_installer", box.PackagePath().string(), "uninstall_mode", "no_welcome"});
  ASSERT_TRUE(process.valid());
  EXPECT_EQ(WaitForEnd(), 0u) << box.AllLogs() << testsupport::ReadFile(box.Root() / "errors.txt");
  const std::string log = testsupport::ReadFile(box.LogFiles().back());
  EXPECT_NE(log.find("The wizard shows page 10"), std::string::npos) << log;
  EXPECT_EQ(log.find("The wizard shows page 3"), std::string::npos) << log;
  EXPECT_EQ(log.find("The wizard shows page 11"), std::string::npos) << log;
  EXPECT_EQ(DescribeDifference(empty, CaptureSandbox(box)), "");
}

}  // namespace
