/*
 * Runs the window functions against real helper processes on the display that PrivateDisplay
 * provides. Tests start helpers with StartWindow, wait in ReadyWindow until their windows are
 * mapped, and then check stacking order and focus through Display, which has its own connection.
 * One test plays the window manager itself, and the last one takes DISPLAY away for a while.
 * Killer ends the helpers when a test's scope closes.
 */
#include "window_activation.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "private_display.h"
#include "utf.h"

namespace platform::activation {
namespace {

// Registered during static initialization, before the tests run; the comma expression only
// supplies a value for the constant. GoogleTest takes ownership of the environment object.
const bool kDisplayRegistered = (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay), true);

using process::Process;

// The program goes in front of the given arguments. EXPECT is used because ASSERT needs a function
// returning void, so a failed start still returns a Process.
Process StartWindow(std::vector<std::u16string> arguments = {}) {
  arguments.insert(arguments.begin(), text::U16(HAL_ACTIVATION_TEST_WINDOW));
  Process process;
  EXPECT_EQ(process::StartProcess(arguments, process::StartOptions(), &process), kErrorSuccess);
  return process;
}

// Kills the helper programs a test started, whatever the test's outcome (declared after them).
struct Killer {
  // Pointers, so that a Process assigned after the Killer was made is killed too; valid() skips
  // those never started.
  std::vector<const Process*> processes;
  ~Killer() {
    for (const Process* p : processes)
      if (p->valid()) p->Kill();
  }
};

// The test's own view of the display, independent of the code under test.
class Display {
 public:
  Display() {
    int screen = 0;
    c_ = xcb_connect(nullptr, &screen);
    EXPECT_FALSE(xcb_connection_has_error(c_));
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  }
  ~Display() { xcb_disconnect(c_); }

  xcb_connection_t* get() const { return c_; }
  xcb_window_t root() const { return root_; }

  // Position of a child of the root in the stacking order, 0 at the bottom.
  std::optional<size_t> StackPosition(xcb_window_t window) const {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    // Stays empty when the window is not a direct child of the root.
    std::optional<size_t> position;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
      if (children[i] == window) position = static_cast<size_t>(i);
    std::free(tree);
    return position;
  }

  xcb_window_t Focus() const {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const xcb_window_t focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus;
  }

  xcb_atom_t Atom(const std::string& name) const {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

// The one window of a helper that has reached "ready".
xcb_window_t ReadyWindow(const Process& process) {
  // Even without a time limit this ends if the helper dies: the result is then kExited and the
  // expectation fails.
  EXPECT_EQ(WaitForInputIdle(process, process::kInfinite), InputIdle::kReady);
  const std::vector<ProcessWindow> windows = FindProcessWindows(process.pid());
  EXPECT_EQ(windows.size(), 1u);
  return windows.empty() ? 0 : windows.front().client;
}

TEST(WaitForInputIdle, EndsOnAWindowAnEndATimeOutOrACancel) {
  // Maps its window only after 300 ms, so the wait has to look repeatedly, in steps of 25 ms,
  // before it finds one.
  Process late = StartWindow({u"300"});
  Process windowless = StartWindow({u"--no-window"});
  Killer killer{{&late, &windowless}};
  EXPECT_EQ(WaitForInputIdle(late, 60000), InputIdle::kReady);
  EXPECT_EQ(WaitForInputIdle(windowless, 200), InputIdle::kTimedOut);

  Process ended;
  // This program ends without showing a window, so the end of the process must finish a wait that
  // has no time limit.
  ASSERT_EQ(process::StartProcess({u"true"}, process::StartOptions(), &ended), kErrorSuccess);
  EXPECT_EQ(WaitForInputIdle(ended, process::kInfinite), InputIdle::kExited);

  process::CancelEvent cancel;
  // Set before the wait begins: the window search comes first and finds nothing, then the first
  // wait step reports the cancel.
  cancel.Set();
  EXPECT_EQ(WaitForInputIdle(windowless, process::kInfinite, &cancel), InputIdle::kCancelled);
}

TEST(BringProcessWindowToFront, RaisesAndFocusesTheWindowWithoutAManager) {
  const Display display;
  Process first = StartWindow();
  Process second, windowless;
  // `second` and `windowless` are still empty here; their addresses are registered now and they
  // are started later.
  Killer killer{{&first, &second, &windowless}};
  const xcb_window_t first_window = ReadyWindow(first);
  // Started only once the first window exists, because the X server puts a new window on top of
  // its siblings. That fixes the starting order checked below.
  second = StartWindow();
  const xcb_window_t second_window = ReadyWindow(second);
  ASSERT_LT(display.StackPosition(first_window), display.StackPosition(second_window));

  EXPECT_EQ(BringProcessWindowToFront(first.pid()), FrontResult::kBroughtToFront);
  // An empty position compares less than any value, so this also fails if the first window has
  // gone. No waiting is needed, since the call makes a round trip to the server before it returns.
  EXPECT_GT(display.StackPosition(first_window), display.StackPosition(second_window));
  EXPECT_EQ(display.Focus(), first_window);

  windowless = StartWindow({u"--no-window"});
  EXPECT_EQ(BringProcessWindowToFront(windowless.pid()), FrontResult::kNoWindow);
  EXPECT_GT(display.StackPosition(first_window), display.StackPosition(second_window));
}

// With a window manager that announces _NET_ACTIVE_WINDOW, the request goes to the manager and
// the windows are left for it to restack.
TEST(BringProcessWindowToFront, AsksAnAnnouncedWindowManager) {
  Process first = StartWindow();
  Process second = StartWindow();
  Killer killer{{&first, &second}};
  // Both windows must be mapped before the manager below selects the redirect: after that, a
  // helper's map request would go to the manager, which does not answer it, and the window would
  // stay unmapped.
  const xcb_window_t first_window = ReadyWindow(first);
  ReadyWindow(second);

  // A stand-in manager: announces the hint and takes the root's redirected requests.
  const Display manager;
  xcb_connection_t* c = manager.get();
  const xcb_window_t check = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, check, manager.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t check_atom = manager.Atom("_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t active_atom = manager.Atom("_NET_ACTIVE_WINDOW");
  // ManagerActivatesWindows follows this property from the root to the check window and expects
  // the check window to name itself, so both are set.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, manager.root(), check_atom, XCB_ATOM_WINDOW, 32, 1, &check);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, check, check_atom, XCB_ATOM_WINDOW, 32, 1, &check);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, manager.root(), manager.Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32, 1,
                      &active_atom);
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Only one client can hold the redirect on the root, so an error here means another manager is
  // running. Waiting for the check also ensures that the properties set above are in place before
  // the tested call reads them over its own connection.
  ASSERT_EQ(xcb_request_check(c, xcb_change_window_attributes_checked(c, manager.root(), XCB_CW_EVENT_MASK, &mask)),
            nullptr);

  const Display observer;
  const auto before = observer.StackPosition(first_window);
  EXPECT_EQ(BringProcessWindowToFront(first.pid()), FrontResult::kBroughtToFront);

  bool asked = false;
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    // The server sets the top bit on events made by xcb_send_event, so the client message (33)
    // arrives as 161; the mask brings it back to 33. Other events are freed and skipped.
    const bool message = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE;
    if (message) {
      const auto* request = reinterpret_cast<xcb_client_message_event_t*>(event);
      // The message must name the program's own window and carry 2, the source value
      // BringProcessWindowToFront sends.
      asked = request->type == active_atom && request->window == first_window && request->data.data32[0] == 2;
    }
    std::free(event);
    if (message) break;
  }
  EXPECT_TRUE(asked);
  // The manager never acts on the request, so an unchanged position shows that the call did not
  // raise the window itself.
  EXPECT_EQ(observer.StackPosition(first_window), before);
}

TEST(WindowActivation, WithoutADisplayNothingHappens) {
  Process first = StartWindow();
  Killer killer{{&first}};
  // Waits while the display is still reachable, so the empty results below come from the missing
  // display and not from a missing window.
  ReadyWindow(first);
  // Copied into a string because the pointer from getenv may not survive the changes to the
  // environment.
  const std::string display = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(HasDisplay());
  // The display is checked before the waiting starts, so this returns at once despite the
  // unlimited time.
  EXPECT_EQ(WaitForInputIdle(first, process::kInfinite), InputIdle::kNoDisplay);
  EXPECT_EQ(BringProcessWindowToFront(first.pid()), FrontResult::kNoDisplay);
  EXPECT_TRUE(FindProcessWindows(first.pid()).empty());
  ::setenv("DISPLAY", display.c_str(), 1);
  // Each call connects anew, so the restored variable takes effect immediately, for later tests as
  // well.
  EXPECT_TRUE(HasDisplay());
}

}  // namespace
}  // namespace platform::activation
