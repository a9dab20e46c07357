// Files one run leaves for a later run (previous settings, resume data) are trusted only when
// nobody else could have written them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace instlogic {

enum TrustResult : int { kTrusted = 0, kTrustMissing = 1, kUntrusted = 2, kTrustUnreadable = 3 };

// Reads the whole file when it is a regular file with one link, owned by root or the running
// user and writable by neither group nor others. The file is opened without following a link at
// its name and the checks apply to the very file read. `reason` says why it was refused.
int ReadTrustedFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason);

// True when the path exists and belongs to a user other than the running one.
bool IsOwnedByAnotherUser(const std::string& path);

}  // namespace instlogic
