// The Win32-style registry calls: handles, the predefined roots, views and access, on top of the
// hive files (hive_db.h).
#include "registry.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "hive_db.h"
#include "name_fold.h"
#include "utf.h"

namespace platform::registry {
namespace {

namespace fs = std::filesystem;
using detail::FoldName;
using detail::HiveDb;
using detail::kRootKeyId;

constexpr REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

enum class HiveKind { kMachine, kUser, kApp };

// What a handle stands for: a key of one hive file, or HKEY_USERS itself.
struct KeyRef {
  HiveKind kind = HiveKind::kMachine;
  fs::path file;
  // The key's id; none when the key is reached by its path on every use (HKEY_CLASSES_ROOT).
  std::optional<std::int64_t> id;
  // The names from the hive's root to the key, as written.
  std::vector<std::u16string> path;
  REGSAM access = KEY_ALL_ACCESS;
  bool users_root = false;
  bool predefined = false;
};

struct State {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, KeyRef> handles;
  std::uint32_t next_handle = 0x100;
  std::map<fs::path, std::unique_ptr<HiveDb>> hives;
};

State& GetState() {
  static State* state = new State;  // never destroyed: handles may be closed from exit handlers
  return *state;
}

REGSAM EffectiveAccess(REGSAM sam) {
  REGSAM access = sam & ~(kViewFlags | kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
  if (sam & kGenericRead) access |= KEY_READ;
  if (sam & kGenericWrite) access |= KEY_WRITE;
  if (sam & kGenericExecute) access |= KEY_EXECUTE;
  if (sam & (kGenericAll | kMaximumAllowed)) access |= KEY_ALL_ACCESS;
  return access;
}

bool IsValidName(std::u16string_view name) {
  return name.find(u'\0') == std::u16string_view::npos && text::IsValidUtf16(name);
}

// Splits a key path at "\", skipping empty names.
std::optional<std::vector<std::u16string>> SplitPath(std::u16string_view sub_key) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start <= sub_key.size()) {
    size_t end = sub_key.find(u'\\', start);
    if (end == std::u16string_view::npos) end = sub_key.size();
    if (end > start) {
      std::u16string_view name = sub_key.substr(start, end - start);
      if (!IsValidName(name)) return std::nullopt;
      names.emplace_back(name);
    }
    start = end + 1;
  }
  return names;
}

bool SameName(std::u16string_view a, std::u16string_view b) { return FoldName(a) == FoldName(b); }

// Inserts WOW6432Node after SOFTWARE for the 32-bit view; answers where it went, or npos when the
// path is not under SOFTWARE or is already in the 32-bit part.
size_t MapTo32BitView(std::vector<std::u16string>& path) {
  if (path.empty() || !SameName(path[0], u"SOFTWARE")) return std::u16string::npos;
  if (path.size() > 1 && SameName(path[1], u"WOW6432Node")) return std::u16string::npos;
  path.insert(path.begin() + 1, u"WOW6432Node");
  return 1;
}

std::optional<KeyRef> LookUpHandle(State& state, HKEY key) {
  KeyRef ref;
  ref.predefined = true;
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) {
    ref.kind = HiveKind::kMachine;
    ref.file = MachineHiveFile();
    if (key == HKEY_CLASSES_ROOT)
      ref.path = {u"SOFTWARE", u"Classes"};
    else
      ref.id = kRootKeyId;
    return ref;
  }
  if (key == HKEY_CURRENT_USER) {
    ref.kind = HiveKind::kUser;
    ref.file = UserHiveFile();
    ref.id = kRootKeyId;
    return ref;
  }
  if (key == HKEY_USERS) {
    ref.users_root = true;
    return ref;
  }
  auto it = state.handles.find(key.value);
  if (it == state.handles.end()) return std::nullopt;
  return it->second;
}

HKEY AddHandle(State& state, KeyRef ref) {
  ref.predefined = false;
  // Handle values stay below the predefined ones; after a wrap, skip those still open.
  std::uint32_t value;
  do {
    value = state.next_handle;
    state.next_handle = value + 4 < HKEY_CLASSES_ROOT.value ? value + 4 : 0x100;
  } while (state.handles.contains(value));
  state.handles.emplace(value, std::move(ref));
  return HKEY{value};
}

// The connection to a hive file, opened on first use. A hive that does not exist and cannot be
// made reads as empty and refuses changes; `scratch` then holds it for the call.
WinError GetHive(State& state, const KeyRef& ref, HiveDb** hive, std::unique_ptr<HiveDb>* scratch) {
  auto it = state.hives.find(ref.file);
  if (it != state.hives.end()) {
    if (it->second->owner_pid() == getpid()) {
      *hive = it->second.get();
      return kErrorSuccess;
    }
    // Inherited through fork: the parent still owns that connection, so leave it alone.
    (void)it->second.release();
    state.hives.erase(it);
  }
  const bool shared = ref.kind == HiveKind::kMachine;
  std::unique_ptr<HiveDb> opened;
  const WinError err = HiveDb::Open(ref.file, shared ? 0755 : 0700, shared ? 0644 : 0600, &opened);
  if (err == kErrorSuccess) {
    *hive = opened.get();
    state.hives.emplace(ref.file, std::move(opened));
    return kErrorSuccess;
  }
  const bool missing = err == kErrorAccessDenied || err == kErrorFileNotFound || err == kErrorPathNotFound;
  if (ref.kind != HiveKind::kApp && missing) {
    *scratch = HiveDb::EmptyReadOnly();
    *hive = scratch->get();
    return kErrorSuccess;
  }
  return err;
}

// Where a path below a key leads: the key to start from and the names to walk from there.
struct Walk {
  std::optional<std::int64_t> start_id;  // none: start at the hive's root
  std::vector<std::u16string> start_path;
  std::vector<std::u16string> names;
};

Walk PlanWalk(const KeyRef& base, std::vector<std::u16string> names, REGSAM sam) {
  std::vector<std::u16string> full = base.path;
  full.insert(full.end(), names.begin(), names.end());
  size_t inserted = std::u16string::npos;
  if (base.kind == HiveKind::kMachine && (sam & KEY_WOW64_32KEY)) inserted = MapTo32BitView(full);
  if (base.id && (inserted == std::u16string::npos || inserted >= base.path.size())) {
    return Walk{base.id, base.path, std::vector<std::u16string>(full.begin() + base.path.size(), full.end())};
  }
  return Walk{std::nullopt, {}, std::move(full)};
}

// Walks the names from the walk's start, creating missing keys when asked. Inside a transaction.
WinError DoWalk(HiveDb& hive, const Walk& walk, bool create, std::int64_t* id, bool* created) {
  std::int64_t current = walk.start_id.value_or(kRootKeyId);
  if (!hive.KeyExists(current)) return walk.start_id ? kErrorKeyDeleted : kErrorBadDb;
  if (created) *created = false;
  for (const std::u16string& name : walk.names) {
    const std::u16string folded = FoldName(name);
    if (auto child = hive.FindChild(current, folded)) {
      current = *child;
    } else if (create) {
      current = hive.CreateChild(current, name, folded);
      if (created) *created = true;
    } else {
      return kErrorFileNotFound;
    }
  }
  *id = current;
  return kErrorSuccess;
}

// For a path below HKEY_USERS: the current user's hive when the path starts with the user's
// name, with that name taken off.
std::optional<KeyRef> UserKeyBelowUsers(std::vector<std::u16string>& names) {
  if (names.empty() || !SameName(names[0], CurrentUserSid())) return std::nullopt;
  names.erase(names.begin());
  KeyRef ref;
  ref.kind = HiveKind::kUser;
  ref.file = UserHiveFile();
  ref.id = kRootKeyId;
  return ref;
}

WinError OpenOrCreate(HKEY key, std::u16string_view sub_key, REGSAM sam, HKEY* result,
                      std::uint32_t* disposition, bool create) {
  if (!result) return kErrorInvalidParameter;
  if ((sam & kViewFlags) == kViewFlags) return kErrorInvalidParameter;
  auto names = SplitPath(sub_key);
  if (!names) return kErrorInvalidParameter;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto base = LookUpHandle(state, key);
  if (!base) return kErrorInvalidHandle;
  if (base->users_root) {
    if (names->empty()) {
      *result = HKEY_USERS;
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      return kErrorSuccess;
    }
    base = UserKeyBelowUsers(*names);
    if (!base) return create ? kErrorAccessDenied : kErrorFileNotFound;
  } else if (!create && names->empty() && base->predefined) {
    *result = key;  // as on Windows, a predefined root opened with no path answers itself
    return kErrorSuccess;
  }

  HiveDb* hive = nullptr;
  std::unique_ptr<HiveDb> scratch;
  if (WinError err = GetHive(state, *base, &hive, &scratch)) return err;
  const Walk walk = PlanWalk(*base, std::move(*names), sam);
  std::int64_t id = 0;
  bool created = false;
  auto body = [&] { return DoWalk(*hive, walk, create, &id, &created); };
  if (WinError err = create ? hive->Write(body) : hive->Read(body)) return err;

  KeyRef ref;
  ref.kind = base->kind;
  ref.file = base->file;
  ref.id = id;
  ref.path = walk.start_path;
  ref.path.insert(ref.path.end(), walk.names.begin(), walk.names.end());
  ref.access = EffectiveAccess(sam);
  *result = AddHandle(state, std::move(ref));
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return kErrorSuccess;
}

// What an operation on a key's own values or sub-keys needs. kMake also makes a key that is
// reached by path when it is missing.
enum class Need { kRead, kWrite, kMake };

// Runs `body` with the id of the key a handle stands for. A missing key reached by path
// (HKEY_CLASSES_ROOT) is made for kMake and answers `if_missing` otherwise. Checks `access`
// against the handle's.
template <typename Body>
WinError WithKey(HKEY key, REGSAM access, Need need, WinError if_missing, Body body) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto ref = LookUpHandle(state, key);
  if (!ref) return kErrorInvalidHandle;
  if ((ref->access & access) != access) return kErrorAccessDenied;
  HiveDb* hive = nullptr;
  std::unique_ptr<HiveDb> scratch;
  if (WinError err = GetHive(state, *ref, &hive, &scratch)) return err;
  const Walk walk = PlanWalk(*ref, {}, 0);
  auto run = [&]() -> WinError {
    std::int64_t id = 0;
    WinError err = DoWalk(*hive, walk, need == Need::kMake, &id, nullptr);
    if (err == kErrorFileNotFound) return if_missing;
    if (err) return err;
    return body(*hive, id);
  };
  return need == Need::kRead ? hive->Read(run) : hive->Write(run);
}

// Copies a value's bytes out with the Win32 size rules.
WinError CopyOut(const std::vector<std::uint8_t>& bytes, std::uint8_t* data, std::uint32_t* data_size) {
  if (!data_size) return kErrorSuccess;
  const auto needed = static_cast<std::uint32_t>(bytes.size());
  if (data && *data_size < needed) {
    *data_size = needed;
    return kErrorMoreData;
  }
  if (data && needed) std::memcpy(data, bytes.data(), needed);
  *data_size = needed;
  return kErrorSuccess;
}

WinError DeleteKeyOrTree(HKEY key, std::u16string_view sub_key, REGSAM sam, bool tree) {
  if ((sam & kViewFlags) == kViewFlags) return kErrorInvalidParameter;
  auto names = SplitPath(sub_key);
  if (!names) return kErrorInvalidParameter;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto base = LookUpHandle(state, key);
  if (!base) return kErrorInvalidHandle;
  if (base->users_root) {
    if (names->empty() || names->size() == 1) {
      return names->empty() || SameName((*names)[0], CurrentUserSid()) ? kErrorAccessDenied : kErrorFileNotFound;
    }
    base = UserKeyBelowUsers(*names);
    if (!base) return kErrorFileNotFound;
  }
  // The roots stay; emptying one with RegDeleteTree is refused too.
  if (names->empty() && base->predefined) return kErrorAccessDenied;

  HiveDb* hive = nullptr;
  std::unique_ptr<HiveDb> scratch;
  if (WinError err = GetHive(state, *base, &hive, &scratch)) return err;
  const Walk walk = PlanWalk(*base, std::move(*names), sam);
  const bool empty_only = tree && sub_key.find_first_not_of(u'\\') == std::u16string_view::npos;
  return hive->Write([&]() -> WinError {
    std::int64_t id = 0;
    if (WinError err = DoWalk(*hive, walk, false, &id, nullptr)) return err;
    if (empty_only) {
      hive->DeleteContents(id);
      return kErrorSuccess;
    }
    if (id == kRootKeyId) return kErrorAccessDenied;
    if (!tree && hive->ChildCount(id) > 0) return kErrorAccessDenied;
    hive->DeleteKey(id);
    return kErrorSuccess;
  });
}

}  // namespace

WinError RegCreateKeyEx(HKEY key, std::u16string_view sub_key, REGSAM sam, HKEY* result,
                        std::uint32_t* disposition) {
  return OpenOrCreate(key, sub_key, sam, result, disposition, true);
}

WinError RegOpenKeyEx(HKEY key, std::u16string_view sub_key, REGSAM sam, HKEY* result) {
  return OpenOrCreate(key, sub_key, sam, result, nullptr, false);
}

WinError RegQueryValueEx(HKEY key, std::u16string_view value_name, std::uint32_t* type, std::uint8_t* data,
                         std::uint32_t* data_size) {
  if (data && !data_size) return kErrorInvalidParameter;
  if (!IsValidName(value_name)) return kErrorFileNotFound;
  if (key == HKEY_USERS) return kErrorFileNotFound;
  return WithKey(key, KEY_QUERY_VALUE, Need::kRead, kErrorFileNotFound, [&](HiveDb& hive, std::int64_t id) {
    auto value = hive.GetValue(id, FoldName(value_name));
    if (!value) return kErrorFileNotFound;
    if (type) *type = value->type;
    return CopyOut(value->data, data, data_size);
  });
}

WinError RegSetValueEx(HKEY key, std::u16string_view value_name, std::uint32_t type, const std::uint8_t* data,
                       std::uint32_t size) {
  if ((!data && size) || !IsValidName(value_name)) return kErrorInvalidParameter;
  if (key == HKEY_USERS) return kErrorAccessDenied;
  return WithKey(key, KEY_SET_VALUE, Need::kMake, kErrorFileNotFound, [&](HiveDb& hive, std::int64_t id) {
    hive.SetValue(id, value_name, FoldName(value_name), type, data, size);
    return kErrorSuccess;
  });
}

WinError RegEnumKeyEx(HKEY key, std::uint32_t index, std::u16string* name) {
  if (!name) return kErrorInvalidParameter;
  if (key == HKEY_USERS) {
    if (index > 0) return kErrorNoMoreItems;
    *name = CurrentUserSid();
    return kErrorSuccess;
  }
  return WithKey(key, KEY_ENUMERATE_SUB_KEYS, Need::kRead, kErrorNoMoreItems, [&](HiveDb& hive, std::int64_t id) {
    auto child = hive.ChildAt(id, index);
    if (!child) return kErrorNoMoreItems;
    *name = std::move(*child);
    return kErrorSuccess;
  });
}

WinError RegEnumValue(HKEY key, std::uint32_t index, std::u16string* name, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* data_size) {
  if (data && !data_size) return kErrorInvalidParameter;
  if (key == HKEY_USERS) return kErrorNoMoreItems;
  return WithKey(key, KEY_QUERY_VALUE, Need::kRead, kErrorNoMoreItems, [&](HiveDb& hive, std::int64_t id) {
    auto value = hive.ValueAt(id, index);
    if (!value) return kErrorNoMoreItems;
    if (name) *name = std::move(value->name);
    if (type) *type = value->type;
    return CopyOut(value->data, data, data_size);
  });
}

WinError RegDeleteValue(HKEY key, std::u16string_view value_name) {
  if (!IsValidName(value_name)) return kErrorFileNotFound;
  if (key == HKEY_USERS) return kErrorFileNotFound;
  return WithKey(key, KEY_SET_VALUE, Need::kWrite, kErrorFileNotFound, [&](HiveDb& hive, std::int64_t id) {
    return hive.DeleteValue(id, FoldName(value_name)) ? kErrorSuccess : kErrorFileNotFound;
  });
}

WinError RegDeleteKey(HKEY key, std::u16string_view sub_key) { return DeleteKeyOrTree(key, sub_key, 0, false); }

WinError RegDeleteKeyEx(HKEY key, std::u16string_view sub_key, REGSAM sam) {
  return DeleteKeyOrTree(key, sub_key, sam, false);
}

WinError RegDeleteTree(HKEY key, std::u16string_view sub_key) { return DeleteKeyOrTree(key, sub_key, 0, true); }

WinError RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS)
    return kErrorSuccess;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return state.handles.erase(key.value) ? kErrorSuccess : kErrorInvalidHandle;
}

WinError RegQueryInfoKey(HKEY key, KeyInfo* info) {
  if (!info) return kErrorInvalidParameter;
  *info = KeyInfo{};
  if (key == HKEY_USERS) {
    info->sub_keys = 1;
    info->max_sub_key_len = static_cast<std::uint32_t>(CurrentUserSid().size());
    return kErrorSuccess;
  }
  return WithKey(key, KEY_QUERY_VALUE, Need::kRead, kErrorSuccess, [&](HiveDb& hive, std::int64_t id) {
    *info = hive.Info(id);
    return kErrorSuccess;
  });
}

WinError RegLoadAppKey(const fs::path& file, REGSAM sam, HKEY* result) {
  if (!result || file.empty()) return kErrorInvalidParameter;
  std::error_code ec;
  KeyRef ref;
  ref.kind = HiveKind::kApp;
  ref.file = fs::absolute(file, ec).lexically_normal();
  if (ec) return kErrorInvalidParameter;
  ref.id = kRootKeyId;
  ref.access = EffectiveAccess(sam);
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  HiveDb* hive = nullptr;
  std::unique_ptr<HiveDb> scratch;
  if (WinError err = GetHive(state, ref, &hive, &scratch)) return err;
  *result = AddHandle(state, std::move(ref));
  return kErrorSuccess;
}

}  // namespace platform::registry
