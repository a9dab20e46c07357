#include "tic_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::ui::IQvsWindowTarget;
using Clock = std::chrono::steady_clock;

// Stands in for a window: records the posts it receives; Destroy() makes it a gone window.
class TestWindow : public IQvsWindowTarget {
 public:
  bool PostMessage(platform::ui::MessageId message, platform::ui::WParam wParam, platform::ui::LParam lParam) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_alive) {
      m_postsAfterDeath++;
      return false;
    }
    m_posts.push_back({message, wParam, lParam, Clock::now()});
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
    Clock::time_point when;
  };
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

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long Ms(Clock::duration d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); }

TEST(TicTimer, PostsAfterEachPeriod) {
  auto window = std::make_shared<TestWindow>();
  const auto start = Clock::now();
  ASSERT_TRUE(AddTicTimerCallback(window, 4, 300));
  SleepMs(1050);
  ASSERT_TRUE(RemoveTicTimerCallback(window, 4));
  const auto posts = window->Posts();
  ASSERT_GE(posts.size(), 2u);
  ASSERT_LE(posts.size(), 4u);
  EXPECT_EQ(posts[0].message, kTicTimerMessage);
  EXPECT_EQ(posts[0].wParam, 4u);
  EXPECT_EQ(posts[0].lParam, 0);
  EXPECT_GE(Ms(posts[0].when - start), 250);
  const long gap = Ms(posts[1].when - posts[0].when);
  EXPECT_GE(gap, 250);
  EXPECT_LE(gap, 600);
  EXPECT_FALSE(RemoveTicTimerCallback(window, 4)) << "already removed";
}

TEST(TicTimer, ShortPeriodFiresEveryPass) {
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 1, 30));
  SleepMs(550);
  RemoveTicTimerCallback(window, 1);
  const size_t n = window->Posts().size();
  EXPECT_GE(n, 3u);
  EXPECT_LE(n, 6u);
}

TEST(TicTimer, RenewingKeepsOneSlotAndRestartsCountdown) {
  const int before = TicTimerRegistrationCount();
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 7, 400));
  SleepMs(150);
  ASSERT_TRUE(AddTicTimerCallback(window, 7, 600));
  EXPECT_EQ(TicTimerRegistrationCount(), before + 1);
  SleepMs(350);
  EXPECT_TRUE(window->Posts().empty()) << "the renewed countdown runs 600 ms";
  ASSERT_TRUE(RemoveTicTimerCallback(window, 7));
  EXPECT_EQ(TicTimerRegistrationCount(), before);
}

TEST(TicTimer, HundredSlotsAtMost) {
  std::vector<std::shared_ptr<TestWindow>> windows;
  const int before = TicTimerRegistrationCount();
  int added = 0;
  for (int i = 0; i < kTicTimerSlots + 1; ++i) {
    windows.push_back(std::make_shared<TestWindow>());
    added += AddTicTimerCallback(windows.back(), i, 60000) ? 1 : 0;
  }
  EXPECT_EQ(added, kTicTimerSlots - before);
  EXPECT_FALSE(AddTicTimerCallback(windows.back(), 1000, 60000));
  ASSERT_TRUE(RemoveTicTimerCallback(windows[0], 0));
  EXPECT_TRUE(AddTicTimerCallback(windows.back(), 1000, 60000));
  for (size_t i = 0; i < windows.size(); ++i) RemoveTicTimerCallback(windows[i], static_cast<int>(i));
  RemoveTicTimerCallback(windows.back(), 1000);
  EXPECT_EQ(TicTimerRegistrationCount(), before);
}

TEST(TicTimer, GoneWindowsAreRefusedAndDropped) {
  auto gone = std::make_shared<TestWindow>();
  gone->Destroy();
  EXPECT_FALSE(AddTicTimerCallback(gone, 1, 30));
  EXPECT_FALSE(AddTicTimerCallback(nullptr, 1, 30));

  const int before = TicTimerRegistrationCount();
  auto window = std::make_shared<TestWindow>();
  ASSERT_TRUE(AddTicTimerCallback(window, 2, 30));
  EXPECT_EQ(TicTimerRegistrationCount(), before + 1);
  window->Destroy();
  SleepMs(300);
  EXPECT_EQ(TicTimerRegistrationCount(), before) << "dropped on the next pass";
  EXPECT_EQ(window->PostsAfterDeath(), 0);
  EXPECT_FALSE(RemoveTicTimerCallback(window, 2));
}

TEST(TicTimer, TargetMayRemoveItselfWhileItIsPosted) {
  auto window = std::make_shared<TestWindow>();
  std::weak_ptr<TestWindow> weak = window;
  window->onPost = [weak] {
    if (auto self = weak.lock()) RemoveTicTimerCallback(self, 9);
  };
  ASSERT_TRUE(AddTicTimerCallback(window, 9, 30));
  SleepMs(450);
  EXPECT_EQ(window->Posts().size(), 1u);
}

}  // namespace
