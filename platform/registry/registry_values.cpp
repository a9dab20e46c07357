// One-call helpers for string and DWORD values.
#include <vector>

#include "registry.h"

namespace platform::registry {
namespace {

// Reads a whole value of the key `sub_key` below `key`.
WinError ReadValue(HKEY key, std::u16string_view sub_key, std::u16string_view value_name, REGSAM sam,
                   std::uint32_t* type, std::vector<std::uint8_t>* bytes) {
  // Owns the handle for the whole function, so each return below, including the error ones, closes
  // it.
  ScopedKey opened;
  if (WinError err = RegOpenKeyEx(key, sub_key, KEY_QUERY_VALUE | (sam & (KEY_WOW64_32KEY | KEY_WOW64_64KEY)),
                                  opened.put()))
    return err;
  // The value may grow between asking its size and reading it; ask again then.
  for (;;) {
    // Starts again at 0 in each round, because after kErrorMoreData the previous round's variable
    // holds a size that may already be out of date.
    std::uint32_t size = 0;
    if (WinError err = RegQueryValueEx(opened.get(), value_name, type, nullptr, &size)) return err;
    bytes->resize(size);
    WinError err = RegQueryValueEx(opened.get(), value_name, type, bytes->data(), &size);
    if (err == kErrorMoreData) continue;
    if (err) return err;
    // The value may also have shrunk between the two calls; the second call's size is the one that
    // matches the bytes read, so any excess is cut off.
    bytes->resize(size);
    return kErrorSuccess;
  }
}

}  // namespace

WinError RegSetString(HKEY key, std::u16string_view value_name, std::u16string_view text, std::uint32_t type) {
  std::vector<std::uint8_t> bytes;
  // Two bytes per UTF-16 unit plus two for the NUL: "ab" reserves (2 + 1) * 2 = 6 bytes and is
  // stored as 61 00 62 00 00 00.
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return RegSetValueEx(key, value_name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

WinError RegSetDword(HKEY key, std::u16string_view value_name, std::uint32_t value) {
  // Shifting fixes the little-endian order whatever the host's own order is: 258 becomes 02 01 00
  // 00.
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  return RegSetValueEx(key, value_name, REG_DWORD, bytes, sizeof bytes);
}

WinError RegGetString(HKEY key, std::u16string_view sub_key, std::u16string_view value_name, std::u16string* text,
                      REGSAM sam) {
  if (!text) return kErrorInvalidParameter;
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> bytes;
  if (WinError err = ReadValue(key, sub_key, value_name, sam, &type, &bytes)) return err;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return kErrorUnsupportedType;
  // Cleared only once the read and the type check have passed, so after an error the caller's text
  // is as it was.
  text->clear();
  // The condition i + 1 < size leaves out an odd last byte and makes an empty value give empty
  // text. The NUL is not required: text stored without one ends with the data.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text->push_back(c);
  }
  return kErrorSuccess;
}

WinError RegGetDword(HKEY key, std::u16string_view sub_key, std::u16string_view value_name, std::uint32_t* value,
                     REGSAM sam) {
  if (!value) return kErrorInvalidParameter;
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> bytes;
  if (WinError err = ReadValue(key, sub_key, value_name, sam, &type, &bytes)) return err;
  // The length is checked as well as the type, since RegSetValueEx takes the type and the size
  // separately; the indexing below needs all 4 bytes.
  if (type != REG_DWORD || bytes.size() != 4) return kErrorUnsupportedType;
  *value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return kErrorSuccess;
}

}  // namespace platform::registry
