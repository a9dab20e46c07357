// Named events on lock files. Content byte kKindOffset says 'M' (manual reset) or 'A' (auto
// reset), kStateOffset '1' (set) or '0'. Every change and every look happens under the
// exclusive lock on kOwnerByte, so an auto-reset event releases exactly one waiter. Waiters
// watch the file with inotify and look again when it changes (and every kRecheckMs regardless).
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "internal/deadline.h"
#include "internal/lock_file.h"
#include "internal/testing_hooks.h"
#include "named_sync.h"

namespace platform::process {

using internal::kOwnerByte;
using internal::LockFile;

namespace {
constexpr off_t kKindOffset = 0;
constexpr off_t kStateOffset = 1;
constexpr int kRecheckMs = 100;
std::atomic<bool> g_inotify_disabled{false};
}  // namespace

void internal::DisableInotifyForTesting(bool disabled) { g_inotify_disabled.store(disabled); }

struct NamedEvent::State {
  LockFile file;
  std::mutex mutex;  // the file lock does not exclude threads that share this handle

  // Runs `change` on the state byte under the state lock.
  template <typename Change>
  WinError Locked(Change change) {
    std::lock_guard lock(mutex);
    if (WinError err = file.Lock(kOwnerByte, true)) return err;
    const WinError err = change();
    file.Unlock(kOwnerByte);
    return err;
  }

  // Takes the set state: true when the event was set (an auto-reset event is reset by this).
  bool TryConsume(WinError* error) {
    bool was_set = false;
    *error = Locked([&]() -> WinError {
      was_set = file.ReadByte(kStateOffset, '0') == '1';
      if (was_set && file.ReadByte(kKindOffset, 'M') == 'A') return file.WriteByte(kStateOffset, '0');
      return kErrorSuccess;
    });
    return was_set;
  }
};

NamedEvent::NamedEvent() = default;
NamedEvent::~NamedEvent() = default;
NamedEvent::NamedEvent(NamedEvent&&) noexcept = default;
NamedEvent& NamedEvent::operator=(NamedEvent&&) noexcept = default;

void NamedEvent::Close() { state_.reset(); }

WinError NamedEvent::Set() {
  if (!state_) return kErrorInvalidHandle;
  return state_->Locked([&] { return state_->file.WriteByte(kStateOffset, '1'); });
}

WinError NamedEvent::Reset() {
  if (!state_) return kErrorInvalidHandle;
  return state_->Locked([&] { return state_->file.WriteByte(kStateOffset, '0'); });
}

WaitResult NamedEvent::Wait(uint32_t timeout_ms, const CancelEvent* cancel) {
  if (!state_) return WaitResult::kFailed;
  const internal::Deadline deadline = internal::Deadline::After(timeout_ms, kInfinite);

  // Watch before the first look, so that a change between the look and the wait is not missed.
  int watch = g_inotify_disabled.load() ? -1 : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0 && inotify_add_watch(watch, state_->file.path().c_str(), IN_MODIFY) < 0) {
    close(watch);
    watch = -1;
  }
  WaitResult result = WaitResult::kFailed;
  int interval = 1;
  for (;;) {
    WinError error = kErrorSuccess;
    if (state_->TryConsume(&error)) {
      result = WaitResult::kSignalled;
      break;
    }
    if (error) break;
    if (cancel && cancel->IsSet()) {
      result = WaitResult::kCancelled;
      break;
    }
    // Without inotify (or a cancel descriptor) poll at a short interval.
    const bool watched = watch >= 0 && (!cancel || cancel->fd() >= 0);
    int wait_ms = deadline.RemainingMs();
    if (wait_ms == 0) {
      result = WaitResult::kTimeout;
      break;
    }
    wait_ms = watched ? (wait_ms < 0 ? kRecheckMs : std::min(wait_ms, kRecheckMs))
                      : internal::NextPollMs(deadline, &interval);
    pollfd fds[2];
    nfds_t n = 0;
    if (watch >= 0) fds[n++] = {watch, POLLIN, 0};
    if (cancel && cancel->fd() >= 0) fds[n++] = {cancel->fd(), POLLIN, 0};
    if (poll(fds, n, wait_ms) < 0 && errno != EINTR) break;
    if (watch >= 0) {
      char events[4096];
      while (read(watch, events, sizeof events) > 0) {
      }
    }
  }
  if (watch >= 0) close(watch);
  return result;
}

WinError CreateEvent(std::u16string_view name, bool manual_reset, bool initially_set, NamedEvent* event) {
  event->Close();
  auto state = std::make_unique<NamedEvent::State>();
  bool created = false;
  auto init = [&](LockFile& file) -> WinError {
    if (ftruncate(file.fd(), 0) != 0) return WinErrorFromErrno(errno);
    if (WinError err = file.WriteByte(kKindOffset, manual_reset ? 'M' : 'A')) return err;
    return file.WriteByte(kStateOffset, initially_set ? '1' : '0');
  };
  if (WinError err = internal::OpenObject("event", name, true, &state->file, &created, init)) return err;
  event->state_ = std::move(state);
  return created ? kErrorSuccess : kErrorAlreadyExists;
}

WinError OpenEvent(std::u16string_view name, NamedEvent* event) {
  event->Close();
  auto state = std::make_unique<NamedEvent::State>();
  bool created = false;
  auto no_init = [](LockFile&) { return kErrorSuccess; };
  if (WinError err = internal::OpenObject("event", name, false, &state->file, &created, no_init)) return err;
  event->state_ = std::move(state);
  return kErrorSuccess;
}

}  // namespace platform::process
