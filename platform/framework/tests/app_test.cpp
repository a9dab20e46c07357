// The application's life on the wx loop: InitInstance failing, a quit before the loop, idle
// calls, thread messages through PreTranslateMessage, timers on a window, and the exit code and
// recent-file list of a second process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_wnd.h"
#include "messages.h"
#include "test_app.h"
#include "testsupport.h"
#include "ui_test_support.h"

namespace platform::framework {
namespace {

// An application that records the calls it gets and lets a test steer them: the hooks run inside
// the overrides, and the result fields set what InitInstance and ExitInstance answer.
class LifeApp : public CWinApp {
 public:
  LifeApp() : CWinApp(u"Life") {}

  bool InitInstance() override {
    ++initCalls;
    if (onInit) onInit();
    return initResult;
  }
  int ExitInstance() override {
    ++exitCalls;
    // The base version runs even when its code is replaced, so its own exit work is not skipped.
    const int code = CWinApp::ExitInstance();
    return exitOverride ? *exitOverride : code;
  }
  bool OnIdle(long count) override {
    idle.push_back(count);
    // True asks for another idle call with the next count; without a hook one call is enough.
    return onIdle ? onIdle(count) : false;
  }
  bool PreTranslateMessage(MSG& msg) override {
    seen.push_back(msg);
    // Only message 0x41 counts as consumed; others go on to their normal handling.
    return msg.message == 0x41;
  }
  void OnThreadMessage(const MSG& msg) override {
    unconsumed.push_back(msg.message);
    // Ends the loop, so an exit code of 7 shows that an unconsumed message got here.
    AfxPostQuitMessage(7);
  }

  bool initResult = true;
  std::optional<int> exitOverride;
  std::function<void()> onInit;
  std::function<bool(long)> onIdle;
  int initCalls = 0;
  int exitCalls = 0;
  std::vector<long> idle;
  std::vector<MSG> seen;
  std::vector<ui::MessageId> unconsumed;
};

TEST(AppLifeTest, AFailedInitInstanceStillRunsExitInstanceForTheExitCode) {
  LifeApp app;
  app.initResult = false;
  app.exitOverride = 42;
  EXPECT_EQ(app.RunApplication(), 42);
  EXPECT_EQ(app.initCalls, 1);
  EXPECT_EQ(app.exitCalls, 1);
  EXPECT_TRUE(app.idle.empty());  // no loop ran
}

TEST(AppLifeTest, AQuitPostedBeforeTheLoopEndsItAtOnce) {
  LifeApp app;
  // The hook runs within InitInstance, which still succeeds, so only the waiting quit keeps the
  // loop from going idle.
  app.onInit = [] { AfxPostQuitMessage(3); };
  EXPECT_EQ(app.RunApplication(), 3);
  EXPECT_EQ(app.exitCalls, 1);
  EXPECT_TRUE(app.idle.empty());
}

TEST(AppLifeTest, IdleCallsCountUpWhileMoreIsWanted) {
  LifeApp app;
  // Counts 0 and 1 ask for more; count 2 posts the quit and asks for nothing.
  app.onIdle = [](long count) {
    if (count == 2) AfxPostQuitMessage(0);
    return count < 2;
  };
  EXPECT_EQ(app.RunApplication(), 0);
  ASSERT_GE(app.idle.size(), 3u);
  // Only the first three are compared, as further idle calls may come before the loop ends.
  EXPECT_EQ((std::vector<long>(app.idle.begin(), app.idle.begin() + 3)), (std::vector<long>{0, 1, 2}));
}

TEST(AppLifeTest, ThreadMessagesWithoutAWindowPassPreTranslateMessage) {
  LifeApp app;
  app.onInit = [] {
    // The order matters: 0x42 is not consumed and posts the quit, so 0x41 has to be handled before
    // it.
    ui::PostThreadMessage(0x41, 1, 2);
    ui::PostThreadMessage(0x42);
  };
  EXPECT_EQ(app.RunApplication(), 7);
  std::vector<MSG> threadMessages;
  // Messages for windows are recorded too, so the two posted ones are picked out.
  for (const MSG& m : app.seen)
    if (m.message == 0x41 || m.message == 0x42) threadMessages.push_back(m);
  ASSERT_EQ(threadMessages.size(), 2u);
  EXPECT_EQ(threadMessages[0].hwnd, ui::WindowHandle::kNull);
  EXPECT_EQ(threadMessages[0].wParam, 1u);
  EXPECT_EQ(threadMessages[0].lParam, 2);
  // 0x41 was consumed; only 0x42 went on.
  EXPECT_EQ(app.unconsumed, std::vector<ui::MessageId>{0x42});
}

// Stops its timer at the first tick, so a running timer adds one entry to ticks and no more.
class TimerFrame : public CFrameWnd {
 public:
  void OnTimer(std::uintptr_t id) override {
    ticks.push_back(id);
    KillTimer(id);
  }
  std::vector<std::uintptr_t> ticks;
};

TEST(AppLifeTest, SettingARunningTimerRestartsItWithTheNewPeriod) {
  auto* frame = new TimerFrame;
  ASSERT_TRUE(frame->LoadFrame(0));
  // The period is 60 * 60000 = 3600000 milliseconds, too long to tick during the test. A tick can
  // therefore only come from the second call's 20 milliseconds.
  EXPECT_EQ(frame->SetTimer(255, 60 * 60000), 255u);
  EXPECT_EQ(frame->SetTimer(255, 20), 255u);  // the hour-long timer now ticks soon
  EXPECT_TRUE(ui::testing::PumpUntil([&] { return !frame->ticks.empty(); }));
  EXPECT_EQ(frame->ticks, std::vector<std::uintptr_t>{255});
  EXPECT_TRUE(frame->DestroyWindow());  // deletes the frame
}

TEST(AppLifeTest, KeyPressesPassPreTranslateMessageWithTheirVirtualKey) {
  LifeApp app;
  TimerFrame* frame = nullptr;
  app.onInit = [&] {
    frame = new TimerFrame;
    ASSERT_TRUE(frame->LoadFrame(0));
    // Deferred until the loop runs. The event is handed straight to the window's handler, so no
    // real keyboard input is needed.
    wxTheApp->CallAfter([&] {
      wxKeyEvent key(wxEVT_KEY_DOWN);
      key.m_keyCode = 'A';
      key.SetEventObject(frame->GetWxWindow());
      frame->GetWxWindow()->GetEventHandler()->ProcessEvent(key);
      AfxPostQuitMessage(0);
    });
  };
  EXPECT_EQ(app.RunApplication(), 0);
  ASSERT_NE(frame, nullptr);
  bool seen = false;
  // Here 0x41 is the virtual key of A in wParam, not the message number that LifeApp consumes.
  // Other messages may have been recorded as well, so one match is enough.
  for (const MSG& m : app.seen)
    seen |= m.message == ui::kWmKeyDown && m.wParam == 0x41 && m.hwnd == frame->GetSafeHwnd();
  EXPECT_TRUE(seen);
  frame->DestroyWindow();
}

// Each scenario runs in its own process, so the code checked is the one the operating system hands
// back, not just the result of RunApplication.
TEST(AppProcessTest, ExitCodesOfASecondProcess) {
  struct Case {
    const char* scenario;
    int code;
  } cases[] = {{"init-fails", 42}, {"quit-early", 5}, {"thread-quit", 9}};
  for (const Case& c : cases) {
    const auto result = testsupport::RunTool({HAL_FRAMEWORK_PROBE, c.scenario});
    EXPECT_EQ(result.exit_code, c.code) << c.scenario << ": " << result.output;
  }
}

TEST(AppProcessTest, TheRecentFileListSurvivesARestart) {
  const std::u16string key = testing::UniqueRegistryKey("probe-mru");
  // The first path is given again at the end, so it must move up, not appear twice: the list is
  // first, second, and then an empty place.
  const auto result = testsupport::RunTool(
      {HAL_FRAMEWORK_PROBE, "mru", text::U8(key), "/jobs/first.rvp", "/jobs/second.rvp", "/jobs/first.rvp"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  CWinApp app(u"Probe");
  // The same key as the probe's, set before loading, so that this application reads the list the
  // probe left.
  app.SetRegistryKey(key);
  app.LoadStdProfileSettings(8);
  EXPECT_EQ((*app.m_pRecentFileList)[0], u"/jobs/first.rvp");
  EXPECT_EQ((*app.m_pRecentFileList)[1], u"/jobs/second.rvp");
  EXPECT_TRUE((*app.m_pRecentFileList)[2].empty());
  app.m_pRecentFileList.reset();
  testing::DeleteRegistryKey(key);
}

}  // namespace
}  // namespace platform::framework
