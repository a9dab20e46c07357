// The installer's side of the elevated helper: starts a copy of the installer with
// "admin_stub_mode" through the elevation command (an argument list: the command, the program,
// "admin_stub_mode", the socket path), accepts only that child on a listening socket in a fresh
// folder closed to other users, and sends it requests.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <string>

#include "InstallerController.h"
#include "RunAsChannel.h"
#include "process.h"

namespace instlogic {

// The helper reported busy; the request is still running.
inline constexpr int kHelperBusy = 401;
// No result came (the helper ended, or the channel broke, before it answered).
inline constexpr int kHelperNoResult = -1;

class ElevatedHelperClient {
 public:
  explicit ElevatedHelperClient(InstallerController& controller);
  // Sends the stop request to a started helper.
  ~ElevatedHelperClient();

  // Starts the helper and waits until it connects, or its start ends (a refused elevation), or
  // `waitLimitMs` passes.
  bool EnsureStarted();
  bool Send(const RunAsMessage& message);
  // Runs "setup.lua" of the folder in the helper; `digest` is the SHA-1 (hex) the script must
  // have.
  bool RunSetup(const CQvsStringW& folder, const CQvsStringW& digest);
  bool SendRequest(int code);
  bool Stop();
  // The result of the last request; after a status request 0 idle, kHelperBusy busy.
  int GetLastResult() const { return m_lastResult; }
  bool IsConnected() const { return m_connected; }

  // The program started (default: this program, which must then still be the very file this
  // process runs) and the longest wait for its connection.
  void SetProgram(const std::u16string& program) {
    m_program = program;
    m_programIsSelf = false;
  }
  void SetWaitLimit(uint32_t milliseconds) { m_waitLimitMs = milliseconds; }

 private:
  void OnReply(const RunAsMessage& message);

  InstallerController& m_controller;
  RunAsChannel m_channel;
  platform::process::Process m_process;
  std::u16string m_program;
  struct stat m_self {};  // this process's program file
  bool m_programIsSelf = false;
  uint32_t m_waitLimitMs = 5 * 60 * 1000;  // a person may be typing a password
  bool m_connected = false;
  bool m_handlerAdded = false;
  std::atomic<bool> m_pending{false};
  std::atomic<int> m_pendingCode{-1};
  std::atomic<int> m_lastResult{kHelperNoResult};
};

// The program file of this process.
std::u16string OwnProgramPath();

// Whether the program at `path` may be handed to the elevation command, which runs it by path:
// the path is walked refusing any link or folder another user could change (so nobody else can
// put another file at that path meanwhile), its last name must be a regular file that root or we
// own and that group and others may not write, and, when `expected` is given, that very file
// (device and inode). `reason` says what was refused.
bool CheckProgramToElevate(const std::string& path, const struct stat* expected, std::string* reason);

// The helper's end: connects to the installer's socket and keeps the connection only when the
// process at the other end is this process's parent, run by the parent's user. -1 otherwise.
int ConnectToInstaller(const std::string& socketPath);

}  // namespace instlogic
