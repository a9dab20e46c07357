// How the registry compares key and value names.
//
// Names are kept as written but compared without case, as Windows does: each UTF-16 code unit is
// upper-cased on its own by the Unicode simple upper-case mapping (no expansions such as
// "ß" -> "SS", no locale rules, surrogate units unchanged). ASCII behaves exactly as on Windows;
// for other letters the Unicode table stands in for Windows' own upper-case table, which agrees with
// it for the common scripts.
#pragma once

#include <string>
#include <string_view>

namespace platform::registry::detail {

// The form under which a name is compared and looked up.
std::u16string FoldName(std::u16string_view name);

}  // namespace platform::registry::detail
