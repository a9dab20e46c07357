/*
 * Checks the timer that posts a message to registered windows after a number of ticks. The timer
 * works on its own thread, so the tests replace its clock with one they move by hand, and after
 * each tick they wait for the thread's pass before looking at the posts a test window has
 * recorded. The slots are shared by the whole process, so tests compare registration counts with
 * the number found at their start and remove what they added. The last test runs on the steady
 * clock instead.
 */
#include "tic_timer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace {

using platform::ui::IQvsWindowTarget;

// Stands in for a window: records the posts it receives; Destroy() makes it a gone window.
class TestWindow : public IQvsWindowTarget {
 public:
  bool PostMessage(platform::ui::MessageId message, platform::ui::WParam wParam, platform::ui::LParam lParam) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_alive) {
      m_postsAfterDeath++;
      return false;
    }
    m_posts.push_back({message, wParam, lParam, TicTimerPassCount()});
    // The hook runs on the posting thread while m_lock is held. It must not call this window's
    // locking methods, such as Posts, since a std::mutex cannot be locked twice by one thread. It
    // is also read without protection against changes, so set it before registering the window.
    if (onPost) onPost();
    return true;
  }
  platform::ui::LResult SendMessage(platform::ui::MessageId, platform::ui::WParam, platform::ui::LParam) override {
    return 0;
  }
  platform::ui::WindowHandle Handle() const override {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_alive ? static_cast<platform::ui::WindowHandle>(1) : platform::ui::WindowHandle::kNull;
  }
  bool IsWindow() const override {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_alive;
  }
  void Destroy() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_alive = false;
  }
  struct Post {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint64_t pass;  // passes finished before this one
  };
  // Returns a copy made under the lock, because the timer thread may add a post while the test
  // reads.
  std::vector<Post> Posts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_posts;
  }
  int PostsAfterDeath() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_postsAfterDeath;
  }
  std::function<void()> onPost;

 private:
  mutable std::mutex m_lock;
  bool m_alive = true;
  std::vector<Post> m_posts;
  int m_postsAfterDeath = 0;
};

// A clock that moves only when the test moves it.
class ManualClock final : public ITicTimerClock {
 public:
  uint64_t NowMs() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
  }
  void WaitUntil(uint64_t deadlineMs) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_woken remembers a Wake that came before the wait began, so it is not lost. It is cleared
    // on the way out, so one Wake ends one wait.
    m_condition.wait(lock, [&] { return m_woken || m_now >= deadlineMs; });
    m_woken = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    m_condition.notify_all();
  }
  void Advance(uint64_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now += ms;
    // The waiting thread checks its deadline again only when notified, so moving the time alone
    // would not let it continue.
    m_condition.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  uint64_t m_now = 1000;
  bool m_woken = false;
};

// Every test drives the timer thread with its own manual clock, one tick at a time.
class TicTimer : public ::testing::Test {
 protected:
  void SetUp() override { SetTicTimerClock(m_clock); }
  // Passing nullptr brings the steady clock back, so no test leaves its manual clock behind.
  void TearDown() override { SetTicTimerClock(nullptr); }

  // Moves the clock on by `count` ticks and waits until the timer has made a pass for each.
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
      // Read before the clock moves: the thread may finish its pass at once, and a later reading
      // would already include it, leaving the wait below for a pass that never comes.
      const uint64_t passes = TicTimerPassCount();
      m_clock->Advance(kTicTimerTickMs);
      // The limit only keeps a stuck timer from hanging the run. A failed ASSERT here leaves this
      // helper, not the test that called it.
      ASSERT_TRUE(WaitForTicTimerPassAfter(passes, 60000)) << "the timer made no pass";
    }
  }

  std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
};

TEST_F(TicTimer, PostsAfterEachPeriod) {
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 4, 300));  // three ticks
  Ticks(2);
  EXPECT_TRUE(window->Posts().empty());
  Ticks(1);
  ASSERT_EQ(window->Posts().size(), 1u);
  Ticks(3);
  const auto posts = window->Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].message, kTicTimerMessage);
  EXPECT_EQ(posts[0].wParam, 4u);
  EXPECT_EQ(posts[0].lParam, 0);
  // The pass numbers show that exactly three passes lie between the posts, without relying on real
  // time.
  EXPECT_EQ(posts[1].pass - posts[0].pass, 3u);
  ASSERT_TRUE(RemoveTicTimerCallback(window, 4));
  Ticks(6);
  EXPECT_EQ(window->Posts().size(), 2u) << "nothing after the removal";
  EXPECT_FALSE(RemoveTicTimerCallback(window, 4)) << "already removed";
}

// Periods round to the nearest 100 ms tick, with one tick as the least. 149 becomes 1 tick and
// posts 12 times, 150 becomes 2 and posts 6 times, 250 becomes 3 and posts 4 times; 1300 needs 13
// ticks and stays silent within twelve.
TEST_F(TicTimer, PeriodsRoundToWholeTicks) {
  const struct {
    uint32_t periodMs;
    size_t postsInTwelveTicks;
  } cases[] = {{30, 12}, {0, 12}, {149, 12}, {150, 6}, {249, 6}, {250, 4}, {400, 3}, {1300, 0}};
  for (const auto& c : cases) {
    auto window = std::make_shared<TestWindow>();
    ASSERT_TRUE(AddTicTimerCallback(window, 1, c.periodMs));
    Ticks(12);
    EXPECT_EQ(window->Posts().size(), c.postsInTwelveTicks) << c.periodMs << " ms";
    RemoveTicTimerCallback(window, 1);
  }
}

TEST_F(TicTimer, RenewingKeepsOneSlotAndRestartsCountdown) {
  const int before = TicTimerRegistrationCount();
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 7, 400));
  // Two of the four ticks pass before the renewal. Had the old countdown gone on, a post would
  // come two ticks later, within the five that must stay empty.
  Ticks(2);
  ASSERT_TRUE(AddTicTimerCallback(window, 7, 600));
  EXPECT_EQ(TicTimerRegistrationCount(), before + 1);
  Ticks(5);
  EXPECT_TRUE(window->Posts().empty()) << "the renewed countdown runs six ticks";
  Ticks(1);
  EXPECT_EQ(window->Posts().size(), 1u);
  ASSERT_TRUE(RemoveTicTimerCallback(window, 7));
  EXPECT_EQ(TicTimerRegistrationCount(), before);
}

TEST_F(TicTimer, HundredSlotsAtMost) {
  std::vector<std::shared_ptr<TestWindow>> windows;
  const int before = TicTimerRegistrationCount();
  int added = 0;
  // One window more than there are slots, so at least the last one is refused. The clock stands
  // still throughout, so no countdown runs.
  for (int i = 0; i < kTicTimerSlots + 1; ++i) {
    windows.push_back(std::make_shared<TestWindow>());
    added += AddTicTimerCallback(windows.back(), i, 60000) ? 1 : 0;
  }
  EXPECT_EQ(added, kTicTimerSlots - before);
  EXPECT_FALSE(AddTicTimerCallback(windows.back(), 1000, 60000));
  ASSERT_TRUE(RemoveTicTimerCallback(windows[0], 0));
  EXPECT_TRUE(AddTicTimerCallback(windows.back(), 1000, 60000));
  // This also covers windows that hold no slot, such as the first one and the refused one; for
  // those the call simply returns false.
  for (size_t i = 0; i < windows.size(); ++i) RemoveTicTimerCallback(windows[i], static_cast<int>(i));
  RemoveTicTimerCallback(windows.back(), 1000);
  EXPECT_EQ(TicTimerRegistrationCount(), before);
}

TEST_F(TicTimer, GoneWindowsAreRefusedAndDropped) {
  auto gone = std::make_shared<TestWindow>();
  gone->Destroy();
  EXPECT_FALSE(AddTicTimerCallback(gone, 1, 30));
  EXPECT_FALSE(AddTicTimerCallback(nullptr, 1, 30));

  const int before = TicTimerRegistrationCount();
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 2, 30));
  EXPECT_EQ(TicTimerRegistrationCount(), before + 1);
  // The window goes while it is still registered. The next pass must notice this before posting,
  // which is why PostsAfterDeath has to stay 0.
  window->Destroy();
  Ticks(1);
  EXPECT_EQ(TicTimerRegistrationCount(), before) << "dropped on the next pass";
  EXPECT_EQ(window->PostsAfterDeath(), 0);
  EXPECT_FALSE(RemoveTicTimerCallback(window, 2));
}

TEST_F(TicTimer, TargetMayRemoveItselfWhileItIsPosted) {
  auto window = std::make_shared<TestWindow>();
  // The hook is stored in the window, so a shared_ptr captured there would keep the window alive
  // for good.
  std::weak_ptr<TestWindow> weak = window;
  window->onPost = [weak] {
    if (auto self = weak.lock()) RemoveTicTimerCallback(self, 9);
  };
  ASSERT_TRUE(AddTicTimerCallback(window, 9, 30));
  // A 30 ms period means one post per tick, so four ticks would bring four posts if the removal
  // from inside the first had not worked.
  Ticks(4);
  EXPECT_EQ(window->Posts().size(), 1u);
}

TEST_F(TicTimer, ALatePassIsNotMadeUpFor) {
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 3, 100));
  const uint64_t passes = TicTimerPassCount();
  // Ten periods pass in one step, yet only one post follows, and the next comes a full tick later.
  m_clock->Advance(10 * kTicTimerTickMs);  // the timer thread was held up for ten ticks
  ASSERT_TRUE(WaitForTicTimerPassAfter(passes, 60000));
  EXPECT_EQ(window->Posts().size(), 1u);
  Ticks(1);
  EXPECT_EQ(window->Posts().size(), 2u);
  RemoveTicTimerCallback(window, 3);
}

// The steady clock drives the timer when no other is installed.
TEST(TicTimerSteadyClock, PassesComeByThemselves) {
  SetTicTimerClock(nullptr);
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 5, 100));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitForTicTimerPassAfter(TicTimerPassCount(), 60000));
  RemoveTicTimerCallback(window, 5);
  // Real time is not under the test's control, so it asks for at least one post and not an exact
  // number.
  EXPECT_GE(window->Posts().size(), 1u);
}

}  // namespace
