// The installer's window steps on a private display, with a small program that shows a window.
#include "ProcessWindows.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "private_display.h"
#include "utf.h"
#include "window_activation.h"

namespace instlogic {
namespace {

// The comma expression turns the registration into a value for a global, so it happens before the
// tests run. GoogleTest takes ownership of the environment and deletes it.
const bool kDisplayRegistered = (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay), true);

namespace proc = platform::process;

proc::Process StartWindow(std::vector<std::u16string> arguments = {}) {
  // The program's own path goes first; what the caller passed follows as its arguments.
  arguments.insert(arguments.begin(), platform::text::U16(HAL_ACTIVATION_TEST_WINDOW));
  proc::Process process;
  EXPECT_EQ(proc::StartProcess(arguments, proc::StartOptions(), &process), platform::kErrorSuccess);
  return process;
}

// Position of a child of the root in the stacking order (0 at the bottom), -1 when absent.
int StackPosition(uint32_t window) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  int position = -1;
  // The list lies inside the reply, so the reply may be freed only after the loop.
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
    if (children[i] == window) position = i;
  std::free(tree);
  xcb_disconnect(c);
  return position;
}

// Returns the frame, as that is what StackPosition can find among the children of the root window.
uint32_t OnlyWindow(const proc::Process& process) {
  const auto windows = platform::activation::FindProcessWindows(process.pid());
  EXPECT_EQ(windows.size(), 1u);
  return windows.empty() ? 0 : windows.front().frame;
}

TEST(ProcessWindows, AStartedProgramsWindowComesToTheFrontOnceItShows) {
  proc::Process first = StartWindow({u"400"});  // maps its window after 400 ms
  proc::Process second = StartWindow();
  // The second window must be up before the first one shows. Otherwise it could appear later and
  // cover the first by itself.
  ASSERT_EQ(platform::activation::WaitForInputIdle(second, proc::kInfinite), platform::activation::InputIdle::kReady);
  EXPECT_TRUE(WaitForIdleAndBringToFront(first, 20000, 3000));
  EXPECT_GT(StackPosition(OnlyWindow(first)), StackPosition(OnlyWindow(second)));

  // Brought back on request after another window covered it.
  const uint32_t secondWindow = OnlyWindow(second);
  EXPECT_TRUE(BringProcessWindowsToFront(second.pid()));
  EXPECT_GT(StackPosition(secondWindow), StackPosition(OnlyWindow(first)));
  first.Kill();
  second.Kill();
}

TEST(ProcessWindows, TheWaitEndsOnCancelAndWhenTheProgramEnds) {
  proc::Process windowless = StartWindow({u"--no-window"});
  int asked = 0;
  // The second question is answered with yes. The wait must then return false and not ask again,
  // so the count stays at exactly 2.
  EXPECT_FALSE(WaitForIdleAndBringToFront(windowless, 60000, 50, [&] { return ++asked == 2; }));
  EXPECT_EQ(asked, 2);
  windowless.Kill();
  const auto start = std::chrono::steady_clock::now();
  // An ended program counts as success. Finishing within 30 s of the 60 s allowed shows that the
  // program's end stopped the wait, not the time limit.
  EXPECT_TRUE(WaitForIdleAndBringToFront(windowless, 60000, 3000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace instlogic
