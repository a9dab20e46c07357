// The messages and the question of the installer's start-up on a display: each is a message box
// that the user answers, and the answer decides how the run ends. The real program on the test
// program's private X display, answered with xdotool; pictures of the boxes go to
// TEST_ARTIFACTS_DIR.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "InstallerApp.h"
#include "InstallerSandbox.h"
#include "VersionedPackage.h"
#include "WizardDriver.h"
#include "named_sync.h"
#include "private_display.h"
#include "testsupport.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

struct BoxCase {
  const char* name;
  std::vector<std::string> arguments;  // after "use_full_installer <package>"
  const char* caption;                 // the box's title (a regular expression)
  std::vector<std::string> keys;       // the answer
  uint32_t exitCode;
  const char* picture;
};

TEST(StartupBoxesTest, EachStartupMessageIsABoxWhoseAnswerEndsTheRun) {
  if (!testsupport::HaveTool("xdotool")) GTEST_SKIP() << "xdotool missing";
  const BoxCase cases[] = {
      // The later archive path is the one read.
      {"the archive cannot be read", {"use_full_installer", "/no/such/package.hjires"}, "^Halcyra Installer$", {"Return"},
       static_cast<uint32_t>(installer::kExitLoadError | 100), "startup-load-error.png"},
      {"another installer runs", {}, "^Halcyra Survey Installer$", {"Return"}, static_cast<uint32_t>(installer::kExitAnotherInstance),
       "startup-another-instance.png"},
      // The program of the event still runs after ten seconds; No stops waiting.
      {"wait_for_shutdown refused", {"wait_for_shutdown", "HalcyraOfficeRunning", "dont_check_unique_instance"},
       "^Halcyra Survey Installer$", {"Tab", "Return"}, static_cast<uint32_t>(installer::kExitShutdownRefused),
       "startup-wait-question.png"},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerSandbox box;
    ASSERT_TRUE(WriteVersionedPackage(box.PackagePath(), "1.0", {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "x")})}, ""}}));
    box.SetVariable("DISPLAY", testsupport::PrivateDisplay::display);
    // Another installer's mutex and the running program's event, in the sandbox's runtime folder.
    platform::process::NamedMutex held;
    platform::process::NamedEvent running;
    {
      SandboxEnvironment environment(box);
      ASSERT_EQ(platform::process::CreateMutex(u"QuorvaneSuperInstaller", true, &held), platform::kErrorSuccess);
      ASSERT_EQ(platform::process::CreateEvent(u"HalcyraOfficeRunning", true, false, &running), platform::kErrorSuccess);
    }
    std::vector<std::string> args = {"use_full_installer", box.PackagePath().string()};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    platform::process::Process installer = box.Start(args);
    ASSERT_TRUE(installer.valid());
    const unsigned long window = WaitForWizardWindow(installer.pid(), c.caption);
    ASSERT_NE(window, 0u) << testsupport::ReadFile(box.Root() / "errors.txt");
    // The run waits for the answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(installer.Wait(0), platform::process::WaitResult::kTimeout);
    const fs::path png = box.Root() / c.picture;
    if (SaveWindowPicture(window, png)) testsupport::SaveNamedArtifact(png, c.picture);
    TypeKeys(window, c.keys);
    ASSERT_EQ(installer.Wait(60000), platform::process::WaitResult::kSignalled);
    uint32_t code = 0;
    installer.GetExitCode(&code);
    EXPECT_EQ(code, c.exitCode) << testsupport::ReadFile(box.Root() / "errors.txt");
    EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
  }
}

}  // namespace
