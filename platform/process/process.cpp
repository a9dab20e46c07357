#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "internal/deadline.h"
#include "internal/sync_folder.h"
#include "internal/testing_hooks.h"
#include "utf.h"

extern char** environ;

namespace platform::process {
namespace fs = std::filesystem;

namespace {

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::atomic<bool> g_pidfd_disabled{false};

int OpenPidFd(pid_t pid) {
  if (g_pidfd_disabled.load()) {
    errno = ENOSYS;
    return -1;
  }
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// True when the process has ended but its parent has not reaped it yet.
bool IsZombie(pid_t pid) {
  const std::string stat_file = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(stat_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  // "pid (name) state ...": the name may hold anything, so look after its last ')'.
  const std::string_view text(buf, static_cast<size_t>(n));
  const size_t paren = text.rfind(')');
  return paren != std::string_view::npos && paren + 2 < text.size() &&
         (text[paren + 2] == 'Z' || text[paren + 2] == 'X');
}

// Moves a new descriptor above the standard streams, so that redirecting one stream in the child
// cannot overwrite the source of another when the caller runs with a standard stream closed.
int AboveStdStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

// Formats an unsigned number into buf (async-signal-safe); returns the length.
size_t FormatDecimal(uint64_t value, char* buf) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < n; ++i) buf[i] = digits[n - 1 - i];
  return n;
}

}  // namespace

// The side channel this process was given when it started; -1 when none. Not static: when this
// code is linked into both a program and a library it loads, the program's copy is the one both
// use.
int g_exit_code_channel = -1;
std::atomic<bool> g_exit_code_written{false};

namespace {

// Takes the side channel at start-up, before the program runs anything else: the variable is
// removed from the environment at once and the descriptor is closed for whatever this program
// starts, so no process it starts ever gets either.
__attribute__((constructor)) void TakeExitCodeChannel() {
  const char* value = secure_getenv(kExitCodeChannelVariable);
  if (value && g_exit_code_channel < 0 && value[0] == '0' + kExitCodeChannelFd && value[1] == 0) {
    struct stat st {};
    int type = 0;
    socklen_t length = sizeof type;
    if (fstat(kExitCodeChannelFd, &st) == 0 && S_ISSOCK(st.st_mode) &&
        getsockopt(kExitCodeChannelFd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET &&
        fcntl(kExitCodeChannelFd, F_SETFD, FD_CLOEXEC) == 0)
      g_exit_code_channel = kExitCodeChannelFd;
  }
  unsetenv(kExitCodeChannelVariable);
}

// Sends the decimal code through the side channel, once, when the parent gave us one. The kernel
// stamps the message with this process's id, which is how the parent knows who sent it. Only
// async-signal-safe calls.
void WriteExitCodeRecord(uint32_t code) {
  if (g_exit_code_channel < 0 || g_exit_code_written.exchange(true)) return;
  char record[16];
  const size_t n = FormatDecimal(code, record);
  ssize_t sent;
  do {
    sent = send(g_exit_code_channel, record, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
}

// The 32-bit code the child sent for itself: exactly one message whose sender, as the kernel
// names it, is the child, holding only decimal digits. Messages of any other process (a
// grandchild that inherited the descriptor from a program that is not ours) are ignored; a
// second message of the child voids its code.
bool ReadExitCodeRecord(int channel, pid_t pid, uint32_t* code) {
  bool found = false;
  int from_child = 0;
  for (int messages = 0; messages < 4096; ++messages) {
    char text[32];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{text, sizeof text};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(channel, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS) continue;
    ucred sender{};
    memcpy(&sender, CMSG_DATA(header), sizeof sender);
    if (sender.pid != pid) continue;
    ++from_child;
    uint32_t value = 0;
    const char* last = text + n;
    auto [end, err] = std::from_chars(text, last, value);
    found = (message.msg_flags & MSG_TRUNC) == 0 && err == std::errc() && end == last && text[0] != '+';
    if (found) *code = value;
  }
  return found && from_child == 1;
}

WinError SpawnError(int err) {
  switch (err) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOEXEC: return kErrorBadExeFormat;
    default: return WinErrorFromErrno(err);
  }
}

// The caller's environment with `additions` (and our side-channel variable) put in.
std::vector<std::string> BuildEnvironment(const std::vector<std::pair<std::string, std::string>>& additions) {
  auto replaced = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& [key, value] : additions)
      if (key == name) return true;
    return name == kExitCodeChannelVariable;
  };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (!replaced(*e)) env.emplace_back(*e);
  for (const auto& [key, value] : additions)
    if (key != kExitCodeChannelVariable) env.push_back(key + "=" + value);
  return env;
}

// Descriptors and spawn objects of one start, released on every path out.
struct SpawnResources {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  bool actions_ready = false, attr_ready = false;
  std::vector<int> child_fds;  // closed in the parent after the start
  int parent_fds[3] = {-1, -1, -1};
  int exit_channel = -1;  // our end of the side channel

  ~SpawnResources() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    if (attr_ready) posix_spawnattr_destroy(&attr);
    for (int& fd : child_fds) CloseFd(fd);
    for (int& fd : parent_fds) CloseFd(fd);
    CloseFd(exit_channel);
  }
};

// Prepares standard stream `index` of the child; see StdStream.
WinError RedirectStream(int index, const StdStream& stream, SpawnResources& res) {
  switch (stream.kind) {
    case StdStream::Kind::kInherit:
      return kErrorSuccess;
    case StdStream::Kind::kNull:
      return posix_spawn_file_actions_addopen(&res.actions, index, "/dev/null", index == 0 ? O_RDONLY : O_WRONLY,
                                              0) == 0
                 ? kErrorSuccess
                 : kErrorNotEnoughMemory;
    case StdStream::Kind::kFile: {
      const int flags = index == 0 ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
      int fd;
      do {
        fd = open(stream.file.c_str(), flags, 0644);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) return WinErrorFromErrno(errno);
      fd = AboveStdStreams(fd);
      if (fd < 0) return WinErrorFromErrno(errno);
      res.child_fds.push_back(fd);
      return posix_spawn_file_actions_adddup2(&res.actions, fd, index) == 0 ? kErrorSuccess : kErrorNotEnoughMemory;
    }
    case StdStream::Kind::kPipe: {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) != 0) return WinErrorFromErrno(errno);
      const int parent_end = AboveStdStreams(index == 0 ? ends[1] : ends[0]);
      const int child_end = AboveStdStreams(index == 0 ? ends[0] : ends[1]);
      if (child_end >= 0) res.child_fds.push_back(child_end);
      res.parent_fds[index] = parent_end;
      if (parent_end < 0 || child_end < 0) return WinErrorFromErrno(errno);
      return posix_spawn_file_actions_adddup2(&res.actions, child_end, index) == 0 ? kErrorSuccess
                                                                                   : kErrorNotEnoughMemory;
    }
  }
  return kErrorInvalidParameter;
}

}  // namespace

void internal::DisablePidFdForTesting(bool disabled) { g_pidfd_disabled.store(disabled); }

// ---- CancelEvent ----

CancelEvent::CancelEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelEvent::~CancelEvent() { CloseFd(fd_); }

void CancelEvent::Set() {
  set_.store(true);
  if (fd_ >= 0) {
    const uint64_t one = 1;
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
}

void CancelEvent::Reset() {
  set_.store(false);
  if (fd_ >= 0) {
    uint64_t count;
    while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
}

bool CancelEvent::IsSet() const { return set_.load(); }

// ---- Process ----

struct Process::State {
  pid_t pid = -1;
  bool child = true;  // started by us, so we reap it and may read its exit code
  int pidfd = -1;
  int fds[3] = {-1, -1, -1};
  int exit_channel = -1;  // our end of the side channel

  std::mutex mutex;  // guards what follows, and keeps an unreaped pid from being reused meanwhile
  bool ended = false;
  bool code_known = false;
  uint32_t exit_code = 0;

  ~State() {
    CloseFd(pidfd);
    CloseFd(exit_channel);
    for (int& fd : fds) CloseFd(fd);
  }

  // True once the process has ended; reaps a child. Call with `mutex` held.
  bool CheckEnded() {
    if (ended) return true;
    if (!child) {
      if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ended = poll(&p, 1, 0) > 0;
      } else {
        ended = (kill(pid, 0) != 0 && errno == ESRCH) || IsZombie(pid);
      }
      return ended;
    }
    int status = 0;
    pid_t r;
    do {
      r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    ended = true;
    if (r == pid) {
      code_known = true;
      exit_code = DecodeStatus(status);
    }
    // r < 0 (ECHILD): someone else reaped it; the code is lost.
    CloseFd(exit_channel);
    return true;
  }

  uint32_t DecodeStatus(int status) const {
    if (WIFSIGNALED(status)) return kSignalExitCodeBase | static_cast<uint32_t>(WTERMSIG(status));
    const uint32_t byte = static_cast<uint32_t>(WEXITSTATUS(status));
    uint32_t recorded = 0;
    if (exit_channel >= 0 && ReadExitCodeRecord(exit_channel, pid, &recorded) && ExitStatusByte(recorded) == byte)
      return recorded;
    return byte;
  }

  WinError Signal(int sig) {
    std::lock_guard lock(mutex);
    if (CheckEnded()) return kErrorSuccess;
    int rc;
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
      rc = static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
    else
#endif
      rc = kill(pid, sig);
    if (rc == 0 || errno == ESRCH) return kErrorSuccess;
    return WinErrorFromErrno(errno);
  }
};

Process::Process() = default;
Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Process old(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

Process::~Process() {
  if (!state_ || !state_->child) return;
  std::lock_guard lock(state_->mutex);
  if (state_->CheckEnded()) return;
  // Leave no zombie behind: reap the child whenever it ends.
  const pid_t pid = state_->pid;
  try {
    std::thread([pid] {
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the child stays a zombie until we exit.
  }
}

pid_t Process::pid() const { return state_ ? state_->pid : -1; }
int Process::stdin_fd() const { return state_ ? state_->fds[0] : -1; }
int Process::stdout_fd() const { return state_ ? state_->fds[1] : -1; }
int Process::stderr_fd() const { return state_ ? state_->fds[2] : -1; }

void Process::CloseStdin() {
  if (state_) CloseFd(state_->fds[0]);
}

WaitResult Process::Wait(uint32_t timeout_ms, const CancelEvent* cancel) const {
  if (!state_) return WaitResult::kFailed;
  State& s = *state_;
  const internal::Deadline deadline = internal::Deadline::After(timeout_ms, kInfinite);
  // Without a descriptor for the end or for the cancel, look again at a growing interval.
  const bool must_poll = s.pidfd < 0 || (cancel && cancel->fd() < 0);
  int interval = 1;
  for (;;) {
    {
      std::lock_guard lock(s.mutex);
      if (s.CheckEnded()) return WaitResult::kSignalled;
    }
    if (cancel && cancel->IsSet()) return WaitResult::kCancelled;
    const int wait_ms = must_poll ? internal::NextPollMs(deadline, &interval) : deadline.RemainingMs();
    if (wait_ms == 0) return WaitResult::kTimeout;
    pollfd fds[2];
    nfds_t n = 0;
    if (s.pidfd >= 0) fds[n++] = {s.pidfd, POLLIN, 0};
    if (cancel && cancel->fd() >= 0) fds[n++] = {cancel->fd(), POLLIN, 0};
    if (poll(fds, n, wait_ms) < 0 && errno != EINTR) return WaitResult::kFailed;
  }
}

bool Process::GetExitCode(uint32_t* code) const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  if (!state_->CheckEnded()) {
    *code = kStillActive;
    return true;
  }
  if (!state_->code_known) return false;
  *code = state_->exit_code;
  return true;
}

WinError Process::Kill(uint32_t grace_ms) const {
  if (!state_) return kErrorInvalidHandle;
  if (grace_ms > 0) {
    if (WinError err = state_->Signal(SIGTERM)) return err;
    if (Wait(grace_ms) == WaitResult::kSignalled) return kErrorSuccess;
  }
  return state_->Signal(SIGKILL);
}

WinError StartProcess(const std::vector<std::u16string>& argv, const StartOptions& options, Process* process) {
  if (argv.empty() || argv[0].empty()) return kErrorInvalidParameter;
  std::vector<std::string> args;
  for (const auto& arg : argv) {
    if (arg.find(u'\0') != std::u16string::npos) return kErrorInvalidParameter;
    args.push_back(text::Utf16ToUtf8(arg));
  }
  std::vector<std::pair<std::string, std::string>> additions;
  for (const auto& [key, value] : options.environment) {
    if (key.empty() || key.find_first_of(u"=") != std::u16string::npos || key.find(u'\0') != std::u16string::npos ||
        value.find(u'\0') != std::u16string::npos)
      return kErrorInvalidParameter;
    additions.emplace_back(text::Utf16ToUtf8(key), text::Utf16ToUtf8(value));
  }

  std::string program = args[0];
  const bool search_path = program.find('/') == std::string::npos;
  if (!search_path && program[0] != '/' && !options.working_folder.empty()) {
    std::error_code ec;
    program = fs::absolute(program, ec).string();
  }
  if (!options.working_folder.empty()) {
    struct stat st {};
    if (stat(options.working_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrorPathNotFound;
  }

  SpawnResources res;
  if (posix_spawn_file_actions_init(&res.actions) != 0) return kErrorNotEnoughMemory;
  res.actions_ready = true;
  if (posix_spawnattr_init(&res.attr) != 0) return kErrorNotEnoughMemory;
  res.attr_ready = true;

  // The side channel for the 32-bit exit code: a socket pair whose other end the child gets as
  // descriptor kExitCodeChannelFd. Our end takes the sender's process id, as the kernel names it,
  // with every message. A channel that cannot be set up fails the start rather than quietly
  // giving the caller only 8 bits.
  int child_end = -1;
  {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return WinErrorFromErrno(errno);
    res.exit_channel = pair[0];
    const int on = 1;
    // Kept above the descriptor it becomes in the child, so that the child's copy is a real
    // duplicate (which drops close-on-exec).
    child_end = fcntl(pair[1], F_DUPFD_CLOEXEC, kExitCodeChannelFd + 1);
    const int err = errno;
    close(pair[1]);
    if (child_end < 0) return WinErrorFromErrno(err);
    res.child_fds.push_back(child_end);
    if (setsockopt(res.exit_channel, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return WinErrorFromErrno(errno);
  }

  const StdStream* streams[3] = {&options.std_in, &options.std_out, &options.std_err};
  for (int i = 0; i < 3; ++i)
    if (WinError err = RedirectStream(i, *streams[i], res)) return err;
  if (!options.working_folder.empty() &&
      posix_spawn_file_actions_addchdir_np(&res.actions, options.working_folder.c_str()) != 0)
    return kErrorNotEnoughMemory;
  if (posix_spawn_file_actions_adddup2(&res.actions, child_end, kExitCodeChannelFd) != 0 ||
      posix_spawn_file_actions_addclosefrom_np(&res.actions, kExitCodeChannelFd + 1) != 0)
    return kErrorNotEnoughMemory;

  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&res.attr, &all);
  posix_spawnattr_setsigmask(&res.attr, &none);
  posix_spawnattr_setflags(&res.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> env = BuildEnvironment(additions);
  env.push_back(std::string(kExitCodeChannelVariable) + "=" + std::to_string(kExitCodeChannelFd));
  std::vector<char*> argv_ptrs, env_ptrs;
  for (auto& a : args) argv_ptrs.push_back(a.data());
  argv_ptrs.push_back(nullptr);
  for (auto& e : env) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn reports a failed exec (missing program, no permission) as its own result.
  const int rc = search_path
                     ? posix_spawnp(&pid, program.c_str(), &res.actions, &res.attr, argv_ptrs.data(), env_ptrs.data())
                     : posix_spawn(&pid, program.c_str(), &res.actions, &res.attr, argv_ptrs.data(), env_ptrs.data());
  if (rc != 0) return SpawnError(rc);

  auto state = std::make_unique<Process::State>();
  state->pid = pid;
  state->pidfd = OpenPidFd(pid);
  for (int i = 0; i < 3; ++i) state->fds[i] = std::exchange(res.parent_fds[i], -1);
  state->exit_channel = std::exchange(res.exit_channel, -1);
  *process = Process(std::move(state));
  return kErrorSuccess;
}

WinError OpenProcess(pid_t pid, Process* process) {
  if (pid <= 0) return kErrorInvalidParameter;
  auto state = std::make_unique<Process::State>();
  state->pid = pid;
  state->child = false;
  state->pidfd = OpenPidFd(pid);
  if (state->pidfd < 0) {
    if (errno == ESRCH || errno == EINVAL) return kErrorInvalidParameter;
    if (kill(pid, 0) != 0 && errno == ESRCH) return kErrorInvalidParameter;
  }
  *process = Process(std::move(state));
  return kErrorSuccess;
}

uint8_t ExitStatusByte(uint32_t code) {
  const uint8_t low = static_cast<uint8_t>(code & 0xFF);
  return code != 0 && low == 0 ? 1 : low;
}

void ExitProcess(uint32_t code) {
  WriteExitCodeRecord(code);
  std::exit(ExitStatusByte(code));
}

void TerminateCurrentProcess(uint32_t code) {
  WriteExitCodeRecord(code);
  _exit(ExitStatusByte(code));
}

}  // namespace platform::process
