/*
 * Wraps one system restart session: Start opens it, InspectShell notes who owns a shell process
 * that holds files, and Finish restarts the closed programs and ends the session.
 */
#include "RestartSession.h"

#include <unistd.h>

#include <string>

#include "InstallLogLines.h"
#include "ProcScan.h"
#include "utf.h"

namespace instlogic {

bool RestartSession::Start() {
  // A failed start is kept as state 2, so later calls return false without trying again.
  if (m_state != 0) return m_state == 1;
  m_state = m_hal->RmStartSession(&m_session) ? 1 : 2;
  return m_state == 1;
}

void RestartSession::InspectShell(const RmProcessId& process) {
  const pid_t pid = static_cast<pid_t>(process.processId);
  // A reused process id names another process now.
  if (process.startTime == 0 || procscan::StartTime(pid) != process.startTime) return;
  uid_t owner = 0;
  if (!procscan::Owner(pid, &owner)) return;
  if (owner == ::getuid()) {
    m_owner = kShellOwnerSelf;
  } else {
    m_owner = kShellOwnerOther;
    m_ownerId = owner;
  }
}

void RestartSession::Finish() {
  if (m_state != 1) return;
  m_hal->RmRestartApps(m_session);
  if (m_owner == kShellOwnerOther) {
    WriteInstallLogLine(CQvsStringW(platform::text::Utf8ToUtf16(
        "The desktop shell of user " + std::to_string(m_ownerId) + " is left to its session to restart")));
  }
  m_hal->RmEndSession(m_session);
  // Back to 0, so Start can open a new session; m_owner keeps its value.
  m_state = 0;
}

}  // namespace instlogic
