/*
 * Thread helpers: a sleeping lock, thread naming, a join with a time limit, and thread start with
 * an alternate signal stack. QvsStartThread installs that stack inside the new thread before
 * running the caller's function, and a thread-local object gives the memory back when the thread
 * ends. A thread started another way has to call QvsInstallThreadCrashStack itself.
 */
#include "qvs_thread.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "qvs_crash.h"
#include "qvs_log.h"

// Retries every 10 ms until the state goes from 0 to 1. The owner is not recorded, so a thread
// that locks twice waits forever.
void QvsSpinLock::Lock() {
  for (;;) {
    // Reset on each pass, because a failed exchange stores the current 1 here; comparing with that
    // would then take a held lock.
    uint8_t expected = 0;
    if (m_state.compare_exchange_strong(expected, 1)) return;
    const struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void QvsSpinLock::Unlock() { m_state.exchange(0); }

uint32_t QvsCurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void SetThreadName(uint32_t threadId, const char* name) {
  if (name == nullptr) return;
  // Linux thread names hold 15 characters plus the NUL; longer names are cut.
  char shortName[16];
  std::snprintf(shortName, sizeof shortName, "%s", name);
  if (threadId == 0 || threadId == QvsCurrentThreadId()) {
    prctl(PR_SET_NAME, shortName, 0, 0, 0);
    return;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", threadId);
  if (FILE* f = std::fopen(path, "w")) {
    std::fputs(shortName, f);
    std::fclose(f);
  }
}

bool QvsJoinThread(boost::thread& thread, int64_t timeoutMs, const char* description) {
  if (!thread.joinable()) return true;
  // Raises short limits, including 0 and negative ones, to 5 seconds.
  if (timeoutMs < 5000) {
    DbgChk("qvs_thread_utils", 30, "");
    timeoutMs = 5000;
  }
  if (!thread.try_join_for(boost::chrono::milliseconds(timeoutMs))) {
    DbgChk("qvs_thread_utils", 44, description ? description : "");
    qvs::fault_handling::EndProcessNow(1);
  }
  return true;
}

namespace {

// The alternate signal stack of one thread, released when the thread ends.
class ThreadCrashStack {
 public:
  ThreadCrashStack() {
    // With SIGSTKSZ at 8192, four times that is 32768, so the 65536 minimum applies.
    const size_t size = std::max<size_t>(64 * 1024, static_cast<size_t>(SIGSTKSZ) * 4);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t ss = {};
    ss.ss_sp = memory;
    ss.ss_size = size;
    if (sigaltstack(&ss, nullptr) != 0) {
      munmap(memory, size);
      return;
    }
    // Set only once the stack is installed, so the destructor skips a failed setup.
    m_memory = memory;
    m_size = size;
  }
  ~ThreadCrashStack() {
    if (!m_memory) return;
    stack_t ss = {};
    ss.ss_flags = SS_DISABLE;
    // Disabled before unmapping, or a late signal could run on freed memory.
    sigaltstack(&ss, nullptr);
    munmap(m_memory, m_size);
  }
  ThreadCrashStack(const ThreadCrashStack&) = delete;
  ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

 private:
  void* m_memory = nullptr;
  size_t m_size = 0;
};

}  // namespace

void QvsInstallThreadCrashStack() {
  // A stack that the sanitizer runtime or another library installed already is kept.
  stack_t current = {};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= 64 * 1024) return;
  static thread_local ThreadCrashStack stack;
  (void)stack;
  qvs::fault_handling::NoteThreadStack();
}

boost::thread QvsStartThread(std::function<void()> fn) {
  return boost::thread([fn = std::move(fn)] {
    QvsInstallThreadCrashStack();
    fn();
  });
}
