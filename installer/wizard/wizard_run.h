// The wizard's run: the user interface started, the resources loaded, the wizard's prompts
// installed in the controller and the wizard dialog run modally.
#pragma once

#include <cstdint>
#include <string>

#include "InstallerController.h"
#include "InstallerOptions.h"

namespace installer::wizard {

// Runs the wizard over the prepared controller; its result (1 finished, 2 cancelled or failed,
// 25 restart the target, 26 launch the installed program), or -1 when no window could be made
// (no display, or the wizard's templates are missing). The controller's prompts are the
// wizard's while it runs and are restored afterwards.
int RunWizard(instlogic::InstallerController& controller, const instlogic::InstallerOptions& options);

// Shows a message of the installer's start-up as the kit's message box, without an owner, under
// `caption`; the button that closed it, or -1 when no window can be made on the display. The user
// interface it starts stays for the wizard until EndUserInterface.
int ShowStartupBox(const std::u16string& text, const std::u16string& caption, uint32_t style);

// Ends the user interface a box or the wizard started (nothing when none was started).
void EndUserInterface();

}  // namespace installer::wizard
