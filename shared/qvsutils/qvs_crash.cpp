#include "qvs_crash.h"

#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "process.h"
#include "qvs_crash_io.h"
#include "qvs_thread.h"

namespace qvs::fault_handling {

using detail::CrashLogFlush;
using detail::CrashLogLine;
using detail::SafeText;

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr uintptr_t kStackGuardReach = 1024 * 1024;  // below the stack, still an overflow

// One guarded call on the current thread; guards nest.
struct GuardFrame {
  sigjmp_buf jump;
  const char* file;
  int line;
  EQvsCrashAction action;
  GuardFrame* outer;
};

// Read from the signal handler: initial-exec TLS never allocates on access.
__attribute__((tls_model("initial-exec"))) thread_local GuardFrame* t_guard = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t t_stackLow = 0;
__attribute__((tls_model("initial-exec"))) thread_local uintptr_t t_stackHigh = 0;

// The library's crash flag and spin lock, and those of the process-level handler.
std::atomic<uint8_t> g_crashFlag{0};
QvsSpinLock g_crashLock;
std::atomic<uint8_t> g_threadCrashFlag{0};
QvsSpinLock g_threadCrashLock;
std::atomic<void (*)()> g_unhandledCrashHook{nullptr};

// Reads a small /proc file into `buffer` (NUL-terminated); the number of bytes.
size_t ReadSmallFile(const char* path, char* buffer, size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t total = 0;
  while (total + 1 < size) {
    const ssize_t n = ::read(fd, buffer + total, size - 1 - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  ::close(fd);
  buffer[total] = '\0';
  return total;
}

// The number after `key` in a /proc text, 0 when absent.
uint64_t NumberAfter(const char* text, const char* key) {
  const size_t keyLength = detail::SafeStrLen(key);
  for (const char* p = text; *p; ++p) {
    if ((p == text || p[-1] == '\n') && __builtin_strncmp(p, key, keyLength) == 0) {
      p += keyLength;
      while (*p == ' ' || *p == '\t') ++p;
      uint64_t value = 0;
      while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint64_t>(*p++ - '0');
      return value;
    }
  }
  return 0;
}

uint32_t Clamp32(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

// The available physical memory and the address space still free to the process, in bytes,
// clamped to 32 bits as the log line prints them.
void MemoryStatus(uint32_t* freeMemory, uint32_t* freeVirtual) {
  char text[4096];
  ReadSmallFile("/proc/meminfo", text, sizeof text);
  *freeMemory = Clamp32(NumberAfter(text, "MemAvailable:") * 1024);
  ReadSmallFile("/proc/self/status", text, sizeof text);
  const uint64_t used = NumberAfter(text, "VmSize:") * 1024;
  struct rlimit limit = {};
  uint64_t total = uint64_t{1} << 47;  // the user address space of a 64-bit process
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) total = limit.rlim_cur;
  *freeVirtual = Clamp32(total > used ? total - used : 0);
}

void CrashSignalHandler(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  CrashInfo crash;
  crash.code = CrashCodeOfSignal(signal, info);
  crash.signal = signal;
  crash.info = info;
  crash.context = context;
  for (GuardFrame* guard = t_guard; guard; guard = guard->outer) {
    if (handleCrash(&crash, guard->file, guard->line, guard->action) != 1) continue;
    // The guard's handler: the fatal stop with its action, then the guarded call gives 0.
    QvsFatalError(guard->action);
    t_guard = guard->outer;
    siglongjmp(guard->jump, 1);
  }
  // No guard took the crash: it ends the process, like a crash on any thread.
  if (crash.code != 0 && crash.code != kQvsFloatStackCheck && !IsDebuggerPresent()) {
    if (g_threadCrashFlag.load()) EndProcessNow(kQvsCrashInCrashExitCode);
    g_threadCrashLock.Lock();
    g_threadCrashFlag.store(1);
    handleCrash(&crash, __FILE__, __LINE__, eCrashTerminate);
    if (void (*hook)() = g_unhandledCrashHook.load()) hook();
    EndProcessNow(kQvsCrashExitCode);
  }
  // Passed on: the signal's default action (a core dump or the end by the signal).
  struct sigaction dflt = {};
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  sigaction(signal, &dflt, nullptr);
  raise(signal);
  errno = savedErrno;
}

}  // namespace

uint32_t CrashCodeOfSignal(int signal, const siginfo_t* info) {
  const int code = info ? info->si_code : 0;
  switch (signal) {
    case SIGSEGV: {
      const uintptr_t address = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
      if (t_stackLow && address < t_stackLow && address + kStackGuardReach >= t_stackLow) return kQvsStackOverflow;
      return kQvsAccessViolation;
    }
    case SIGBUS: return kQvsInPageError;
    case SIGILL: return kQvsIllegalInstruction;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return kQvsIntegerDivideByZero;
        case FPE_INTOVF: return kQvsIntegerOverflow;
        case FPE_FLTDIV: return kQvsFloatDivideByZero;
        default: return kQvsFloatInvalidOperation;
      }
    case SIGABRT: return kQvsFatalAppExit;
    default: return 0;
  }
}

bool IsDebuggerPresent() {
  char text[4096];
  ReadSmallFile("/proc/self/status", text, sizeof text);
  return NumberAfter(text, "TracerPid:") != 0;
}

void SetUnhandledCrashHook(void (*hook)()) { g_unhandledCrashHook.store(hook); }

bool IsCrashing() { return g_crashFlag.load() != 0; }

uint32_t handleCrash(const CrashInfo* crash, const char* file, int line, EQvsCrashAction action) {
  if (IsDebuggerPresent()) return 0;
  const uint32_t code = crash ? crash->code : 0;
  if (code == 0) return 0;
  char buffer[768];
  SafeText text(buffer, sizeof buffer);
  if (code == kQvsStackOverflow || code == kQvsFloatStackCheck) {
    text.Add("STACKOVERFLOW at ").Add(file ? file : "(null)").Add("@").AddSigned(line);
    CrashLogLine(text.c_str());
    CrashLogFlush();
  }
  if (g_crashFlag.load()) EndProcessNow(kQvsCrashInCrashExitCode);
  g_crashLock.Lock();
  g_crashFlag.store(1);
  text.Clear();
  text.Add("APPCRASH (").AddHex(code).Add(" in THR#").AddHex(QvsCurrentThreadId()).Add(") at ");
  text.Add(file ? file : "(null)").Add("@").AddSigned(line);
  CrashLogLine(text.c_str());
  uint32_t freeMemory = 0, freeVirtual = 0;
  MemoryStatus(&freeMemory, &freeVirtual);
  text.Clear();
  text.Add("Free Memory: ").AddDec(freeMemory).Add(" bytes, Free VM: ").AddDec(freeVirtual).Add(" bytes");
  CrashLogLine(text.c_str());
  CrashLogFlush();
  WriteCrashDump(crash);
  CrashLogFlush();
  g_crashFlag.store(0);
  g_crashLock.Unlock();
  if (code == kQvsFloatStackCheck) return 0;
  return action == eCrashPassOn ? 0 : 1;
}

void EndProcessNow(uint32_t code) {
  g_crashFlag.store(1);
  CrashLogLine("Logging finished");
  CrashLogFlush();
  platform::process::TerminateCurrentProcess(code);
}

void NoteThreadStack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    t_stackLow = reinterpret_cast<uintptr_t>(low);
    t_stackHigh = t_stackLow + size;
  }
  pthread_attr_destroy(&attr);
}

bool InstallCrashHandlers() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // One crash at a time per thread: the other crash signals wait while the handler runs.
    for (int signal : kCrashSignals) sigaddset(&action.sa_mask, signal);
    installed = true;
    for (int signal : kCrashSignals) installed = sigaction(signal, &action, nullptr) == 0 && installed;
  });
  QvsInstallThreadCrashStack();
  PrepareCrashDump();
  return installed;
}

}  // namespace qvs::fault_handling

void QvsFatalError(EQvsCrashAction action) {
  if (qvs::fault_handling::IsDebuggerPresent()) {
    raise(SIGTRAP);
    return;
  }
  if (action == eCrashTerminate) qvs::fault_handling::EndProcessNow(kQvsCrashExitCode);
}

namespace {

// Runs the guarded function with its guard innermost; the outer guard is back in place however the
// call ends (an exception included).
int RunGuarded(qvs::fault_handling::GuardFrame* frame, const std::function<int()>& fn) {
  struct Restore {
    qvs::fault_handling::GuardFrame* outer;
    ~Restore() { qvs::fault_handling::t_guard = outer; }
  } restore{frame->outer};
  qvs::fault_handling::t_guard = frame;
  return fn();
}

}  // namespace

int QvsGuardedCall(const char* file, int line, EQvsCrashAction action, const std::function<int()>& fn) {
  using namespace qvs::fault_handling;
  GuardFrame frame;
  frame.file = file;
  frame.line = line;
  frame.action = action;
  frame.outer = t_guard;
  if (sigsetjmp(frame.jump, 1) != 0) {
    // Back from a handled crash: the next dump needs fresh paths.
    PrepareCrashDump();
    return 0;
  }
  return RunGuarded(&frame, fn);
}
