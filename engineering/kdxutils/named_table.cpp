/*
 * Keeps named entries in a vector and colours in a second, index-based table, and turns both into
 * text records in a storage stream. Lookups by name go through Find, whose result is a position
 * counted from 1, so that 0 can mean "not there"; the other methods subtract one before they
 * index. Loading parses into local containers and replaces the members only at the end, so a
 * rejected stream changes nothing.
 */
#include "named_table.h"

#include <cstdio>

#include "internal/storage_io.h"
#include "utf.h"

namespace kdx {

namespace {

using platform::text::U16;
using platform::text::U8;

// The ten-character limit keeps std::stoull from overflowing and throwing. Ten digits can still
// exceed 32 bits: 4294967295 is accepted, while 9999999999 passes the length test and fails the
// range test.
bool ParseUnsigned(const std::u16string& text, uint32_t& value) {
  std::string s = U8(text);
  if (s.empty() || s.size() > 10 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long long v = std::stoull(s);
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only a to z are folded, by subtracting 32 ('b' 98 becomes 'B' 66); accented letters must
    // match exactly.
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

std::u16string UTableEntry::Get(const std::u16string& key, const std::u16string& fallback) const {
  auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

// The fallback is returned for a missing or empty value, where end stays null, and for text with
// anything left after the number, such as "12abc".
double UTableEntry::GetDouble(const std::u16string& key, double fallback) const {
  std::string text = U8(Get(key));
  char* end = nullptr;
  double value = text.empty() ? fallback : std::strtod(text.c_str(), &end);
  return end && *end == '\0' ? value : fallback;
}

void UTableEntry::SetDouble(const std::u16string& key, double value) {
  char buffer[64];
  // Seventeen significant digits are enough for a double to read back as the same value.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  Set(key, U16(buffer));
}

bool UNamedTable::Load(UTableEntry& entry, const std::u16string& name) const {
  int position = Find(name);
  if (position == 0) return false;
  entry = entries_[static_cast<size_t>(position - 1)];
  return true;
}

int UNamedTable::Find(const std::u16string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (SameName(entries_[i].name, name)) return static_cast<int>(i + 1);
  return 0;
}

bool UNamedTable::Add(const UTableEntry& entry) {
  if (entry.name.empty() || Find(entry.name) != 0) return false;
  entries_.push_back(entry);
  return true;
}

// Replacing keeps the entry's place but takes over everything else, including the new spelling of
// the name.
bool UNamedTable::Save(const UTableEntry& entry) {
  if (entry.name.empty()) return false;
  if (int position = Find(entry.name)) {
    entries_[static_cast<size_t>(position - 1)] = entry;
    return true;
  }
  entries_.push_back(entry);
  return true;
}

// Later entries move down by one, so positions obtained earlier from Find no longer hold for them.
bool UNamedTable::Remove(const std::u16string& name) {
  int position = Find(name);
  if (position == 0) return false;
  entries_.erase(entries_.begin() + (position - 1));
  return true;
}

bool UNamedTable::Rename(const std::u16string& from, const std::u16string& to) {
  const int position = Find(from);
  if (position == 0 || to.empty()) return false;
  // A match at the entry's own position is allowed, which lets "abc" become "ABC".
  if (const int taken = Find(to); taken != 0 && taken != position) return false;
  entries_[static_cast<size_t>(position - 1)].name = to;
  return true;
}

bool UNamedTable::Save(const std::u16string& name, platform::storage::Storage& storage) const {
  std::vector<detail::TextRecord> records;
  for (const UTableEntry& entry : entries_) {
    detail::TextRecord record{entry.name, {{u"RecordIndex", U16(std::to_string(entry.recordIndex))}}};
    for (const auto& [key, value] : entry.values) record.values.emplace_back(key, value);
    records.push_back(std::move(record));
  }
  return detail::WriteStream(storage, name, detail::FormatRecords(records));
}

bool UNamedTable::Load(const std::u16string& name, platform::storage::Storage& storage) {
  std::string text;
  std::vector<detail::TextRecord> records;
  if (!detail::ReadStream(storage, name, text) || !detail::ParseRecords(text, records)) return false;
  std::vector<UTableEntry> entries;
  for (const detail::TextRecord& record : records) {
    UTableEntry entry{record.name, 0, {}};
    for (const auto& [key, value] : record.values) {
      if (key == u"RecordIndex") {
        // A malformed index rejects the whole table, while a record without one keeps index 0.
        if (!ParseUnsigned(value, entry.recordIndex)) return false;
      } else {
        entry.values[key] = value;
      }
    }
    entries.push_back(std::move(entry));
  }
  entries_ = std::move(entries);
  return true;
}

int UFontTable::GetFontId(const std::u16string& face) {
  if (face.empty()) return 0;
  if (int position = Find(face)) return position;
  UTableEntry entry;
  // Add cannot fail here, since the face is neither empty nor present. The new entry is last, so
  // the count is its position: with two faces stored, a third gets 3.
  entry.name = face;
  Add(entry);
  return GetCount();
}

uint32_t UColourTable::GetId(uint32_t rgb) {
  // The top byte is dropped before the search, so 0xFF0000FF and 0x0000FF share one index. It also
  // keeps stored colours within six hex digits.
  rgb &= 0xFFFFFF;
  for (size_t i = 0; i < colours_.size(); ++i)
    if (colours_[i] == rgb) return static_cast<uint32_t>(i);
  colours_.push_back(rgb);
  return static_cast<uint32_t>(colours_.size() - 1);
}

uint32_t UColourTable::GetColour(uint32_t index) const { return index < colours_.size() ? colours_[index] : 0; }

void UColourTable::LoadFromLibrary() {
  colours_ = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
              0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
}

bool UColourTable::Save(const std::u16string& name, platform::storage::Storage& storage) const {
  detail::TextRecord record{u"Colours", {}};
  for (size_t i = 0; i < colours_.size(); ++i) {
    char hex[8];
    // Colours hold at most 24 bits, so six digits and the terminator fit the buffer.
    std::snprintf(hex, sizeof hex, "%06X", colours_[i]);
    record.values.emplace_back(U16(std::to_string(i)), U16(hex));
  }
  return detail::WriteStream(storage, name, detail::FormatRecords({record}));
}

bool UColourTable::Load(const std::u16string& name, platform::storage::Storage& storage) {
  std::string text;
  std::vector<detail::TextRecord> records;
  if (!detail::ReadStream(storage, name, text) || !detail::ParseRecords(text, records) || records.size() != 1) return false;
  std::vector<uint32_t> colours;
  for (const auto& [key, value] : records[0].values) {
    std::string hex = U8(value);
    // Keys must run 0, 1, 2 and so on in stream order, because a colour's index is its place in
    // the vector. A gap or swapped pair fails the load.
    if (key != U16(std::to_string(colours.size())) || hex.size() != 6 ||
        hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
      return false;
    colours.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
  }
  colours_ = std::move(colours);
  return true;
}

}  // namespace kdx
