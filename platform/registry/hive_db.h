// One hive file: a SQLite database of keys and values.
//
// Layout (readable with any SQLite tool):
//   reg_keys(id, parent, name, folded)            the root key is id 1 with parent NULL and name ''
//   reg_values(id, key_id, name, folded, type, data)
// `name` is the name as written (UTF-8), `folded` its compared form (name_fold.h), `data` the value's
// bytes. Sub-keys and values go with their key (foreign keys, ON DELETE CASCADE). Key ids are never
// reused, so a handle to a deleted key cannot reach a newer key. The file carries application_id
// 0x48414C52 ("HALR") and user_version 1; a file with anything else is not a hive.
//
// The database uses SQLite's rollback journal, so a reader needs no write access to the file or
// its folder, and a writer waits up to kBusyTimeoutMs for another process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry.h"
#include "win_error.h"

struct sqlite3;

namespace platform::registry::detail {

inline constexpr std::int64_t kRootKeyId = 1;
inline constexpr int kBusyTimeoutMs = 10000;

struct ValueRecord {
  std::u16string name;
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;
};

class HiveDb {
 public:
  // Opens the hive file, creating it (mode `file_mode`) and missing folders (mode `folder_mode`)
  // when it does not exist. A file that cannot be opened for writing is opened read-only.
  // kErrorBadDb for a damaged file or one that is not a hive; the file is then not changed.
  static WinError Open(const std::filesystem::path& file, mode_t folder_mode, mode_t file_mode,
                       std::unique_ptr<HiveDb>* out);

  // An empty hive in memory that refuses every change with kErrorAccessDenied: stands in for a hive
  // file that does not exist and cannot be created.
  static std::unique_ptr<HiveDb> EmptyReadOnly();

  ~HiveDb();
  HiveDb(const HiveDb&) = delete;
  HiveDb& operator=(const HiveDb&) = delete;

  // The process that opened the connection; a forked child must open its own.
  pid_t owner_pid() const { return owner_pid_; }

  // Runs `body` in one transaction, committed when it answers kErrorSuccess and rolled back
  // otherwise. A write transaction takes the write lock at its start. Failures of the database
  // inside `body` end it with the matching WinError. The primitives below work only inside.
  WinError Read(const std::function<WinError()>& body);
  WinError Write(const std::function<WinError()>& body);

  bool KeyExists(std::int64_t id);
  std::optional<std::int64_t> FindChild(std::int64_t parent, std::u16string_view folded);
  std::int64_t CreateChild(std::int64_t parent, std::u16string_view name, std::u16string_view folded);
  std::uint32_t ChildCount(std::int64_t id);
  // The index-th sub-key's name in the order of folded names.
  std::optional<std::u16string> ChildAt(std::int64_t parent, std::uint32_t index);
  // Deletes the key with all its sub-keys and values.
  void DeleteKey(std::int64_t id);
  // Deletes all sub-keys and values of the key, keeping the key.
  void DeleteContents(std::int64_t id);

  std::optional<ValueRecord> GetValue(std::int64_t key, std::u16string_view folded);
  void SetValue(std::int64_t key, std::u16string_view name, std::u16string_view folded,
                std::uint32_t type, const std::uint8_t* data, std::uint32_t size);
  bool DeleteValue(std::int64_t key, std::u16string_view folded);
  // The index-th value in the order of creation.
  std::optional<ValueRecord> ValueAt(std::int64_t key, std::uint32_t index);
  KeyInfo Info(std::int64_t key);

 private:
  explicit HiveDb(sqlite3* db);
  WinError Run(const char* begin_sql, const std::function<WinError()>& body);

  sqlite3* db_;
  pid_t owner_pid_;
};

}  // namespace platform::registry::detail
