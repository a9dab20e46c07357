// Starting, waiting for and ending other programs.
//
// A program is started from an argument list and never through a shell, so no argument is ever
// split, expanded or interpreted. Results are Win32 error codes (win_error.h).
//
// Exit codes are 32 bits wide on Windows but only 8 bits reach a parent through waitpid(). The
// parent hands every child one end of a socket pair as descriptor 3 and names it in the
// environment variable HAL_EXIT_CODE_CHANNEL. Our own programs take that channel when they start,
// before any of their code runs: the variable is read (secure_getenv) and removed from the
// environment, and the descriptor is closed for whatever they start. ExitProcess() (or
// TerminateCurrentProcess()) then sends the decimal code once. The parent's
// Process::GetExitCode() takes the code from there when exactly one message came from the child
// itself (the kernel names each message's sender) and it agrees with the 8-bit status; a message
// of any other process, such as a grandchild that inherited the descriptor from a program that is
// not ours, never counts. Otherwise it reports the 8-bit status, so any other program gives its
// usual exit status.
// StartProcess fails when the channel cannot be set up. A child ended by a signal
// reports kSignalExitCodeBase | signal number (SIGKILL: 0xC0000009), which no 8-bit status can
// be and which callers that treat codes above 0xFFFF as failures take as a failure.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "win_error.h"

namespace platform::process {

// Codes used here that platform/base does not list yet.
inline constexpr WinError kErrorBadExeFormat = 193;
inline constexpr WinError kErrorNotOwner = 288;

inline constexpr uint32_t kInfinite = 0xFFFFFFFF;
inline constexpr uint32_t kStillActive = 259;
inline constexpr uint32_t kSignalExitCodeBase = 0xC0000000;
inline constexpr const char* kExitCodeChannelVariable = "HAL_EXIT_CODE_CHANNEL";
inline constexpr int kExitCodeChannelFd = 3;

// How a wait ended. The values are those of the Windows wait functions; kCancelled is the value
// a wait on (object, cancel event) gives when the cancel event ends it.
enum class WaitResult : uint32_t {
  kSignalled = 0,      // the process ended, the mutex was taken, the event was set
  kCancelled = 1,      // the cancel event was set first
  kAbandoned = 0x80,   // the mutex was taken, but its last owner ended without releasing it
  kTimeout = 258,      // the time limit ran out
  kFailed = 0xFFFFFFFF,
};

// A manual-reset event inside one process, used to cancel waits from another thread. It stays set
// until Reset(). Thread-safe.
class CancelEvent {
 public:
  CancelEvent();
  ~CancelEvent();
  CancelEvent(const CancelEvent&) = delete;
  CancelEvent& operator=(const CancelEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // A descriptor that polls readable while the event is set; -1 when none could be made, in
  // which case waits look at IsSet() every few milliseconds.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::atomic<bool> set_{false};
};

// Where one standard stream of a started program goes.
struct StdStream {
  enum class Kind { kInherit, kNull, kFile, kPipe };
  Kind kind = Kind::kInherit;
  std::filesystem::path file;  // kFile: read for standard input; created or truncated for output

  static StdStream Inherit() { return {}; }
  static StdStream Null() { return {Kind::kNull, {}}; }
  static StdStream File(std::filesystem::path path) { return {Kind::kFile, std::move(path)}; }
  static StdStream Pipe() { return {Kind::kPipe, {}}; }
};

struct StartOptions {
  std::filesystem::path working_folder;  // empty: the caller's current folder
  // Variables added to the caller's environment, replacing those of the same name.
  std::vector<std::pair<std::u16string, std::u16string>> environment;
  StdStream std_in, std_out, std_err;
};

// A started (or opened) process. Destroying it neither waits for nor ends the process; an
// unfinished child is reaped in the background when it ends. Waits, exit-code queries and Kill
// may be called from several threads at once.
class Process {
 public:
  Process();
  ~Process();
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;

  bool valid() const { return state_ != nullptr; }
  pid_t pid() const;

  // Waits until the process has ended, at most `timeout_ms` (kInfinite: no limit; 0: only
  // looks), and until `cancel` is set when one is given. kFailed for an invalid handle.
  WaitResult Wait(uint32_t timeout_ms, const CancelEvent* cancel = nullptr) const;

  // The exit code (see the file comment), or kStillActive while the process runs. False when it
  // cannot be known: an invalid handle, a process opened by OpenProcess (not our child) that has
  // ended, or a child reaped by someone else.
  bool GetExitCode(uint32_t* code) const;

  // Ends the process with SIGKILL. With `grace_ms` above 0 it first sends SIGTERM and waits that
  // long for the process to end by itself. Does not wait for the end after SIGKILL. Killing a
  // process that has already ended succeeds.
  WinError Kill(uint32_t grace_ms = 0) const;

  // The parent's ends of the pipes asked for with StdStream::Pipe(), or -1. They belong to this
  // object and close with it; CloseStdin() closes the child's input early so that it sees EOF.
  // Writing to the input after the child has ended raises SIGPIPE unless the caller ignores it.
  int stdin_fd() const;
  int stdout_fd() const;
  int stderr_fd() const;
  void CloseStdin();

  struct State;

 private:
  explicit Process(std::unique_ptr<State> state);
  friend WinError StartProcess(const std::vector<std::u16string>&, const StartOptions&, Process*);
  friend WinError OpenProcess(pid_t, Process*);
  std::unique_ptr<State> state_;
};

// Starts argv[0] with the arguments argv (argv[0] included, as the program's own name). A
// program name without a "/" is looked up on PATH; a relative path is taken from the caller's
// current folder, also when a working folder is given. All descriptors but the three standard
// streams are closed in the child, signal handlers and the signal mask are reset.
// Errors: kErrorInvalidParameter (empty argv, a NUL character), kErrorFileNotFound (no such
// program), kErrorAccessDenied (not executable), kErrorBadExeFormat, kErrorPathNotFound (the
// working folder is missing), or the error of opening a redirection file; `*process` is then
// left as it was.
WinError StartProcess(const std::vector<std::u16string>& argv, const StartOptions& options, Process* process);

// Opens a running process that is not our child, to wait for its end or kill it. Its exit code
// cannot be read. kErrorInvalidParameter when no such process runs. On a kernel without pidfd
// the process is watched by its pid, which a new process could take over once it has ended.
WinError OpenProcess(pid_t pid, Process* process);

// The 8-bit status our programs exit with for a 32-bit code: the low 8 bits, except that a
// non-zero code whose low 8 bits are zero gives 1, so that a failure never reads as success.
uint8_t ExitStatusByte(uint32_t code);

// Ends the calling process with a 32-bit exit code for a parent that reads the side channel
// (see the file comment) and ExitStatusByte(code) for any other. Runs exit handlers like exit().
[[noreturn]] void ExitProcess(uint32_t code);

// Like ExitProcess(), but ends at once without exit handlers or flushing (_exit). Safe to call
// from a signal handler.
[[noreturn]] void TerminateCurrentProcess(uint32_t code);

}  // namespace platform::process
