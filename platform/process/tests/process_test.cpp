/*
 * Starts real child processes and checks what StartProcess, Wait, Kill and GetExitCode report
 * about them. Children come from a helper program with one command per behaviour, by way of
 * StartChild (output read through a pipe) or ChildArgs (output sent to files), and from the
 * system's own shell and tools. A typical test starts a child, drains its output, waits for the
 * end and only then reads the code. Limits of 60000 ms are there to turn a hang into a failure,
 * while short limits expect a timeout. Tests built on ProcessWait run twice, once for each way of
 * waiting.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "internal/testing_hooks.h"
#include "test_helpers.h"
#include "testsupport.h"
#include "utf.h"

namespace platform::process {
namespace {

using namespace std::chrono_literals;
using testing::ChildArgs;
using testing::ReadAll;
using testing::StartChild;
using text::U16;
using Clock = std::chrono::steady_clock;

// Runs a program to its end and returns its exit code.
uint32_t RunToEnd(const std::vector<std::u16string>& argv, const StartOptions& options = {}) {
  // The checks here are EXPECT, not ASSERT, because ASSERT returns without a value and so can't be
  // used in a function that returns one.
  Process process;
  EXPECT_EQ(StartProcess(argv, options, &process), kErrorSuccess);
  EXPECT_EQ(process.Wait(60000), WaitResult::kSignalled);
  // No caller expects this start value, so a GetExitCode that fails to write the code shows up as
  // a mismatch.
  uint32_t code = 0x12345678;
  EXPECT_TRUE(process.GetExitCode(&code));
  return code;
}

TEST(StartProcess, PassesArgumentsUntouchedWithoutAShell) {
  const std::vector<std::string> args = {
      "two words", "\"quoted\"", "'single'", "semi;colon", "$HOME", "*", "a|b", "back\\slash", "", "line\nbreak",
      "\xC3\xBCnic\xC3\xB6" "de", "`id`"};
  // The helper takes its first argument as the command and echoes from the second on, so "args"
  // itself must not be expected in the output.
  std::vector<std::string> command = {"args"};
  command.insert(command.end(), args.begin(), args.end());
  Process child = StartChild(command);
  ASSERT_TRUE(child.valid());
  // Drained before the wait: a child whose output fills the pipe would block in its write and
  // never end.
  const std::string output = ReadAll(child.stdout_fd());
  std::vector<std::string> received;
  for (size_t start = 0; start < output.size();) {
    const size_t end = output.find('\0', start);
    // Stops the test when the last argument lacks its NUL. Without this, end + 1 would wrap from
    // npos to 0 and the loop would start over for ever.
    ASSERT_NE(end, std::string::npos);
    received.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(received, args);
  EXPECT_EQ(child.Wait(60000), WaitResult::kSignalled);
}

TEST(StartProcess, ReportsWhyAProgramCannotStart) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "not-executable", "#!/bin/sh\nexit 0\n");
  testsupport::WriteFile(dir / "garbage", "\x01\x02\x03\x04 not a program");
  // With the execute bit set, the start gets past the permission check and fails on the content
  // instead, which separates this case from "not-executable".
  chmod((dir / "garbage").c_str(), 0755);
  struct Case {
    const char* name;
    std::vector<std::u16string> argv;
    StartOptions options;
    WinError expected;
  };
  StartOptions missing_folder;
  missing_folder.working_folder = dir / "no-such-folder";
  StartOptions missing_input;
  missing_input.std_in = StdStream::File(dir / "no-such-input");
  // A missing working folder has its own error, kErrorPathNotFound, while a missing program or
  // input file gives kErrorFileNotFound. The NUL case passes the length 3 explicitly, since a
  // string built from the bare literal would end at "a".
  const Case cases[] = {
      {"missing absolute path", {u"/nonexistent/hal-program"}, {}, kErrorFileNotFound},
      {"missing on PATH", {u"hal-no-such-program-on-path"}, {}, kErrorFileNotFound},
      {"not executable", {U16((dir / "not-executable").string())}, {}, kErrorAccessDenied},
      {"a folder", {U16(dir.path().string())}, {}, kErrorAccessDenied},
      {"not a program", {U16((dir / "garbage").string())}, {}, kErrorBadExeFormat},
      {"no arguments", {}, {}, kErrorInvalidParameter},
      {"NUL in an argument", {u"/bin/true", std::u16string(u"a\0b", 3)}, {}, kErrorInvalidParameter},
      {"missing working folder", {u"/bin/true"}, missing_folder, kErrorPathNotFound},
      {"missing input file", {u"/bin/true"}, missing_input, kErrorFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new handle for each case, so that valid() being false afterwards tells about this start
    // alone.
    Process process;
    EXPECT_EQ(StartProcess(c.argv, c.options, &process), c.expected);
    EXPECT_FALSE(process.valid());
  }
}

TEST(StartProcess, AppliesFolderEnvironmentAndRedirections) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "in.txt", "from a file\n");

  StartOptions in_folder;
  in_folder.working_folder = dir.path();
  in_folder.std_out = StdStream::File(dir / "cwd.txt");
  EXPECT_EQ(RunToEnd(ChildArgs({"cwd"}), in_folder), 0u);
  // getcwd returns a path with symbolic links resolved, so the expected path must be resolved too,
  // in case the temporary folder is reached through a link.
  EXPECT_EQ(std::filesystem::path(testsupport::ReadFile(dir / "cwd.txt")), std::filesystem::canonical(dir.path()));

  StartOptions with_variable;
  // The semicolon, the spaces and the dollar sign would be altered if the value passed through a
  // shell unquoted.
  with_variable.environment = {{u"HAL_TEST_VARIABLE", u"a value; with $pace"}};
  with_variable.std_out = StdStream::File(dir / "env.txt");
  EXPECT_EQ(RunToEnd(ChildArgs({"env", "HAL_TEST_VARIABLE"}), with_variable), 0u);
  EXPECT_EQ(testsupport::ReadFile(dir / "env.txt"), "a value; with $pace");

  StartOptions file_to_file;
  file_to_file.std_in = StdStream::File(dir / "in.txt");
  file_to_file.std_out = StdStream::File(dir / "out.txt");
  file_to_file.std_err = StdStream::Null();
  EXPECT_EQ(RunToEnd(ChildArgs({"cat"}), file_to_file), 0u);
  EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"), "from a file\n");
}

TEST(StartProcess, PipesBothWays) {
  Process child = StartChild({"cat"}, /*pipe_stdin=*/true);
  ASSERT_TRUE(child.valid());
  const std::string text = "through the pipes\n";
  ASSERT_EQ(write(child.stdin_fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // The helper's cat copies until its input ends. Without this close it would keep waiting for
  // more, and the read of its output below would never see an end.
  child.CloseStdin();
  EXPECT_EQ(ReadAll(child.stdout_fd()), text);
  EXPECT_EQ(child.Wait(60000), WaitResult::kSignalled);
  EXPECT_EQ(child.stderr_fd(), -1);
}

TEST(StartProcess, ChildInheritsOnlyTheStandardStreams) {
  // A descriptor the caller forgot to mark close-on-exec must not reach the child.
  const int leaky = open("/dev/null", O_RDONLY);
  // A number below 3 would mean that a standard stream was closed in the test itself, and a leak
  // would then look like one of the three expected descriptors.
  ASSERT_GE(leaky, 3);
  Process child = StartChild({"fds"});
  // Closed only after the start, because the descriptor has to be open while the child is created
  // for the test to mean anything.
  close(leaky);
  ASSERT_TRUE(child.valid());
  // The helper leaves out the descriptor it lists the folder with and the exit-code channel, so
  // these three are what remains.
  EXPECT_EQ(ReadAll(child.stdout_fd()), "0\n1\n2\n");
  EXPECT_EQ(child.Wait(60000), WaitResult::kSignalled);
}

TEST(ProcessExitCode, CarriesAll32BitsFromOurPrograms) {
  // Several codes don't fit the 8-bit status: 400 is 0x190, whose low byte alone would read as
  // 144, and 256 has a low byte of 0. They arrive whole only if the side channel works.
  const uint32_t codes[] = {0, 1, 3, 255, 256, 400, 0xBADE0000, 0xBADEE000, 0x80000000, 0x08000000, 0xFFFFFFFF};
  for (uint32_t code : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(RunToEnd(ChildArgs({"exit", std::to_string(code)})), code);
    EXPECT_EQ(RunToEnd(ChildArgs({"terminate", std::to_string(code)})), code);
  }
}

TEST(ProcessExitCode, FallsBackToTheEightBitStatus) {
  struct Case {
    const char* name;
    std::vector<std::u16string> argv;
    uint32_t expected;
  };
  // 1234 is 4 * 256 + 210, so a record of 1234 agrees with exit 210 and not with exit 5. When a
  // record is refused, the plain status is the result, as with the two records that give 210. The
  // agreeing case depends on printf being built into the shell: as a separate program, it would be
  // the sender in place of the child.
  const Case cases[] = {
      {"shell exit 3", {u"/bin/sh", u"-c", u"exit 3"}, 3},
      {"false", {u"/bin/false"}, 1},
      {"true", {u"/bin/true"}, 0},
      // The side-channel message, sent by hand: it counts only when the child itself sent it
      // and it agrees with the 8-bit status. A child of a program that is not ours inherits the
      // descriptor, but what it sends never counts.
      {"record that agrees", {u"/bin/sh", u"-c", u"printf 1234 >&3; exit 210"}, 1234},
      {"record that disagrees", {u"/bin/sh", u"-c", u"printf 1234 >&3; exit 5"}, 5},
      {"record of a grandchild", {u"/bin/sh", u"-c", u"/bin/sh -c 'printf 1234 >&3'; exit 210"}, 210},
      {"record that is no number", {u"/bin/sh", u"-c", u"printf '1234 ' >&3; exit 210"}, 210},
      {"two records", {u"/bin/sh", u"-c", u"printf 1234 >&3; printf 1234 >&3; exit 210"}, 210},
      {"ended by a signal", {u"/bin/sh", u"-c", u"kill -TERM $$"}, kSignalExitCodeBase | SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunToEnd(c.argv), c.expected);
  }
}

TEST(ProcessExitCode, AGrandchildCannotForgeItsParentsRecord) {
  // Our programs take the channel at start-up and remove it from their environment, so neither
  // their own code nor anything they start sees it.
  testsupport::TempDir dir;
  StartOptions to_file;
  to_file.std_out = StdStream::File(dir / "env.txt");
  EXPECT_EQ(RunToEnd(ChildArgs({"env", "HAL_EXIT_CODE_CHANNEL"}), to_file), 0u);
  // The helper prints this only when getenv returns null, so a variable that was merely emptied
  // would fail here.
  EXPECT_EQ(testsupport::ReadFile(dir / "env.txt"), "<unset>");
  // A grandchild sending 513 (low byte 1, as the child's status) is ignored.
  EXPECT_EQ(RunToEnd(ChildArgs({"forge-grandchild"})), 1u);
}

TEST(ProcessExitCode, TheChannelNeedsNoRuntimeFolder) {
  // Even with a runtime folder that others may enter, our program's whole code arrives.
  testsupport::TempDir dir;
  chmod(dir.path().c_str(), 0755);
  const char* old = getenv("XDG_RUNTIME_DIR");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  Process child;
  const WinError error = StartProcess(ChildArgs({"exit", "0xBADE0000"}), {}, &child);
  // Restored before the first ASSERT, which could leave the test early and make later tests use a
  // folder that has been deleted.
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  ASSERT_EQ(error, kErrorSuccess);
  EXPECT_EQ(child.Wait(kInfinite), WaitResult::kSignalled);
  uint32_t code = 0;
  EXPECT_TRUE(child.GetExitCode(&code));
  EXPECT_EQ(code, 0xBADE0000u);
}

// The argument after the shell's script becomes its $0, so each "$0" runs the helper. With the
// variable unset, the helper has no channel to report through.
TEST(ProcessExitCode, EightBitReadersNeverSeeAFailureAsSuccess) {
  // Without our parent, only the status byte is seen: the low byte, or 1 when that is 0.
  const auto result = testsupport::RunTool(
      {"/bin/sh", "-c", "unset HAL_EXIT_CODE_CHANNEL; \"$0\" exit 256; echo $?; \"$0\" exit 0xBADE0000; echo $?; "
                        "\"$0\" exit 0x1FF; echo $?; \"$0\" exit 0; echo $?",
       HAL_PROCESS_TEST_CHILD});
  // 256 is 0x100 and 0xBADE0000 also ends in a zero byte, so both show 1. 0x1FF keeps its low
  // byte, 255, and a real 0 stays 0.
  EXPECT_EQ(result.output, "1\n1\n255\n0\n");
  EXPECT_EQ(ExitStatusByte(0x100), 1);
  EXPECT_EQ(ExitStatusByte(0x1FF), 0xFF);
  EXPECT_EQ(ExitStatusByte(0), 0);
}

// Waits and kills, with a pidfd and with the polling fallback for kernels without one.
class ProcessWait : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { internal::DisablePidFdForTesting(GetParam()); }
  // Turns pidfds back on, so that the choice doesn't carry over into tests outside this fixture.
  void TearDown() override { internal::DisablePidFdForTesting(false); }
};
INSTANTIATE_TEST_SUITE_P(PidFd, ProcessWait, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polling" : "PidFd"; });

TEST_P(ProcessWait, TimesOutWhileTheProcessRuns) {
  Process child = StartChild({"sleep", "10000"});
  ASSERT_TRUE(child.valid());
  const auto start = Clock::now();
  EXPECT_EQ(child.Wait(100), WaitResult::kTimeout);
  EXPECT_GE(Clock::now() - start, 100ms);  // never early
  EXPECT_EQ(child.Wait(0), WaitResult::kTimeout);
  uint32_t code = 0;
  // The call also succeeds for a running process, so its return value alone doesn't say that the
  // process has ended; the code does.
  EXPECT_TRUE(child.GetExitCode(&code));
  EXPECT_EQ(code, kStillActive);
  EXPECT_EQ(child.Kill(), kErrorSuccess);
  EXPECT_EQ(child.Wait(60000), WaitResult::kSignalled);
}

TEST_P(ProcessWait, EndsWhenCancelled) {
  Process child = StartChild({"sleep", "10000"});
  ASSERT_TRUE(child.valid());
  CancelEvent cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    cancel.Set();
  });
  EXPECT_EQ(child.Wait(kInfinite, &cancel), WaitResult::kCancelled);  // only the cancel can end it
  canceller.join();
  EXPECT_EQ(child.Wait(0, &cancel), WaitResult::kCancelled);  // stays set until reset
  cancel.Reset();
  // The child is still running, so this timeout shows that the two cancelled results came from the
  // event and not from the process.
  EXPECT_EQ(child.Wait(0, &cancel), WaitResult::kTimeout);
  child.Kill();
  EXPECT_EQ(child.Wait(60000, &cancel), WaitResult::kSignalled);
}

TEST_P(ProcessWait, KillEndsTheProcessWithASignalCode) {
  struct Case {
    const char* name;
    uint32_t grace_ms;
    uint32_t expected;
  };
  // The sleeping helper doesn't handle SIGTERM, so it ends well within the 2000 ms of grace and
  // its code names SIGTERM. With no grace the code names SIGKILL.
  const Case cases[] = {
      {"kill at once", 0, kSignalExitCodeBase | SIGKILL},
      {"terminate first", 2000, kSignalExitCodeBase | SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Process child = StartChild({"sleep", "10000"});
    ASSERT_TRUE(child.valid());
    EXPECT_EQ(child.Kill(c.grace_ms), kErrorSuccess);
    EXPECT_EQ(child.Wait(60000), WaitResult::kSignalled);
    uint32_t code = 0;
    EXPECT_TRUE(child.GetExitCode(&code));
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(child.Kill(), kErrorSuccess);  // already ended
  }
  // A handle that never had a process is an error, unlike the one above whose process has already
  // ended.
  EXPECT_EQ(Process().Kill(), kErrorInvalidHandle);
  EXPECT_EQ(Process().Wait(0), WaitResult::kFailed);
}

TEST_P(ProcessWait, SeveralThreadsWaitForOneProcess) {
  Process child = StartChild({"sleep", "10000"});
  ASSERT_TRUE(child.valid());
  // Starting from kFailed exposes a waiter that never stored a result. Each thread writes its own
  // element, and the array is read only after the joins, so no lock is needed.
  WaitResult results[3] = {WaitResult::kFailed, WaitResult::kFailed, WaitResult::kFailed};
  std::vector<std::thread> waiters;
  for (auto& result : results) waiters.emplace_back([&] { result = child.Wait(60000); });
  // Gives the waiters time to block before the kill. One that starts late still gets kSignalled,
  // because an ended process stays signalled.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(child.Kill(), kErrorSuccess);
  for (auto& waiter : waiters) waiter.join();
  for (auto result : results) EXPECT_EQ(result, WaitResult::kSignalled);
  uint32_t code = 0;
  EXPECT_TRUE(child.GetExitCode(&code));
  EXPECT_EQ(code, kSignalExitCodeBase | SIGKILL);
}

TEST(Process, DroppingTheHandleLeavesTheChildRunningAndReapsIt) {
  pid_t pid;
  {
    Process child = StartChild({"sleep", "200"});
    ASSERT_TRUE(child.valid());
    pid = child.pid();
  }
  // Signal 0 delivers nothing and only checks that the pid exists. It succeeds for a zombie too,
  // which is why the loop below ends early only once the child has been reaped.
  EXPECT_EQ(kill(pid, 0), 0);  // still running
  // Once it ends it is reaped: no zombie keeps the pid.
  const auto deadline = Clock::now() + 60s;
  while (kill(pid, 0) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_NE(kill(pid, 0), 0);
}

TEST_P(ProcessWait, OpenProcessWaitsForAProcessWeDidNotStart) {
  Process child = StartChild({"sleep", "10000"});
  ASSERT_TRUE(child.valid());
  Process opened;
  ASSERT_EQ(OpenProcess(child.pid(), &opened), kErrorSuccess);
  EXPECT_EQ(opened.Wait(50), WaitResult::kTimeout);
  std::thread killer([&] {
    std::this_thread::sleep_for(50ms);
    child.Kill();
  });
  EXPECT_EQ(opened.Wait(60000), WaitResult::kSignalled);
  killer.join();
  uint32_t code = 0;
  // A process opened by pid can be waited for, but its exit code is available only through the
  // handle that started it.
  EXPECT_FALSE(opened.GetExitCode(&code));
  // The wait through the other handle must not use up the child's end for the handle that started
  // it.
  EXPECT_EQ(child.Wait(60000), WaitResult::kSignalled);

  // INT_MAX - 1 lies far above the highest pid Linux hands out (its limit is 4194304), so no
  // running process can match it by chance.
  EXPECT_EQ(OpenProcess(INT_MAX - 1, &opened), kErrorInvalidParameter);
  EXPECT_EQ(OpenProcess(0, &opened), kErrorInvalidParameter);
}

}  // namespace
}  // namespace platform::process
