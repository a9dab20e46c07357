// Runs hal_files_holder: a file held open by another process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files.h"

namespace platform::files::test_helpers {

class Holder {
 public:
  Holder() = default;
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  ~Holder() { Release(); }

  // Starts the process, which opens `path`; returns the Win32 code of its open, or ~0u when the
  // process did not answer within ten seconds.
  WinError Start(const std::string& path, Access access, ShareMode share, Disposition disposition,
                 OpenFlags flags = 0) {
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) return ~0u;
    if (pipe2(from_child, O_CLOEXEC) != 0) return ~0u;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<std::string> args = {HAL_FILES_HOLDER, path, std::to_string(access), std::to_string(share),
                                     std::to_string(static_cast<uint32_t>(disposition)), std::to_string(flags)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, HAL_FILES_HOLDER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    if (rc != 0) {
      pid_ = -1;
      return ~0u;
    }
    std::string line;
    pollfd p{out_, POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 && read(out_, &c, 1) == 1) line += c;
    unsigned error = ~0u;
    int existed = 0;
    if (std::sscanf(line.c_str(), "%u %d", &error, &existed) != 2) return ~0u;
    already_existed_ = existed != 0;
    return error;
  }

  bool already_existed() const { return already_existed_; }

  // Lets the process close the file and end; waits for it.
  void Release() {
    if (in_ >= 0) close(in_);
    in_ = -1;
    Reap();
  }

  // Ends the process abruptly, as a crash would.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Release();
  }

 private:
  void Reap() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool already_existed_ = false;
};

}  // namespace platform::files::test_helpers
