// Runs hal_files_holder: files held open by another process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "files.h"

namespace platform::files::test_helpers {

class Holder {
 public:
  static constexpr WinError kNoAnswer = ~0u;

  Holder() {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return;
    if (pipe2(from_child, O_CLOEXEC) != 0) {
      close(to_child[0]);
      close(to_child[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    char* argv[] = {const_cast<char*>(HAL_FILES_HOLDER), nullptr};
    if (posix_spawn(&pid_, HAL_FILES_HOLDER, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() { End(); }

  // The other process opens `path` (closing what it held); answers the Win32 code of its open,
  // or kNoAnswer when it did not answer within ten seconds.
  WinError Open(const std::string& path, Access access, ShareMode share, Disposition disposition,
                OpenFlags flags = 0) {
    return Ask("open " + std::to_string(access) + " " + std::to_string(share) + " " +
               std::to_string(static_cast<uint32_t>(disposition)) + " " + std::to_string(flags) + " " + path);
  }

  // The other process closes the file it holds.
  WinError Close() { return Ask("close"); }

  // Ends the process abruptly, as a crash would, and waits for it.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    End();
  }

 private:
  WinError Ask(const std::string& command) {
    if (pid_ <= 0) return kNoAnswer;
    const std::string line = command + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return kNoAnswer;
    std::string answer;
    pollfd p{out_, POLLIN, 0};
    char c = 0;
    while (c != '\n' && poll(&p, 1, 10000) == 1 && read(out_, &c, 1) == 1) answer += c;
    unsigned error = 0;
    int existed = 0;
    return std::sscanf(answer.c_str(), "%u %d", &error, &existed) == 2 ? error : kNoAnswer;
  }

  void End() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

}  // namespace platform::files::test_helpers
