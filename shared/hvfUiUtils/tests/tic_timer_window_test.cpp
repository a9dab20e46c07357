// The utility library's timer thread posting to real windows through the window layer's targets.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <atomic>
#include <chrono>

#include "messages.h"
#include "tic_timer.h"
#include "ui_test_support.h"
#include "window_target.h"
#include "wx_window.h"

namespace {

using namespace std::chrono_literals;
using platform::ui::Message;

TEST(TicTimerOnWindows, PostsToALiveWindowAndDropsAWindowThatWent) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "tic timer");
  const platform::ui::WindowHandle window = platform::ui::HandleOf(frame);
  int ticks = 0;
  uintptr_t lastParameter = 0;
  platform::ui::SetMessageHandler(window, [&](Message& msg) {
    if (msg.id != kTicTimerMessage) return false;
    ++ticks;
    lastParameter = msg.wParam;
    return true;
  });

  const int before = TicTimerRegistrationCount();
  const auto target = platform::ui::MakeWindowTarget(window);
  ASSERT_TRUE(AddTicTimerCallback(target, 4, 100));
  EXPECT_TRUE(platform::ui::testing::PumpUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(lastParameter, 4u);

  // The window goes while its registration is still held: the timer never reaches it again and
  // drops the registration on its next pass.
  delete frame;
  EXPECT_FALSE(target->IsWindow());
  const int ticksAtDestroy = ticks;
  EXPECT_TRUE(platform::ui::testing::PumpUntil([&] { return TicTimerRegistrationCount() == before; }));
  platform::ui::testing::PumpFor(300ms);
  EXPECT_EQ(ticks, ticksAtDestroy);
  EXPECT_FALSE(AddTicTimerCallback(target, 4, 100));  // a gone window cannot be registered
}

}  // namespace
