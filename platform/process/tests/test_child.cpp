// The second process of the platform/process tests. Usage: hal_process_test_child <command> ...
//   exit <code>            ends through ExitProcess with the 32-bit code (decimal or 0x hex)
//   terminate <code>       ends through TerminateCurrentProcess
//   sleep <ms>             sleeps, then exits 0
//   args <arg>...          writes each argument followed by a NUL byte to standard output
//   env <name>             writes the variable's value, or "<unset>"
//   cwd                    writes the current folder
//   cat                    copies standard input to standard output
//   fds                    writes the open descriptors, one a line
//   hold-mutex <name>      CreateMutex(name, owned), writes "created" or "exists" and a line
//                          end, reads standard input until it ends, then exits without release
//   hold-event <name>      CreateEvent(name, manual), writes the same, waits for input's end
//   set-event <name> <ms>  OpenEvent(name), sleeps, sets it; exits 0, or 10 + the error
//   wait-event <name> <ms> OpenEvent(name) and waits: exits 0 signalled, 2 timeout, 3 other
//   forge-grandchild       starts a shell that sends 513 on descriptor 3 (where the exit-code
//                          channel came in), waits for it, then returns 1 without a record of
//                          its own
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "named_sync.h"
#include "process.h"
#include "utf.h"

using namespace platform::process;
using platform::text::U16;

namespace {

uint32_t Number(const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); }

void WaitForInputEnd() {
  char buf[256];
  while (read(0, buf, sizeof buf) > 0) {
  }
}

void Announce(platform::WinError err) {
  std::printf("%s\n", err == platform::kErrorSuccess ? "created" : err == platform::kErrorAlreadyExists ? "exists" : "error");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string command = argv[1];
  if (command == "exit" && argc == 3) ExitProcess(Number(argv[2]));
  if (command == "terminate" && argc == 3) TerminateCurrentProcess(Number(argv[2]));
  if (command == "forge-grandchild") {
    Process grandchild;
    if (StartProcess({u"/bin/sh", u"-c", u"printf 513 >&3"}, {}, &grandchild)) return 100;
    grandchild.Wait(kInfinite);
    return 1;
  }
  if (command == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Number(argv[2])));
    return 0;
  }
  if (command == "args") {
    for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
    return 0;
  }
  if (command == "env" && argc == 3) {
    const char* value = std::getenv(argv[2]);
    std::fputs(value ? value : "<unset>", stdout);
    return 0;
  }
  if (command == "cwd") {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return 1;
    std::fputs(buf, stdout);
    return 0;
  }
  if (command == "cat") {
    char buf[4096];
    ssize_t n;
    while ((n = read(0, buf, sizeof buf)) > 0)
      if (write(1, buf, static_cast<size_t>(n)) != n) return 1;
    return 0;
  }
  if (command == "fds") {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 1;
    while (dirent* entry = readdir(dir)) {
      const int fd = std::atoi(entry->d_name);
      if (entry->d_name[0] == '.' || fd == dirfd(dir)) continue;
      // The exit-code channel its parent gave it (a packet socket at its fixed number) is the one
      // descriptor beyond the standard streams a child of ours is meant to hold.
      int type = 0;
      socklen_t length = sizeof type;
      if (fd == platform::process::kExitCodeChannelFd &&
          getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET)
        continue;
      std::printf("%s\n", entry->d_name);
    }
    closedir(dir);
    return 0;
  }
  if (command == "hold-mutex" && argc == 3) {
    NamedMutex mutex;
    Announce(CreateMutex(U16(argv[2]), true, &mutex));
    WaitForInputEnd();
    TerminateCurrentProcess(0);  // still owning it
  }
  if (command == "hold-event" && argc == 3) {
    NamedEvent event;
    Announce(CreateEvent(U16(argv[2]), true, false, &event));
    WaitForInputEnd();
    return 0;
  }
  if (command == "set-event" && argc == 4) {
    NamedEvent event;
    if (platform::WinError err = OpenEvent(U16(argv[2]), &event)) return 10 + static_cast<int>(err);
    std::this_thread::sleep_for(std::chrono::milliseconds(Number(argv[3])));
    if (platform::WinError err = event.Set()) return 10 + static_cast<int>(err);
    return 0;
  }
  if (command == "wait-event" && argc == 4) {
    NamedEvent event;
    if (platform::WinError err = OpenEvent(U16(argv[2]), &event)) return 10 + static_cast<int>(err);
    switch (event.Wait(Number(argv[3]))) {
      case WaitResult::kSignalled: return 0;
      case WaitResult::kTimeout: return 2;
      default: return 3;
    }
  }
  return 100;
}
