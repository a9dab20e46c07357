// Whole streams in and out of a compound-file storage (platform/storage), for the job tables and
// settings (private to kdxutils).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage.h"

namespace kdx::detail {

// Creates or replaces the stream `name` of `storage` with `bytes`; false on failure.
bool WriteStream(platform::storage::Storage& storage, std::u16string_view name, std::string_view bytes);
// Reads the whole stream; false when it is missing or unreadable.
bool ReadStream(platform::storage::Storage& storage, std::u16string_view name, std::string& bytes);

// The text form of named records that the tables and settings use (UTF-8):
//   [record name]
//   key=value
// Names and values escape '\' as "\\", line feeds as "\n" and carriage returns as "\r"; keys
// are plain words. Records are kept in order.
struct TextRecord {
  std::u16string name;
  std::vector<std::pair<std::u16string, std::u16string>> values;
};
std::string FormatRecords(const std::vector<TextRecord>& records);
// False when the text is not in that form.
bool ParseRecords(std::string_view text, std::vector<TextRecord>& records);

}  // namespace kdx::detail
