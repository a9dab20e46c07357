// A forked child that saves a job and tells on a pipe when its save begins, for the tests that
// kill saves part-way through.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace office::testing {

struct SaveChild {
  pid_t pid = -1;
  int ready = -1;  // read end of the child's pipe
};

// Forks a child that runs `save(job, writeEnd)`, which never returns: it writes one byte (1 when
// the job opened and its save begins) and then saves and ends the process.
template <class Save>
SaveChild StartSaveChild(const std::filesystem::path& job, Save save) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    save(job, fds[1]);
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

// Waits for the child's word that the save begins; the moment it came.
inline std::chrono::steady_clock::time_point AwaitSaveStart(const SaveChild& child) {
  char byte = 0;
  EXPECT_EQ(::read(child.ready, &byte, 1), 1);
  EXPECT_EQ(byte, 1) << "the child could not open the job";
  ::close(child.ready);
  return std::chrono::steady_clock::now();
}

}  // namespace office::testing
