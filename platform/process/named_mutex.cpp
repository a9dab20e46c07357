// Named mutexes on lock files. Across processes the owner is whoever holds the exclusive lock on
// kOwnerByte; content byte kOwnedFlag is '1' while an owner holds it, so the next owner can tell
// that the last one ended without releasing (abandoned). Inside one process all handles to a
// name share one open of the file (the registry below), and ownership belongs to a thread.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "internal/deadline.h"
#include "internal/lock_file.h"
#include "named_sync.h"

namespace platform::process {

using internal::kOwnerByte;
using internal::LockFile;

namespace {
constexpr off_t kOwnedFlag = 0;
}  // namespace

struct NamedMutex::Shared {
  std::string key;  // the lock file's name
  LockFile file;
  int handles = 0;  // open NamedMutex objects of this process; guarded by the registry lock

  std::mutex mutex;  // guards the owner and the count of takes
  std::condition_variable released;
  std::thread::id owner;  // no thread: not owned in this process
  uint32_t takes = 0;     // 0 while `owner` still waits for the file lock
};

namespace {

// The process's open mutexes by lock file name. Opening and closing the last handle happen under
// its lock, so that a name is never open twice in one process.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<NamedMutex::Shared>> open;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: handles may close during exit
  return *registry;
}

WinError OpenNamedMutex(std::u16string_view name, bool create, bool initially_owned,
                        std::shared_ptr<NamedMutex::Shared>* out) {
  const std::string key = internal::ObjectFileName("mutex", name);
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (auto it = registry.open.find(key); it != registry.open.end()) {
    ++it->second->handles;
    *out = it->second;
    return create ? kErrorAlreadyExists : kErrorSuccess;
  }
  auto shared = std::make_shared<NamedMutex::Shared>();
  shared->key = key;
  bool created = false;
  // The first handle starts from a clean file, owned already when asked for.
  auto init = [initially_owned](LockFile& file) -> WinError {
    if (ftruncate(file.fd(), 0) != 0) return WinErrorFromErrno(errno);
    if (!initially_owned) return kErrorSuccess;
    if (!file.TryLock(kOwnerByte, true)) return kErrorSharingViolation;
    return file.WriteByte(kOwnedFlag, '1');
  };
  if (WinError err = internal::OpenObject("mutex", name, create, &shared->file, &created, init)) return err;
  if (created && initially_owned) {
    shared->owner = std::this_thread::get_id();
    shared->takes = 1;
  }
  shared->handles = 1;
  registry.open[key] = shared;
  *out = shared;
  return create && !created ? kErrorAlreadyExists : kErrorSuccess;
}

}  // namespace

NamedMutex::NamedMutex() = default;
NamedMutex::~NamedMutex() { Close(); }
NamedMutex::NamedMutex(NamedMutex&& other) noexcept = default;
NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Close();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

void NamedMutex::Close() {
  if (!shared_) return;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  if (--shared_->handles == 0) {
    registry.open.erase(shared_->key);
    shared_->file.Close();  // releases the locks of this process; an owned mutex is abandoned
  }
  shared_.reset();
}

WaitResult NamedMutex::Wait(uint32_t timeout_ms) {
  if (!shared_) return WaitResult::kFailed;
  Shared& s = *shared_;
  const std::thread::id me = std::this_thread::get_id();
  const internal::Deadline deadline = internal::Deadline::After(timeout_ms, kInfinite);

  // First become the owner inside this process...
  std::unique_lock lock(s.mutex);
  if (s.owner == me) {
    ++s.takes;
    return WaitResult::kSignalled;
  }
  auto free = [&] { return s.owner == std::thread::id(); };
  if (deadline.infinite) {
    s.released.wait(lock, free);
  } else if (!s.released.wait_until(lock, deadline.at, free)) {
    return WaitResult::kTimeout;
  }
  s.owner = me;
  s.takes = 0;
  lock.unlock();

  // ...then across processes. A lock wait cannot be limited in time, so poll at a short interval.
  WaitResult result = WaitResult::kTimeout;
  int interval = 1;
  for (;;) {
    if (s.file.TryLock(kOwnerByte, true)) {
      result = s.file.ReadByte(kOwnedFlag, '0') == '1' ? WaitResult::kAbandoned : WaitResult::kSignalled;
      s.file.WriteByte(kOwnedFlag, '1');
      break;
    }
    if (errno != EAGAIN && errno != EACCES) {
      result = WaitResult::kFailed;
      break;
    }
    if (!internal::SleepBeforeRetry(deadline, &interval)) break;
  }

  lock.lock();
  if (result == WaitResult::kSignalled || result == WaitResult::kAbandoned) {
    s.takes = 1;
  } else {
    s.owner = std::thread::id();
    s.released.notify_one();
  }
  return result;
}

WinError NamedMutex::Release() {
  if (!shared_) return kErrorInvalidHandle;
  Shared& s = *shared_;
  std::lock_guard lock(s.mutex);
  if (s.owner != std::this_thread::get_id() || s.takes == 0) return kErrorNotOwner;
  if (--s.takes > 0) return kErrorSuccess;
  s.file.WriteByte(kOwnedFlag, '0');
  s.file.Unlock(kOwnerByte);
  s.owner = std::thread::id();
  s.released.notify_one();
  return kErrorSuccess;
}

WinError CreateMutex(std::u16string_view name, bool initially_owned, NamedMutex* mutex) {
  mutex->Close();
  return OpenNamedMutex(name, true, initially_owned, &mutex->shared_);
}

WinError OpenMutex(std::u16string_view name, NamedMutex* mutex) {
  mutex->Close();
  return OpenNamedMutex(name, false, false, &mutex->shared_);
}

}  // namespace platform::process
