// Starting a file the way the Windows shell would, with a verb, from argument lists only:
//   "open" (or no verb)  an executable regular file runs itself with the parameters; any other
//                        file is handed to "xdg-open" as one argument;
//   "runas"              the file runs through the elevation command (`pkexec` unless the
//                        setting below names another) with the parameters;
// any other verb is refused. Parameters are split by the Windows command-line rules.
#pragma once

#include "InstTypes.h"
#include "process.h"

namespace instlogic {

// False (with the error in `*error` when given) when nothing was started.
bool ShellStart(const CQvsStringW& verb, const CQvsStringW& file, const CQvsStringW& parameters,
                platform::process::Process* process, uint32_t* error = nullptr);

// The program through which elevated copies start: the value of $HALCYRA_ELEVATION_COMMAND
// when set (tests name a program that runs its arguments without elevation), else "pkexec".
std::u16string ElevationCommand();

}  // namespace instlogic
