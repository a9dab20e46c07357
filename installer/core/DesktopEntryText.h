// Text rules of freedesktop desktop entries, shared by the shortcuts and the file associations.
#pragma once

#include <string>

namespace hal_desktop {

// Escapes a value (backslash, line breaks, tabs, a leading blank).
std::string EscapeValue(const std::string& text);
// One argument of an Exec line in double quotes, with "%" doubled so it is no field code.
std::string QuoteExecArgument(const std::string& arg);

}  // namespace hal_desktop
