// A program that crashes in the way its first argument names, for the crash-handling tests.
// Usage: qvs_crash_child <mode> <folder>; the log goes to <folder>/logs and the dumps below
// <folder>/appdata.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "qvs_crash.h"
#include "qvs_dirs.h"
#include "qvs_log.h"
#include "qvs_thread.h"
#include "utf.h"

namespace {

// An address no mapping holds; not null, so that the sanitizers leave the store to the hardware.
volatile uintptr_t g_unmappedAddress = 16;
volatile int g_zero = 0;  // read at run time, so that no crash is optimised away

int CrashSegv() {
  *reinterpret_cast<volatile int*>(g_unmappedAddress) = 1;
  return 1;
}

// Reads a mapped page that lies beyond the end of its (empty) file.
void CrashBus(const std::string& folder) {
  const std::string path = folder + "/empty.bin";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED) std::_Exit(90);
  std::printf("%d\n", *static_cast<volatile int*>(page));
}

void CrashFpe() {
#if defined(__x86_64__) || defined(__i386__)
  // The division in machine code: in C++ it would be undefined behaviour the sanitizers stop at.
  const int divisor = g_zero;
  int quotient;
  asm volatile("movl $1000, %%eax\n\tcltd\n\tidivl %1" : "=&a"(quotient) : "r"(divisor) : "edx");
  std::printf("%d\n", quotient);
#else
  raise(SIGFPE);
#endif
}

__attribute__((noinline)) int Recurse(int depth) {
  volatile char block[1024];
  block[0] = static_cast<char>(depth);
  if (g_zero > depth) return block[0];  // never: the recursion only ends with the stack
  return Recurse(depth + 1) + block[0];
}

qvs_text::CQvsStringW U16(const std::string& s) { return qvs_text::CQvsStringW(platform::text::U16(s).c_str()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::string mode = argv[1];
  const std::string folder = argv[2];
  QvsSetLogFolder(U16(folder + "/logs"));
  CQvsDirs::Instance().SetAppDataDir(U16(folder + "/appdata"), 0);
  QvsLogPrintfA("crash child: %s", mode.c_str());
  if (!qvs::fault_handling::InstallCrashHandlers()) return 65;

  if (mode == "segv") CrashSegv();
  if (mode == "segv-on-go") {
    // Ready once prepared: "<folder>/ready.<pid>"; crashes when "<folder>/go" appears.
    const std::string ready = folder + "/ready." + std::to_string(getpid());
    if (FILE* f = std::fopen(ready.c_str(), "w")) std::fclose(f);
    while (access((folder + "/go").c_str(), F_OK) != 0) usleep(1000);
    CrashSegv();
  }
  if (mode == "bus") CrashBus(folder);
  if (mode == "fpe") CrashFpe();
  if (mode == "ill") __builtin_trap();
  if (mode == "abort") std::abort();
  if (mode == "overflow") return Recurse(0);
  if (mode == "thread") {
    QvsStartThread([] { CrashSegv(); }).join();
    return 66;
  }
  if (mode == "guard-terminate") QvsGuardedCall(__FILE__, __LINE__, eCrashTerminate, CrashSegv);
  if (mode == "guard-resume") {
    // Two crashes in turn: each resumes and each gets its own dump folder.
    const int first = QvsGuardedCall(__FILE__, __LINE__, eCrashResume, CrashSegv);
    const int second = QvsGuardedCall(__FILE__, __LINE__, eCrashResume, CrashSegv);
    const int clean = QvsGuardedCall(__FILE__, __LINE__, eCrashResume, [] { return 42; });
    return first == 0 && second == 0 && clean == 42 ? 0 : 67;
  }
  if (mode == "guard-passon") {
    // The inner guard passes the crash on; the outer one resumes.
    const int outer = QvsGuardedCall(__FILE__, __LINE__, eCrashResume, [] {
      QvsGuardedCall(__FILE__, __LINE__, eCrashPassOn, CrashSegv);
      return 5;
    });
    return outer == 0 ? 0 : 68;
  }
  if (mode == "filter") {
    // The filter's answers for each action, and for a floating-point stack check.
    using namespace qvs::fault_handling;
    CrashInfo access;
    access.code = kQvsAccessViolation;
    CrashInfo fpStack;
    fpStack.code = kQvsFloatStackCheck;
    const bool ok = handleCrash(nullptr, "f.cpp", 1, eCrashTerminate) == 0 &&
                    handleCrash(&access, "f.cpp", 2, eCrashTerminate) == 1 && (PrepareCrashDump(), true) &&
                    handleCrash(&access, "f.cpp", 3, eCrashPassOn) == 0 && (PrepareCrashDump(), true) &&
                    handleCrash(&access, "f.cpp", 4, eCrashResume) == 1 && (PrepareCrashDump(), true) &&
                    handleCrash(&fpStack, "f.cpp", 5, eCrashTerminate) == 0;
    return ok ? 0 : 69;
  }
  if (mode == "fatal") {
    QvsFatalError(eCrashResume);  // returns
    QvsFatalError(eCrashTerminate);
    return 70;
  }
  if (mode == "join-timeout") {
    boost::thread slow([] { std::this_thread::sleep_for(std::chrono::seconds(30)); });
    QvsJoinThread(slow, 1000, "slow worker");
    return 71;
  }
  if (mode == "clean") return 0;
  return 72;
}
