// The per-user folder that holds the lock files of named mutexes and events and the exit-code
// files of started processes. Private to platform/process.
#pragma once

#include <filesystem>
#include <string>

#include "win_error.h"

namespace platform::process::internal {

// "sync" in the per-user runtime folder (platform/paths), created on first use with mode 0700. It
// is refused (kErrorAccessDenied) when it is not a real folder, belongs to another user or is open
// to group or others, so that no other user can plant or read our lock files.
WinError SyncFolder(std::filesystem::path* folder);

// Eight random bytes as 16 hex digits, for unique file names.
std::string RandomHex();

}  // namespace platform::process::internal
