// Window messages, timers and window targets on real wx windows.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <atomic>
#include <thread>
#include <vector>

#include "messages.h"
#include "timers.h"
#include "ui_test_support.h"
#include "window_target.h"
#include "wx_window.h"

namespace platform::ui {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using namespace std::chrono_literals;

// Gives each test a fresh frame whose handler records what reaches it in received_. The handler
// answers kWmUser + 7 with wParam + 1000 and claims kWmTimer; for the rest it returns false, which
// leaves the message to the default handling. Tests that need other behaviour replace the handler.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "messages");
    handle_ = HandleOf(frame_);
    SetMessageHandler(handle_, [this](Message& msg) {
      received_.push_back(msg);
      if (msg.id == kWmUser + 7) {
        msg.result = static_cast<LResult>(msg.wParam + 1000);
        return true;
      }
      return msg.id == kWmTimer;
    });
  }
  void TearDown() override {
    // A test may have deleted the frame already. The pointer is not cleared then, so the handle is
    // what tells whether there is still a window to destroy.
    if (IsWindow(handle_)) frame_->Destroy();
    SetThreadMessageHandler(nullptr);
  }
  // Deletes at once, where Destroy would put the deletion off until the event loop runs. The tests
  // check the handle on the very next line.
  void DestroyFrameNow() { delete frame_; }

  wxFrame* frame_ = nullptr;
  WindowHandle handle_{};
  std::vector<Message> received_;
};

TEST_F(MessagesTest, SendCallsTheHandlerAndReturnsItsAnswer) {
  // The handler runs before SendMessage returns, so its result comes straight back: 5 + 1000 is
  // 1005.
  EXPECT_EQ(SendMessage(handle_, kWmUser + 7, 5, 0), 1005);
  ASSERT_EQ(received_.size(), 1u);
  // An unhandled message gets the default handling: WM_SETTEXT sets the window text.
  EXPECT_EQ(SendMessage(handle_, kWmSetText, 0, reinterpret_cast<LParam>(u"Neuer Titel")), 1);
  EXPECT_EQ(GetWindowText(handle_), u"Neuer Titel");
  char16_t buffer[6];
  // The size counts the closing null, so a buffer of 6 takes the first 5 characters of the
  // 11-character title, and the return value counts the text without the null.
  EXPECT_EQ(SendMessage(handle_, kWmGetText, 6, reinterpret_cast<LParam>(buffer)), 5);
  EXPECT_EQ(std::u16string(buffer), u"Neuer");
  EXPECT_EQ(SendMessage(handle_, kWmGetTextLength), 11);
}

TEST_F(MessagesTest, PostedMessagesArriveInOrderOnTheUiThread) {
  std::thread worker([this] {
    for (WParam i = 0; i < 50; ++i) EXPECT_TRUE(PostMessage(handle_, kWmUser + 1, i, 0));
  });
  // The worker is finished before the UI thread pumps, so all 50 messages are waiting in the
  // queue. None may have reached the handler yet, and pumping must then deliver them as 0 to 49.
  worker.join();
  EXPECT_TRUE(received_.empty()) << "posting must not deliver at once";
  ASSERT_TRUE(PumpUntil([this] { return received_.size() == 50; }));
  for (WParam i = 0; i < 50; ++i) EXPECT_EQ(received_[i].wParam, i);
}

TEST_F(MessagesTest, MessagesToAGoneWindowAreDroppedSafely) {
  ASSERT_TRUE(PostMessage(handle_, kWmUser + 1, 1, 0));
  // The target is made while the window lives and outlasts it. From then on it reports the window
  // as gone and refuses posts, just as the calls by handle do.
  auto target = MakeWindowTarget(handle_);
  EXPECT_TRUE(target->IsWindow());
  SetMessageHandler(handle_, nullptr);
  DestroyFrameNow();
  EXPECT_FALSE(IsWindow(handle_));
  EXPECT_FALSE(target->IsWindow());
  EXPECT_FALSE(PostMessage(handle_, kWmUser + 1, 2, 0));
  EXPECT_FALSE(target->PostMessage(kWmUser + 1, 3, 0));
  // A live window would answer 1001 here; a gone one gives 0.
  EXPECT_EQ(SendMessage(handle_, kWmUser + 7, 1, 0), 0);
  PumpFor(50ms);  // the message queued before the destruction is dropped, not delivered
  EXPECT_TRUE(received_.empty());
  // A new window never gets the old handle.
  wxFrame* other = new wxFrame(nullptr, wxID_ANY, "other");
  EXPECT_NE(HandleOf(other), handle_);
  other->Destroy();
}

TEST_F(MessagesTest, WindowTargetPostsAndSendsToItsWindow) {
  auto target = MakeWindowTarget(handle_);
  EXPECT_EQ(target->Handle(), handle_);
  EXPECT_EQ(target->SendMessage(kWmUser + 7, 1, 0), 1001);
  std::thread worker([target] { EXPECT_TRUE(target->PostMessage(0x8C1D, 4, 0)); });
  worker.join();
  // The message sent above is already recorded as the first entry, so the posted one makes two and
  // stands at index 1.
  ASSERT_TRUE(PumpUntil([this] { return received_.size() == 2; }));
  EXPECT_EQ(received_[1].id, 0x8C1Du);
  EXPECT_EQ(received_[1].wParam, 4u);
}

TEST(RegisteredMessages, SameNameSameNumberInTheRegisteredRange) {
  MessageId a = RegisterWindowMessage(u"UpdateCheckFinished");
  // Names compare without case, so this gives the number of the first call. The empty name is
  // refused with 0, which lies outside the registered range.
  MessageId b = RegisterWindowMessage(u"updatecheckfinished");
  MessageId c = RegisterWindowMessage(u"UpdateCheckFailed");
  EXPECT_GE(a, kFirstRegisteredMessage);
  EXPECT_LE(a, kLastRegisteredMessage);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_GE(c, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

TEST_F(MessagesTest, ThreadMessagesReachTheApplicationHandler) {
  std::vector<Message> appMessages;
  // The handler refers to a local of this test and is not tied to the frame, so TearDown has to
  // remove it before a later test pumps messages.
  SetThreadMessageHandler([&](const Message& msg) { appMessages.push_back(msg); });
  std::thread worker([] { EXPECT_TRUE(PostThreadMessage(0x41, 2, 3)); });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return !appMessages.empty(); }));
  EXPECT_EQ(appMessages[0].id, 0x41u);
  EXPECT_EQ(appMessages[0].wParam, 2u);
  EXPECT_EQ(appMessages[0].lParam, 3);
}

TEST_F(MessagesTest, TimersTickResetAndStop) {
  auto ticks = [this](WParam id) {
    int n = 0;
    for (auto& m : received_) n += (m.id == kWmTimer && m.wParam == id);
    return n;
  };
  ASSERT_TRUE(SetTimer(handle_, 255, 20));
  ASSERT_TRUE(PumpUntil([&] { return ticks(255) >= 3; }));
  // Re-setting with a long period replaces the running timer rather than adding one.
  ASSERT_TRUE(SetTimer(handle_, 255, 60000));
  // Counted after the timer was set again. The old 20 ms period would bring about five more ticks
  // within the 100 ms, so an unchanged count shows that it was replaced.
  int before = ticks(255);
  PumpFor(100ms);
  EXPECT_EQ(ticks(255), before);
  EXPECT_TRUE(KillTimer(handle_, 255));
  EXPECT_FALSE(KillTimer(handle_, 255));

  // A timer that kills itself from its own WM_TIMER (period 0 means the minimum) ticks once.
  SetMessageHandler(handle_, [this](Message& msg) {
    received_.push_back(msg);
    if (msg.id == kWmTimer && msg.wParam == 7777777) KillTimer(handle_, 7777777);
    return true;
  });
  ASSERT_TRUE(SetTimer(handle_, 7777777, 0));
  ASSERT_TRUE(PumpUntil([&] { return ticks(7777777) == 1; }));
  // Leaves a timer that survived its own KillTimer time to tick a second time.
  PumpFor(60ms);
  EXPECT_EQ(ticks(7777777), 1);
}

TEST_F(MessagesTest, TimersStopWithTheirWindow) {
  ASSERT_TRUE(SetTimer(handle_, 1001, 10));
  SetMessageHandler(handle_, nullptr);
  DestroyFrameNow();
  EXPECT_FALSE(KillTimer(handle_, 1001));
  EXPECT_FALSE(SetTimer(handle_, 1001, 10));
  // Runs the loop for several of the 10 ms periods, so that a timer left behind would fire on the
  // deleted window here.
  PumpFor(50ms);
}

TEST(WindowFacts, ClassNamesTextsAndChildren) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "facts");
  auto* button = new wxButton(frame, 20005, "&Yes");
  auto* edit = new wxTextCtrl(frame, 20085, "typed by the user");
  WindowHandle f = HandleOf(frame);
  EXPECT_EQ(GetWindowClassName(HandleOf(button)), u"Button");
  EXPECT_EQ(GetWindowClassName(HandleOf(edit)), u"Edit");
  // Overrides the class name and style that the window reports. Before this, the class name
  // follows from the kind of wx control.
  SetWindowClassInfo(HandleOf(edit), u"QvsEdit", 0x800);
  EXPECT_EQ(GetWindowClassName(HandleOf(edit)), u"QvsEdit");
  EXPECT_EQ(GetWindowStyle(HandleOf(edit)), 0x800u);
  EXPECT_EQ(GetWindowText(HandleOf(edit)), u"typed by the user");
  // Children come in the order they were created.
  EXPECT_EQ(GetChildWindows(f), (std::vector<WindowHandle>{HandleOf(button), HandleOf(edit)}));
  EXPECT_EQ(GetDlgItem(f, 20085), HandleOf(edit));
  EXPECT_EQ(GetDlgItem(f, 1), WindowHandle::kNull);
  EXPECT_EQ(GetParentWindow(HandleOf(button)), f);
  // Taken before the delete, because HandleOf needs the button itself and the frame deletes its
  // children. The handle can still be asked about afterwards.
  WindowHandle b = HandleOf(button);
  delete frame;
  EXPECT_FALSE(IsWindow(f));
  EXPECT_FALSE(IsWindow(b));  // children go with their parent
  EXPECT_EQ(GetWindowText(b), u"");
}

}  // namespace
}  // namespace platform::ui
