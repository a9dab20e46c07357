// The registry: keys and typed values in file-backed hives, reached through Win32-style calls.
//
// Hives are SQLite files (see hive_db.h for the layout), safe for several processes at once:
// every change is one transaction, and a writer waits for another up to a time limit.
//   HKEY_LOCAL_MACHINE  the machine hive, MachineHiveFile()
//   HKEY_CLASSES_ROOT   HKEY_LOCAL_MACHINE\SOFTWARE\Classes
//   HKEY_CURRENT_USER   the user hive, UserHiveFile()
//   HKEY_USERS          one sub-key, CurrentUserSid(), which is the current user's hive (the same
//                       data as HKEY_CURRENT_USER); no other user's hive is reachable
// Key paths use "\" between names; empty names in a path (a leading, trailing or doubled "\") are
// skipped. Names are kept as written and compared without case (name_fold.h). The empty value name
// is the key's default value.
//
// Views: this is a 64-bit program, so the 64-bit view is the default. With KEY_WOW64_32KEY, a path
// under HKEY_LOCAL_MACHINE\SOFTWARE (and so under HKEY_CLASSES_ROOT) goes to
// HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node instead; the user hive has no separate 32-bit view.
//
// Values are stored as the bytes the caller gives, as on Windows: REG_SZ and REG_EXPAND_SZ are
// UTF-16LE with their terminating NUL (so "ab" is 6 bytes), REG_MULTI_SZ ends with two NULs,
// REG_DWORD is 4 bytes and REG_QWORD 8, little-endian. RegSetString / RegSetDword build those bytes.
//
// A key handle opened with an access mask allows only what the mask allows (querying values needs
// KEY_QUERY_VALUE, listing sub-keys KEY_ENUMERATE_SUB_KEYS, changing values KEY_SET_VALUE); the
// predefined roots allow everything. A handle whose key was deleted answers kErrorKeyDeleted.
// A hive file that is damaged or not a hive answers kErrorBadDb and is left exactly as it is.
// Functions are safe to call from several threads; a forked child opens its own connections.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "win_error.h"

namespace platform::registry {

// A key handle: one of the predefined roots below, or a key opened by RegCreateKeyEx, RegOpenKeyEx
// or RegLoadAppKey, which the caller releases with RegCloseKey. A plain value: copying it does not
// open the key again.
struct HKEY {
  std::uint32_t value = 0;
  friend constexpr bool operator==(HKEY, HKEY) = default;
};

inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};
inline constexpr HKEY HKEY_USERS{0x80000003u};

// Access rights and view flags (REGSAM), with their Windows values.
using REGSAM = std::uint32_t;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Value types, with their Windows numbers. Any other number is stored and returned unchanged.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
inline constexpr std::uint32_t REG_LINK = 6;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

// What RegCreateKeyEx did.
inline constexpr std::uint32_t REG_CREATED_NEW_KEY = 1;
inline constexpr std::uint32_t REG_OPENED_EXISTING_KEY = 2;

// Answered by RegGetString / RegGetDword for a value of another type (Windows' number).
inline constexpr WinError kErrorUnsupportedType = 1630;

// Opens the key `sub_key` below `key`, creating it and any missing keys on the way. `sam` holds
// the access wanted for the new handle and at most one of KEY_WOW64_32KEY / KEY_WOW64_64KEY.
// On success *result is a new handle and *disposition (when given) says REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. kErrorAccessDenied where keys cannot be made (HKEY_USERS itself, a
// read-only hive), kErrorInvalidParameter for a name holding NUL or an unpaired surrogate.
WinError RegCreateKeyEx(HKEY key, std::u16string_view sub_key, REGSAM sam, HKEY* result,
                        std::uint32_t* disposition = nullptr);

// Opens the existing key `sub_key` below `key`: kErrorFileNotFound when it does not exist. An
// empty `sub_key` opens `key` again (a predefined root answers itself, as on Windows).
WinError RegOpenKeyEx(HKEY key, std::u16string_view sub_key, REGSAM sam, HKEY* result);

// Reads the value `value_name` of the key. `type` may be null. With `data` null and `data_size`
// given, only asks for the size. Otherwise *data_size is the buffer size in bytes on entry and
// the value's size on return; a buffer too small gives kErrorMoreData with the needed size.
// kErrorFileNotFound when there is no such value.
WinError RegQueryValueEx(HKEY key, std::u16string_view value_name, std::uint32_t* type,
                         std::uint8_t* data, std::uint32_t* data_size);

// Creates or replaces the value `value_name` with `size` bytes at `data` (null only when size is
// 0). A replaced value keeps its name as first written and its place in the enumeration.
WinError RegSetValueEx(HKEY key, std::u16string_view value_name, std::uint32_t type,
                       const std::uint8_t* data, std::uint32_t size);

// The name of the index-th sub-key, in the order of their upper-cased names (as Windows lists
// them); kErrorNoMoreItems past the last one.
WinError RegEnumKeyEx(HKEY key, std::uint32_t index, std::u16string* name);

// The index-th value, in the order the values were first created; kErrorNoMoreItems past the
// last one. `name`, `type`, `data` and `data_size` may each be null; `data` and `data_size` work as
// in RegQueryValueEx (kErrorMoreData still fills in the name and type).
WinError RegEnumValue(HKEY key, std::uint32_t index, std::u16string* name, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* data_size);

// Deletes the value `value_name`; kErrorFileNotFound when there is none.
WinError RegDeleteValue(HKEY key, std::u16string_view value_name);

// Deletes the key `sub_key` below `key` with its values (an empty `sub_key` deletes `key` itself).
// kErrorAccessDenied while it has sub-keys, and for the predefined roots and the user key under
// HKEY_USERS; kErrorFileNotFound when it does not exist.
WinError RegDeleteKey(HKEY key, std::u16string_view sub_key);

// RegDeleteKey in the view chosen by `sam` (KEY_WOW64_32KEY or KEY_WOW64_64KEY).
WinError RegDeleteKeyEx(HKEY key, std::u16string_view sub_key, REGSAM sam);

// Deletes the key `sub_key` below `key` with all its sub-keys and values. With an empty
// `sub_key`, empties `key` (all its sub-keys and values) and keeps it, as on Windows.
WinError RegDeleteTree(HKEY key, std::u16string_view sub_key);

// Releases a handle. Closing a predefined root does nothing; kErrorInvalidHandle for a handle
// that is not open.
WinError RegCloseKey(HKEY key);

// The counts a key holds, with the longest names and data (lengths in UTF-16 units, without NUL).
struct KeyInfo {
  std::uint32_t sub_keys = 0;
  std::uint32_t max_sub_key_len = 0;
  std::uint32_t values = 0;
  std::uint32_t max_value_name_len = 0;
  std::uint32_t max_value_len = 0;  // in bytes
};
WinError RegQueryInfoKey(HKEY key, KeyInfo* info);

// Opens (creating when missing) the hive file `file` on its own and answers a handle to its root
// key; used for stores that are not the machine's or the user's. Views do not apply in it.
WinError RegLoadAppKey(const std::filesystem::path& file, REGSAM sam, HKEY* result);

// Where the hives live. The machine hive is "registry/machine.db" under the system root
// (paths::SystemRoot(), moved by $HALCYRA_SYSTEM_ROOT); the user hive is
// "halcyra/registry/user.db" under the user's XDG config folder ($XDG_CONFIG_HOME, else ~/.config).
// Read on every call, so a change of the environment applies to keys opened afterwards.
std::filesystem::path MachineHiveFile();
std::filesystem::path UserHiveFile();

// The name of the current user's key under HKEY_USERS: "S-1-22-1-<uid>", the SID form that maps
// Unix user ids.
std::u16string CurrentUserSid();

// Convenience for common values.

// Sets a REG_SZ, REG_EXPAND_SZ (or other string type) value from text, adding the terminating NUL.
WinError RegSetString(HKEY key, std::u16string_view value_name, std::u16string_view text,
                      std::uint32_t type = REG_SZ);
// Sets a REG_DWORD value.
WinError RegSetDword(HKEY key, std::u16string_view value_name, std::uint32_t value);
// Reads a REG_SZ or REG_EXPAND_SZ value of the key `sub_key` below `key` in one call (the text up
// to its first NUL; environment references are not expanded). kErrorUnsupportedType for a value
// of another type. `sam` may choose a view.
WinError RegGetString(HKEY key, std::u16string_view sub_key, std::u16string_view value_name,
                      std::u16string* text, REGSAM sam = 0);
// Reads a REG_DWORD value (exactly 4 bytes) of the key `sub_key` below `key` in one call.
WinError RegGetDword(HKEY key, std::u16string_view sub_key, std::u16string_view value_name,
                     std::uint32_t* value, REGSAM sam = 0);

// Releases the handle it holds when it goes out of scope.
class ScopedKey {
 public:
  ScopedKey() = default;
  explicit ScopedKey(HKEY key) : key_(key) {}
  ~ScopedKey() { reset(); }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  ScopedKey(ScopedKey&& other) noexcept : key_(other.release()) {}
  ScopedKey& operator=(ScopedKey&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  HKEY get() const { return key_; }
  // The place for an out parameter: closes the handle held and answers where to put a new one.
  HKEY* put() {
    reset();
    return &key_;
  }
  HKEY release() {
    const HKEY key = key_;
    key_ = HKEY{};
    return key;
  }
  void reset(HKEY key = HKEY{}) {
    if (key_.value != 0) RegCloseKey(key_);
    key_ = key;
  }

 private:
  HKEY key_{};
};

}  // namespace platform::registry
