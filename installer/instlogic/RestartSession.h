// The restart session around an installation: programs that hold files being replaced are
// closed and restarted afterwards. The desktop shell is the special case: when the shell that
// held files belongs to another user than the installer's, the system restarts programs as the
// installer's user, so that user's shell would be wrong. Here no shell is restarted at all: the
// desktop restarts its own shell, and the case is only logged.
#pragma once

#include <cstdint>

#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

enum ShellOwner : int { kShellOwnerUnknown = 0, kShellOwnerSelf = 1, kShellOwnerOther = 2 };

class RestartSession {
 public:
  explicit RestartSession(Ref<HalAccess> hal) : m_hal(std::move(hal)) {}
  // Starts the session; false (state 2) when it could not be started.
  bool Start();
  bool IsStarted() const { return m_state == 1; }
  uint32_t GetHandle() const { return m_session; }
  // A locking shell process: its owner is remembered when it is still the process the record
  // names (same start time).
  void InspectShell(const RmProcessId& process);
  int GetShellOwner() const { return m_owner; }
  // Restarts the closed programs and ends the session; another user's shell is logged only.
  void Finish();

 private:
  Ref<HalAccess> m_hal;
  int m_state = 0;
  uint32_t m_session = 0;
  int m_owner = kShellOwnerUnknown;
  uint32_t m_ownerId = 0;
};

}  // namespace instlogic
