// Job tables: named entries (text styles, justifications, annotation styles, contour and
// instrument settings, selections, ...). One generic table serves every kind; an entry is a name,
// a record index and the entry's values by key. Names are compared without regard to ASCII case
// and keep their order of addition.
//
// A table is kept in one stream of a compound-file storage (platform/storage), in the text form
// of internal/storage_io.h: one "[name]" record per entry, its values below it and "RecordIndex" first.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage.h"

namespace kdx {

// Entry names are equal when they differ at most in ASCII case.
bool SameName(const std::u16string& a, const std::u16string& b);

struct UTableEntry {
  std::u16string name;
  uint32_t recordIndex = 0;
  std::map<std::u16string, std::u16string> values;

  std::u16string Get(const std::u16string& key, const std::u16string& fallback = {}) const;
  void Set(const std::u16string& key, const std::u16string& value) { values[key] = value; }
  double GetDouble(const std::u16string& key, double fallback = 0.0) const;
  void SetDouble(const std::u16string& key, double value);
};

class UNamedTable {
 public:
  UNamedTable() = default;
  virtual ~UNamedTable() = default;

  // Copies the entry of `name` into `entry`; false when there is none.
  bool Load(UTableEntry& entry, const std::u16string& name) const;
  // Nonzero (the entry's position from 1) when the table has the name.
  int Find(const std::u16string& name) const;
  // Adds an entry; false when the name is empty or taken.
  bool Add(const UTableEntry& entry);
  // Adds the entry or replaces the one of the same name; false for an empty name.
  bool Save(const UTableEntry& entry);
  bool Remove(const std::u16string& name);
  // Gives the entry of `from` the name `to`, keeping its place and values; false when there is
  // no such entry, `to` is empty or another entry has it (a change of case alone is allowed).
  bool Rename(const std::u16string& from, const std::u16string& to);
  const std::vector<UTableEntry>& Entries() const { return entries_; }
  int GetCount() const { return static_cast<int>(entries_.size()); }
  void RemoveAll() { entries_.clear(); }

  // The table as the stream `name` of `storage`: Save writes it whole, Load replaces the entries
  // with it (false, entries unchanged, when the stream is missing or not in the table's form).
  bool Save(const std::u16string& name, platform::storage::Storage& storage) const;
  bool Load(const std::u16string& name, platform::storage::Storage& storage);

 private:
  std::vector<UTableEntry> entries_;
};

// The job's font table ("Fonts"): entries named by font face.
class UFontTable : public UNamedTable {
 public:
  // The position (from 1) of the face, added when missing; 0 for an empty face.
  int GetFontId(const std::u16string& face);
};

// The job's colour table ("Colours"): colours by index, each 0xRRGGBB.
class UColourTable {
 public:
  // The index of the colour, added at the end when the table does not hold it yet.
  uint32_t GetId(uint32_t rgb);
  // The colour of an index; black for an index the table does not have.
  uint32_t GetColour(uint32_t index) const;
  int GetCount() const { return static_cast<int>(colours_.size()); }
  // Fills the table with the colour library's colours: the 16 standard colours (0 black,
  // 1 dark blue, ... 7 light grey, 8 dark grey, ... 15 white).
  void LoadFromLibrary();

  bool Save(const std::u16string& name, platform::storage::Storage& storage) const;
  bool Load(const std::u16string& name, platform::storage::Storage& storage);

 private:
  std::vector<uint32_t> colours_;
};

}  // namespace kdx
