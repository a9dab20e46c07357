#include <gtest/gtest.h>

#include "HalAccessLocal.h"
#include "InstallerController.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

CQvsStringW W(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }

TEST(ControllerQueriesTest, TargetSpaceAnswers) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  InstallerController controller(InstallerOptions(), hal);
  const CQvsStringW folder = W(dir.path().string());
  uint64_t total = 0, free = 0;
  ASSERT_TRUE(hal->GetStoreInformation(folder, &total, &free));
  EXPECT_EQ(controller.CheckTargetSpace(folder, 0), 4);
  EXPECT_EQ(controller.CheckTargetSpace(folder, free + (1ull << 30)), 1);  // not even the size fits
  EXPECT_EQ(controller.CheckTargetSpace(folder, free / 2), 3);             // fits, but not 2.5 times
  EXPECT_EQ(controller.CheckTargetSpace(W((dir / "missing").string()), 0), 0);
  // Nothing selected, nothing installed: nothing needed, and no program to start.
  EXPECT_EQ(controller.GetRequiredSpace(true), 0u);
  EXPECT_TRUE(controller.GetLaunchProgramPath().IsEmpty());
}

}  // namespace
}  // namespace instlogic

// The device launcher hears of the run's end only from a controller installer for platform 2 on
// a device of type 17, and not when a new-version download handed the run to the new installer.
TEST(DeviceLauncherNoticeTest, IsLeftOutOnlyWhenTheNewInstallerTookOver) {
  using namespace instlogic;
  DeviceLauncherFacts handedOver;
  handedOver.controllerInstaller = true;
  handedOver.targetPlatform = 2;
  handedOver.deviceType = 17;
  handedOver.wizardMode = kModeNewVersionDownload;
  handedOver.currentPage = kPageFinish;
  handedOver.installResult = 0;
  handedOver.newInstallerStarted = true;
  const struct {
    const char* name;
    void (*change)(DeviceLauncherFacts&);
    bool notice;
  } cases[] = {
      {"handed over", [](DeviceLauncherFacts&) {}, false},
      {"handed over, nothing changed", [](DeviceLauncherFacts& f) { f.installResult = 2; }, false},
      {"new installer not started", [](DeviceLauncherFacts& f) { f.newInstallerStarted = false; }, true},
      {"download failed", [](DeviceLauncherFacts& f) { f.installResult = 1; }, true},
      {"not on the finish page", [](DeviceLauncherFacts& f) { f.currentPage = kPageProgress; }, true},
      {"an installation", [](DeviceLauncherFacts& f) { f.wizardMode = kModeInstall; }, true},
      {"a computer installer", [](DeviceLauncherFacts& f) { f.controllerInstaller = false; f.wizardMode = kModeInstall; }, false},
      {"another platform", [](DeviceLauncherFacts& f) { f.targetPlatform = 3; f.wizardMode = kModeInstall; }, false},
      {"another device", [](DeviceLauncherFacts& f) { f.deviceType = 16; f.wizardMode = kModeInstall; }, false},
  };
  for (const auto& c : cases) {
    DeviceLauncherFacts facts = handedOver;
    c.change(facts);
    EXPECT_EQ(NeedsDeviceLauncherNotice(facts), c.notice) << c.name;
  }
}
