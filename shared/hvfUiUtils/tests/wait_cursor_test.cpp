// The wait cursor: its nesting count, and its window appearing while the interface thread is
// blocked (the window lives on a thread of its own).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kit_test_support.h"
#include "testsupport.h"
#include "wait_cursor.h"

namespace hvf_ui {
namespace {

using platform::ui::testing::PumpUntil;

bool WaitWindowOnScreen() {
  auto found = testsupport::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^QvsWaitCursor$"});
  return found.exit_code == 0 && !found.output.empty();
}

// Blocks the calling (interface) thread, as a long operation does, until `done` or the time.
bool BlockUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(KitWaitCursor, NestingCountNeverBelowZero) {
  QvsEndWaitCursor();  // without a begin: reported, nothing changes
  EXPECT_EQ(GetWaitCursorCount(), 0);
  QvsBeginWaitCursor(u"Copying");
  QvsBeginWaitCursor(nullptr);
  QvsEndWaitCursor();
  EXPECT_EQ(GetWaitCursorCount(), 1);
  QvsEndWaitCursor();
  EXPECT_EQ(GetWaitCursorCount(), 0);
  QvsEndWaitCursor();
  EXPECT_EQ(GetWaitCursorCount(), 0);
  // Begin then end within the delay: the window is shown when the delay is over and goes at
  // once with the hide queued behind it.
  EXPECT_TRUE(PumpUntil([] { return !IsWaitWindowShown(); }, std::chrono::milliseconds(3000)));
}

TEST(KitWaitCursor, AppearsWhileTheInterfaceThreadIsBlocked) {
  ASSERT_TRUE(testsupport::HaveTool("xdotool"));
  QvsBeginWaitCursor(u"Installing");
  // The interface thread pumps nothing from here on.
  EXPECT_TRUE(BlockUntil([] { return IsWaitWindowShown(); }, std::chrono::seconds(5)));
  // The server maps the window a little after the cursor's thread shows it.
  EXPECT_TRUE(BlockUntil(WaitWindowOnScreen, std::chrono::seconds(5)));
  QvsEndWaitCursor();
  EXPECT_TRUE(BlockUntil([] { return !IsWaitWindowShown(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(BlockUntil([] { return !WaitWindowOnScreen(); }, std::chrono::seconds(5)));
}

TEST(KitWaitCursor, AutomaticModeShowsAfterThreeBusySecondsAndIdleHidesIt) {
  ShowWaitCursor(true);
  // An idle interface never gets the window.
  testing::PumpWithIdle(std::chrono::milliseconds(200));
  EXPECT_FALSE(IsInterfaceBusy());
  // Busy and blocked for more than three seconds: it appears without any begin.
  QvsWaitCursorFilterMessage(false);
  EXPECT_TRUE(BlockUntil([] { return IsWaitWindowShown(); }, std::chrono::seconds(8)));
  EXPECT_EQ(GetWaitCursorCount(), 0);
  // Back to idle (the loop sends idle events): the busy flag clears and the window goes.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (IsWaitWindowShown() && std::chrono::steady_clock::now() < until) testing::PumpWithIdle(std::chrono::milliseconds(50));
  EXPECT_FALSE(IsInterfaceBusy());
  EXPECT_FALSE(IsWaitWindowShown());
  ShowWaitCursor(false);
}

}  // namespace
}  // namespace hvf_ui
