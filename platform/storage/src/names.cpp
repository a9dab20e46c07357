// Element-name rules and ordering of the compound-file directory.
#include <chrono>

#include "compound_file.h"

namespace platform::storage::detail {
namespace {

// Simple upper-casing of the scripts that names in practice use (Latin, Greek, Cyrillic).
char16_t Upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return static_cast<char16_t>(c & ~1u);
  // In these two ranges capitals are odd and small letters even, the reverse of the ranges above:
  // 0x13A becomes 0x139, while 0x139 stays.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return (c % 2 == 0) ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

}  // namespace

int CompareNames(std::u16string_view a, std::u16string_view b) {
  // Length decides before any letter is looked at, so "z" sorts before "aa". Names that differ
  // only in case compare equal.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = Upper(a[i]);
    const char16_t y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool IsValidName(std::u16string_view name) {
  // The length counts UTF-16 units, so a surrogate pair uses two of the 31.
  if (name.empty() || name.size() > kMaxNameUnits) return false;
  for (char16_t c : name) {
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  }
  return true;
}

FileTime Now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 give the 100-nanosecond ticks of a FILETIME; the constant added
  // below moves the origin from 1970 to 1601.
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
  return static_cast<FileTime>(ticks) + 116444736000000000ull;
}

}  // namespace platform::storage::detail
