// One process-wide timer thread that posts a message to registered windows at fixed periods,
// without a system timer and without a message loop of its own. The dialog kit uses it for
// message boxes that close themselves after a time-out.
//
// The thread starts on first use and is stopped when the process ends. It passes over the
// registrations once per tick (100 ms); a registration fires every max(1, round(period / tick))
// passes and posts kTicTimerMessage with its parameter as wParam and 0 as lParam. A registration
// whose window has gone is dropped on the next pass.
#pragma once

#include <cstdint>
#include <memory>

#include "qvs_window_target.h"

inline constexpr uint32_t kTicTimerMessage = 0x8C1D;
inline constexpr uint32_t kTicTimerTickMs = 100;
inline constexpr int kTicTimerSlots = 100;

// Registers the target with the parameter and period, or renews the registration of that target
// and parameter (the countdown starts again with the new period). Starts the timer on first use.
// False while the timer shuts down or could not start, when the target's window no longer exists,
// and when all 100 slots are taken (a failed check).
bool AddTicTimerCallback(const std::shared_ptr<platform::ui::IQvsWindowTarget>& target, int parameter, uint32_t periodMs);

// Removes the registration of that target and parameter; false when there is none or the timer
// is unavailable.
bool RemoveTicTimerCallback(const std::shared_ptr<platform::ui::IQvsWindowTarget>& target, int parameter);

// The number of registrations held (for tests and diagnostics).
int TicTimerRegistrationCount();

// The time source of the timer thread, in milliseconds: the steady clock unless another is
// installed. Implementations are safe for use from several threads.
class ITicTimerClock {
 public:
  virtual ~ITicTimerClock() = default;
  virtual uint64_t NowMs() = 0;
  // Blocks until NowMs() has reached `deadlineMs` or Wake() was called (a wake not yet
  // consumed ends the next wait at once).
  virtual void WaitUntil(uint64_t deadlineMs) = 0;
  virtual void Wake() = 0;
};

// Installs the timer's clock (null: the steady clock) and starts the timer when it has not run
// yet. The next pass comes one tick after the clock's present time. A test installs a clock that
// it moves on by hand, so passes happen exactly when it says.
void SetTicTimerClock(std::shared_ptr<ITicTimerClock> clock);

// The number of passes over the registrations made so far, and a wait until that number exceeds
// `passes` (false when `limitMs` of the steady clock ran out first, or the timer is unavailable).
uint64_t TicTimerPassCount();
bool WaitForTicTimerPassAfter(uint64_t passes, uint32_t limitMs);
