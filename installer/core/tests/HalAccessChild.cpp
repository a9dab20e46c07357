// The second process of the system-operations tests.
//   exit <code>             ends with the 32-bit exit code (decimal or 0x hex)
//   sleep <ms>              sleeps, then ends with 0
//   hold <file> <ready>     opens the file, creates the file <ready>, and waits until it is ended
//   args <file> <args...>   writes its arguments to <file>, one a line, then ends with 0
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "exit" && argc == 3) {
    platform::process::ExitProcess(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)));
  }
  if (mode == "sleep" && argc == 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (mode == "hold" && argc == 4) {
    const int fd = ::open(argv[2], O_RDONLY);
    if (fd < 0) return 3;
    std::ofstream(argv[3]) << "ready\n";
    for (;;) ::pause();
  }
  if (mode == "args" && argc >= 3) {
    std::ofstream out(argv[2]);
    for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
    return 0;
  }
  return 2;
}
