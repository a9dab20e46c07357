// The per-user runs that finish what an installation left for a restart: the kept installer is
// started at each user's logon ("finalize_registrations", "validate_registrations") through the
// two per-user setup components the finish page registered.
#pragma once

#include "InstallerController.h"

namespace instlogic {

// Deletes the product's per-user setup components (both, with the 32-bit view's copies) of the
// current user, or of the machine with `perMachine`.
void RemoveActiveSetupComponents(HalAccess& hal, const CQvsStringW& programUuid, bool perMachine);

// Registers the installed log's pending registrations in order, dropping each one done; stops
// with false at a file still waiting for its move at restart ("<path>.to_move") or whose
// registration fails. True when none is left.
bool FinishPendingRegistrations(HalAccess& hal, InstalledLog& log);

// "validate_registrations": the current user's setup components go.
bool ValidateRegistrations(InstallerController& controller);

// "finalize_registrations": the current user's components go; an administrator then registers
// the pending files (when all succeed the machine's components go too) and writes the installed
// log back; any other user starts the kept installer elevated to do that part and waits for it.
// False when something was left undone (by this run or the elevated one).
bool FinalizeRegistrations(InstallerController& controller);

}  // namespace instlogic
