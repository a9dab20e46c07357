#include "tic_timer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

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

// The steady clock; waits end early when woken.
class SteadyClock final : public ITicTimerClock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void WaitUntil(uint64_t deadlineMs) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (m_woken) break;
      const uint64_t now = NowMs();
      if (now >= deadlineMs) break;
      m_condition.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
    }
    m_woken = false;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    m_condition.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_woken = false;
};

struct TimerCore {
  std::array<Slot, kTicTimerSlots> slots;
  std::recursive_mutex lock;  // recursive: a target may call back into the timer from its post
  std::atomic<uint8_t> stop{0};
  uint32_t tick = kTicTimerTickMs;
  int count = 0;
  // The clock and the time of the next pass on it; guarded by `lock`.
  std::shared_ptr<ITicTimerClock> clock = std::make_shared<SteadyClock>();
  uint64_t nextPassMs = 0;
  // Passes made; guarded by passLock, announced through passDone.
  std::mutex passLock;
  std::condition_variable passDone;
  uint64_t passes = 0;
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

// One pass over the registrations: posts to those whose countdown ran out, drops gone windows.
void MakePass(TimerCore& core) {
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

// Passes one tick apart on the core's clock. A pass that comes late is not made up for: the next
// one is a tick after it.
void RunTimerLoop(TimerCore& core) {
  while (!core.stop.load()) {
    std::shared_ptr<ITicTimerClock> clock;
    uint64_t next;
    {
      std::lock_guard<std::recursive_mutex> guard(core.lock);
      clock = core.clock;
      next = core.nextPassMs;
    }
    clock->WaitUntil(next);
    if (core.stop.load()) break;
    {
      std::lock_guard<std::recursive_mutex> guard(core.lock);
      if (clock != core.clock || next != core.nextPassMs) continue;  // another clock: start over
      const uint64_t now = clock->NowMs();
      if (now < next) continue;  // woken early
      MakePass(core);
      core.nextPassMs = next + core.tick > now ? next + core.tick : now + core.tick;
    }
    {
      std::lock_guard<std::mutex> guard(core.passLock);
      ++core.passes;
    }
    core.passDone.notify_all();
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
      {
        std::lock_guard<std::recursive_mutex> guard(m_core->lock);
        m_core->clock->Wake();
      }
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
    core->nextPassMs = core->clock->NowMs() + core->tick;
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

void SetTicTimerClock(std::shared_ptr<ITicTimerClock> clock) {
  TimerCore* core = Manager().Core();
  if (!core) return;
  if (!clock) clock = std::make_shared<SteadyClock>();
  std::shared_ptr<ITicTimerClock> old;
  {
    std::lock_guard<std::recursive_mutex> guard(core->lock);
    old = std::exchange(core->clock, clock);
    core->nextPassMs = core->clock->NowMs() + core->tick;
  }
  old->Wake();  // the timer thread may be waiting on the old clock
}

uint64_t TicTimerPassCount() {
  TimerCore* core = Manager().Core();
  if (!core) return 0;
  std::lock_guard<std::mutex> guard(core->passLock);
  return core->passes;
}

bool WaitForTicTimerPassAfter(uint64_t passes, uint32_t limitMs) {
  TimerCore* core = Manager().Core();
  if (!core) return false;
  std::unique_lock<std::mutex> lock(core->passLock);
  return core->passDone.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return core->passes > passes; });
}
