// Closing the programs that hold files of the installation through the restart session, so that
// the installation can go on and the programs are started again at its end.
#pragma once

#include <vector>

#include "HalAccess.h"
#include "RestartSession.h"

namespace instlogic {

// Starts the session when needed and shuts the processes down through it. Refused (false, and
// nothing is shut down) when the session cannot start, a process is not a program ("*.exe"), or
// registering or shutting down fails. The desktop shell's owner is noted for the restart.
bool CloseLockingApplications(HalAccess& hal, RestartSession& session, const std::vector<LockingProcessInfo>& processes);

}  // namespace instlogic
