// Self-registration of the libraries a package flags for it: the system's registration program
// ("regsvr32.exe" in the target's system folder; which program stands there is the system's
// configuration) is started from an argument list with the library's path as one argument.
#pragma once

#include <cstdint>

#include "HalAccess.h"

namespace instlogic {

inline constexpr char16_t kRegistrationProgramName[] = u"regsvr32.exe";
// The item flag of a file that registers itself.
inline constexpr int kFileFlagSelfRegister = 0x8;

// Registers (or unregisters) one library and waits for the program. Unregistering a file that is
// gone succeeds at once. A 64-bit library needs a 64-bit system; a file that is no readable
// image fails. *exitCode is the program's exit code, 0 when it did not run.
bool RegisterLibrary(HalAccess& hal, const CQvsStringW& path, bool doRegister, uint32_t* exitCode);

// RegisterLibrary with its log lines: "Registered <path>", or the framed "Failed Registering
// <path>" with " (error code: N)" when the program ran and failed.
bool RegisterLibraryLogged(HalAccess& hal, const CQvsStringW& path, bool doRegister);

}  // namespace instlogic
