// The private folder a fuzz target writes its files into.
#pragma once

#include <string>

namespace fuzzsupport {

// A folder "<prefix>-XXXXXX" below the per-user temporary folder, made on the first call and
// removed with its contents when the process exits. The utility library's log goes there too, so
// that failed checks on malformed input never reach the user's log. Aborts when it cannot be made.
const std::string& FuzzFolder(const char* prefix);

}  // namespace fuzzsupport
