// Named mutexes and events shared between processes of the same user.
//
// They behave as the Windows objects of the same kind that our code was written for: an object
// exists while any process holds a handle to it; creating one that exists opens it and says so
// (kErrorAlreadyExists); a mutex belongs to the thread that took it, can be taken again by that
// thread (each take needs a release) and is abandoned when its owner ends without releasing it.
// Each object is a lock file in a private per-user folder (see internal/lock_file.h), so names
// are shared by all sessions of one user and by no other user. Mutexes and events have separate
// namespaces. The prefixes "Global\" and "Local\" are dropped. Names are compared exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "process.h"
#include "win_error.h"

namespace platform::process {

class NamedMutex {
 public:
  NamedMutex();
  ~NamedMutex();
  NamedMutex(NamedMutex&&) noexcept;
  NamedMutex& operator=(NamedMutex&&) noexcept;

  bool valid() const { return shared_ != nullptr; }

  // Takes the mutex, waiting at most `timeout_ms` (kInfinite: no limit; 0: only tries).
  // kSignalled or kAbandoned (the previous owner ended while owning it; the caller now owns it
  // all the same) or kTimeout; kFailed for an invalid handle.
  WaitResult Wait(uint32_t timeout_ms);

  // Gives up one take by the calling thread; kErrorNotOwner when it does not own the mutex.
  WinError Release();

  // Closes the handle. Closing the process's last handle to the mutex while one of its threads
  // owns it abandons it.
  void Close();

  struct Shared;

 private:
  friend WinError CreateMutex(std::u16string_view, bool, NamedMutex*);
  friend WinError OpenMutex(std::u16string_view, NamedMutex*);
  std::shared_ptr<Shared> shared_;
};

// Creates the named mutex, or opens it when it exists. Returns kErrorSuccess when this call
// created it (owned by the calling thread when `initially_owned`), kErrorAlreadyExists when it
// existed (then never owned, whatever `initially_owned` says); `*mutex` is valid in both cases.
// Other results: kErrorInvalidName (empty name), kErrorAccessDenied (the per-user folder or the
// lock file is not ours), or the error of creating the lock file.
WinError CreateMutex(std::u16string_view name, bool initially_owned, NamedMutex* mutex);

// Opens an existing named mutex; kErrorFileNotFound when no process holds a handle to it.
WinError OpenMutex(std::u16string_view name, NamedMutex* mutex);

class NamedEvent {
 public:
  NamedEvent();
  ~NamedEvent();
  NamedEvent(NamedEvent&&) noexcept;
  NamedEvent& operator=(NamedEvent&&) noexcept;

  bool valid() const { return state_ != nullptr; }

  // Sets the event. A manual-reset event stays set and releases every waiter until Reset(); an
  // auto-reset event releases one waiter and is reset by that waiter's Wait.
  WinError Set();
  WinError Reset();

  // Waits until the event is set, at most `timeout_ms` (kInfinite: no limit; 0: only looks),
  // and until `cancel` is set when one is given: kSignalled, kTimeout, kCancelled or kFailed.
  WaitResult Wait(uint32_t timeout_ms, const CancelEvent* cancel = nullptr);

  void Close();

  struct State;

 private:
  friend WinError CreateEvent(std::u16string_view, bool, bool, NamedEvent*);
  friend WinError OpenEvent(std::u16string_view, NamedEvent*);
  std::unique_ptr<State> state_;
};

// Creates the named event, or opens it when it exists. kErrorSuccess when this call created it
// (manual or auto reset, set or not as asked), kErrorAlreadyExists when it existed (the two flags
// are then ignored); `*event` is valid in both cases. Other errors as for CreateMutex.
WinError CreateEvent(std::u16string_view name, bool manual_reset, bool initially_set, NamedEvent* event);

// Opens an existing named event; kErrorFileNotFound when no process holds a handle to it.
WinError OpenEvent(std::u16string_view name, NamedEvent* event);

}  // namespace platform::process
