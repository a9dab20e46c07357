// Files the update client takes orders from: the installer's pointer file and the redirect of the
// update server, both placed by the installation or an administrator.
#pragma once

#include <string>

namespace office_update {

// Opens the file for reading, never through a link and never waiting on a pipe or a device, and
// keeps it only when it is a regular file owned by root or by this user that neither the group
// nor others may write. The open descriptor (the caller closes it), or -1 with `why` saying what
// was wrong.
int OpenTrustedFile(const std::string& path, std::string* why);

// The whole content of such a file (at most 1 MiB); false with `why` when it is refused or
// cannot be read.
bool ReadTrustedFile(const std::string& path, std::string* content, std::string* why);

}  // namespace office_update
