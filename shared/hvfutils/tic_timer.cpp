#include "tic_timer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "qvs_log.h"
#include "qvs_thread.h"

using platform::ui::IQvsWindowTarget;

namespace {

struct Slot {
  std::shared_ptr<IQvsWindowTarget> target;
  int parameter = 0;
  uint32_t period = 0;
  uint32_t periodTicks = 0;
  int64_t countdown = 0;
};

struct TimerCore {
  std::array<Slot, kTicTimerSlots> slots;
  std::recursive_mutex lock;  // recursive: a target may call back into the timer from its post
  std::atomic<uint8_t> stop{0};
  uint32_t tick = kTicTimerTickMs;
  int count = 0;
};

// An auto-reset event: the starting thread waits until the timer thread runs.
class StartEvent {
 public:
  void Set() {
    boost::unique_lock<boost::mutex> lock(m_mutex);
    m_set = true;
    m_condition.notify_all();
  }
  void Wait() {
    boost::unique_lock<boost::mutex> lock(m_mutex);
    while (!m_set) m_condition.wait(lock);
    m_set = false;
  }

 private:
  boost::mutex m_mutex;
  boost::condition_variable m_condition;
  bool m_set = false;
};

void ClearSlot(TimerCore& core, Slot& slot) {
  slot = Slot{};
  --core.count;
}

void RunTimerLoop(TimerCore& core) {
  using Clock = std::chrono::steady_clock;
  const auto tick = std::chrono::milliseconds(core.tick);
  std::this_thread::sleep_for(tick);
  auto start = Clock::now();
  while (!core.stop.load()) {
    {
      std::lock_guard<std::recursive_mutex> guard(core.lock);
      int visited = 0;
      for (Slot& slot : core.slots) {
        if (visited >= core.count || core.stop.load()) break;
        if (!slot.target) continue;
        ++visited;
        if (!slot.target->IsWindow()) {
          ClearSlot(core, slot);
          continue;
        }
        if (--slot.countdown <= 0) {
          slot.countdown = slot.periodTicks;
          // Copy: the target may remove its own registration while it posts.
          const std::shared_ptr<IQvsWindowTarget> target = slot.target;
          target->PostMessage(kTicTimerMessage, static_cast<uintptr_t>(static_cast<uint32_t>(slot.parameter)), 0);
        }
      }
    }
    if (core.stop.load()) break;
    const auto elapsed = Clock::now() - start;
    if (elapsed >= Clock::duration::zero() && elapsed < tick) std::this_thread::sleep_for(tick - elapsed);
    start = Clock::now();
  }
}

// Owns the timer thread and its core; destroyed at process exit, which stops the thread.
class TimerManager {
 public:
  ~TimerManager() {
    std::lock_guard<std::mutex> guard(m_startLock);
    m_terminating = true;
    if (m_core && m_thread) {
      m_core->stop.exchange(1);
      QvsJoinThread(*m_thread, 5000, "Terminating TicTimer");
      m_thread.reset();
      m_core.reset();
    }
  }

  // The core, starting the timer when there is none; null while shutting down or when the start
  // failed.
  TimerCore* Core() {
    std::lock_guard<std::mutex> guard(m_startLock);
    if (m_terminating) {
      DbgChk("TicTimer", 401, "");
      return m_core.get();
    }
    if (m_thread && m_core) return m_core.get();
    auto event = std::make_shared<StartEvent>();
    m_core = std::make_unique<TimerCore>();
    TimerCore* core = m_core.get();
    try {
      m_thread = std::make_unique<boost::thread>(QvsStartThread([event, core] {
        SetThreadName(0, "TicTimer");
        event->Set();
        RunTimerLoop(*core);
      }));
    } catch (const std::exception&) {
      m_core.reset();
      return nullptr;
    }
    event->Wait();
    return m_core.get();
  }

 private:
  std::mutex m_startLock;
  bool m_terminating = false;
  std::unique_ptr<boost::thread> m_thread;
  std::unique_ptr<TimerCore> m_core;
};

TimerManager& Manager() {
  static TimerManager manager;
  return manager;
}

}  // namespace

bool AddTicTimerCallback(const std::shared_ptr<IQvsWindowTarget>& target, int parameter, uint32_t periodMs) {
  TimerCore* core = Manager().Core();
  if (!core || !target || !target->IsWindow()) return false;
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  Slot* chosen = nullptr;
  Slot* firstFree = nullptr;
  for (Slot& slot : core->slots) {
    if (slot.target == target && slot.parameter == parameter) {
      chosen = &slot;
      break;
    }
    if (!slot.target && !firstFree) firstFree = &slot;
  }
  const bool renewed = chosen != nullptr;
  if (!chosen) chosen = firstFree;
  if (!chosen) {
    DbgChk("TicTimer", 175, "");
    return false;
  }
  chosen->target = target;
  chosen->parameter = parameter;
  chosen->period = periodMs;
  chosen->periodTicks = (periodMs + core->tick / 2) / core->tick;
  chosen->countdown = chosen->periodTicks;
  // A renewed registration keeps its one place in the count.
  if (!renewed) ++core->count;
  return true;
}

bool RemoveTicTimerCallback(const std::shared_ptr<IQvsWindowTarget>& target, int parameter) {
  TimerCore* core = Manager().Core();
  if (!core || !target) return false;
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  for (Slot& slot : core->slots) {
    if (slot.target == target && slot.parameter == parameter) {
      ClearSlot(*core, slot);
      return true;
    }
  }
  return false;
}

int TicTimerRegistrationCount() {
  TimerCore* core = Manager().Core();
  if (!core) return 0;
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->count;
}
