// The gate that keeps download calls out of an object going away: closing waits for the calls
// that are running and refuses the later ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CallbackGate.h"

namespace instlogic {
namespace {

TEST(CallbackGateTest, CloseWaitsForTheRunningCallAndRefusesLaterOnes) {
  CallbackGate gate;
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false, release = false;
  std::thread call([&] {
    const CallbackGate::Pass pass(gate);
    ASSERT_TRUE(pass.entered());
    std::unique_lock<std::mutex> guard(lock);
    inside = true;
    changed.notify_all();
    changed.wait(guard, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return inside; });
  }
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    gate.Close();
    closed = true;
  });
  // The closer is stuck while the call runs (it cannot finish before the release below).
  while (!gate.IsClosed()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(closed);
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  changed.notify_all();
  call.join();
  closer.join();
  EXPECT_TRUE(closed);
  const CallbackGate::Pass late(gate);
  EXPECT_FALSE(late.entered());
}

}  // namespace
}  // namespace instlogic
