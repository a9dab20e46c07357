// Opening a file or an address with the desktop's default handler ("xdg-open"), as the shell's
// "open" verb does, behind a service that tests replace. Nothing goes through a shell: the target
// is one argument.
#pragma once

#include <functional>
#include <string>

#include "win_error.h"

namespace platform::process {

// Starts the desktop's handler for `target` (a path or an address) and does not wait for it.
// kErrorSuccess when the handler was started.
WinError OpenWithDesktop(const std::u16string& target);

// Replaces the opener process-wide (empty: the desktop's again); returns the one it replaces.
using DesktopOpener = std::function<WinError(const std::u16string& target)>;
DesktopOpener SetDesktopOpener(DesktopOpener opener);

}  // namespace platform::process
