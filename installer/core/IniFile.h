// Setting one key of an ini file, as WritePrivateProfileString does.
#pragma once

#include <string>
#include <string_view>

#include "win_error.h"

// Sets `key` = `value` in section `section` of the ini file at `path` (a POSIX path): the key's
// line is replaced where the section holds it, else added at the end of the section; a missing
// section is added at the end, a missing file is created. Sections and keys are found without
// regard to case. The file keeps its encoding (UTF-16LE with its byte-order mark, else UTF-8,
// with a mark when it had one) and line ends, and is replaced atomically. kErrorInvalidParameter
// for an empty section or key, or a line break, or "=" in a key, or "]" in a section.
platform::WinError WriteIniValue(const std::string& path, std::u16string_view section, std::u16string_view key,
                                 std::u16string_view value);
