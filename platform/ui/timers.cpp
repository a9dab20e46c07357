/*
 * Keeps one wxTimer for each (window, id) pair and turns its ticks into kWmTimer messages to the
 * window. SetTimer and KillTimer share a single table without a lock, which also hooks into the
 * window registry so that a destroyed window loses its timers.
 */
#include "timers.h"

#include <wx/app.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "internal/window_registry.h"
#include "messages.h"

namespace platform::ui {
namespace {

class WindowTimer : public wxTimer {
 public:
  WindowTimer(WindowHandle window, std::uintptr_t id) : window_(window), id_(id) {}
  void Notify() override { SendMessage(window_, kWmTimer, id_, 0); }

 private:
  WindowHandle window_;
  std::uintptr_t id_;
};

using TimerKey = std::pair<WindowHandle, std::uintptr_t>;

class TimerTable {
 public:
  static TimerTable& Get() {
    // Made on first use and not deleted, so the `this` held by the destroy hook stays valid.
    static TimerTable* table = new TimerTable;
    return *table;
  }

  bool Set(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
    // Checked before the table is touched: a gone window's destroy hook has already run and would
    // not remove a new entry.
    if (!IsWindow(window)) return false;
    auto& timer = timers_[{window, id}];
    if (!timer) timer = std::make_unique<WindowTimer>(window, id);
    // Start takes an int, hence the upper bound: 0 becomes 10, 3000000000 becomes 2147483647.
    int period = static_cast<int>(std::clamp<std::uint32_t>(periodMs, kMinimumTimerPeriodMs, INT32_MAX));
    return timer->Start(period, wxTIMER_CONTINUOUS);
  }

  bool Kill(WindowHandle window, std::uintptr_t id) {
    auto found = timers_.find({window, id});
    if (found == timers_.end()) return false;
    // Retire takes ownership first, so the erase below destroys only an empty pointer.
    Retire(std::move(found->second));
    timers_.erase(found);
    return true;
  }

  void DropWindow(WindowHandle window) {
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->first.first == window) {
        Retire(std::move(it->second));
        it = timers_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  TimerTable() {
    internal::WindowRegistry::Get().AddDestroyHook(
        [this](WindowHandle window) { DropWindow(window); });
  }

  // A timer may be killed from inside its own Notify, so it is stopped at once and deleted
  // later, outside the call.
  static void Retire(std::unique_ptr<WindowTimer> timer) {
    timer->Stop();
    if (wxTheApp) {
      // The lambda does nothing; the timer is freed with its capture. CallAfter needs a copyable
      // functor, which a unique_ptr capture would prevent.
      wxTheApp->CallAfter([doomed = std::shared_ptr<WindowTimer>(std::move(timer))] {});
    }
  }

  std::map<TimerKey, std::unique_ptr<WindowTimer>> timers_;
};

}  // namespace

bool SetTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
  return TimerTable::Get().Set(window, id, periodMs);
}

bool KillTimer(WindowHandle window, std::uintptr_t id) { return TimerTable::Get().Kill(window, id); }

}  // namespace platform::ui
