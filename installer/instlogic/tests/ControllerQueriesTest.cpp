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
