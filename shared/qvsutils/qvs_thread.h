// Process-level thread services: the crash spin lock, thread names, joining with a time limit and
// starting threads under the crash guard.
#pragma once

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <functional>

// A lock for crash handling: it takes no system lock and allocates nothing, so a signal handler
// may use it. Lock() changes the byte from 0 to 1, sleeping 10 ms between attempts; Unlock()
// stores 0.
class QvsSpinLock {
 public:
  void Lock();
  void Unlock();
  bool IsLocked() const { return m_state.load() != 0; }

 private:
  std::atomic<uint8_t> m_state{0};
};

// The kernel's id of the calling thread.
uint32_t QvsCurrentThreadId();

// Names a thread of this process for debuggers and tools (the kernel keeps the first 15 bytes).
// `threadId` is a kernel thread id; 0 names the calling thread. Failures are ignored.
void SetThreadName(uint32_t threadId, const char* name);

// Joins a joinable thread, waiting at most the larger of `timeoutMs` and 5000 ms; a time-out below
// 5000 ms is a failed check. When the thread does not end in time, a failed check with
// `description` is logged and the process ends at once with exit code 1: the log is finished and
// no exit handler runs (this is called from static destructors, where exit() must not be called
// again). Returns true.
bool QvsJoinThread(boost::thread& thread, int64_t timeoutMs, const char* description);

// Gives the calling thread an alternate signal stack of 64 KiB or more, so that a crash, even a
// stack overflow, reaches the crash handler (see qvs_crash.h). The stack is freed when the thread
// ends. Idempotent.
void QvsInstallThreadCrashStack();

// Starts a thread that runs `fn` with its own alternate signal stack. A crash on the thread ends
// the whole process through the crash handler, like a crash on any other thread.
boost::thread QvsStartThread(std::function<void()> fn);
