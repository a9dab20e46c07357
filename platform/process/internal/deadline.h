// Time limits of waits. Private to platform/process.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace platform::process::internal {

using Clock = std::chrono::steady_clock;

// A wait's end: `infinite` for no limit, else now plus the limit.
struct Deadline {
  bool infinite;
  Clock::time_point at;

  static Deadline After(uint32_t timeout_ms, uint32_t infinite_value) {
    const bool infinite = timeout_ms == infinite_value;
    return {infinite, Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeout_ms)};
  }

  // Milliseconds left (rounded up), 0 when passed, -1 for no limit.
  int RemainingMs() const {
    if (infinite) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
  }
};

// Waits that poll look again after 1 ms, doubling up to this.
inline constexpr int kMaxPollIntervalMs = 10;

// The time to wait before the next look: the interval, or less when the deadline is nearer;
// doubles the interval. 0 when the deadline has passed.
inline int NextPollMs(const Deadline& deadline, int* interval_ms) {
  const int left = deadline.RemainingMs();
  const int wait = left < 0 ? *interval_ms : std::min(left, *interval_ms);
  *interval_ms = std::min(*interval_ms * 2, kMaxPollIntervalMs);
  return wait;
}

// Sleeps before the next look at a lock; false when the deadline has passed.
inline bool SleepBeforeRetry(const Deadline& deadline, int* interval_ms) {
  const int wait = NextPollMs(deadline, interval_ms);
  if (wait == 0) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  return true;
}

}  // namespace platform::process::internal
