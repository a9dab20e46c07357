// Helpers shared by the platform/process tests.
#pragma once

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "process.h"
#include "utf.h"

namespace platform::process::testing {

inline std::u16string ChildPath() { return text::U16(HAL_PROCESS_TEST_CHILD); }

// The test child with the given command and arguments.
inline std::vector<std::u16string> ChildArgs(std::vector<std::string> args) {
  std::vector<std::u16string> argv{ChildPath()};
  for (const auto& a : args) argv.push_back(text::U16(a));
  return argv;
}

// A name no other test (or other run of the tests) uses.
inline std::string UniqueName(const std::string& what) {
  static std::atomic<int> counter{0};
  return "hal-test-" + what + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Everything up to the end of a pipe.
inline std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

// One line from a pipe, without its line end.
inline std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Starts the test child with its standard output (and optionally input) on pipes.
inline Process StartChild(std::vector<std::string> args, bool pipe_stdin = false) {
  StartOptions options;
  options.std_out = StdStream::Pipe();
  if (pipe_stdin) options.std_in = StdStream::Pipe();
  Process process;
  StartProcess(ChildArgs(std::move(args)), options, &process);
  return process;
}

}  // namespace platform::process::testing
