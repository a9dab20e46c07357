// The translation table behind Xlate (see qvs_xlate.h for the file format). Used by the
// translation functions, their tests, benchmark and fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qvs_string.h"

// One entry; the texts point into the table's copy of the file and are not NUL-terminated.
struct QvsXlateEntry {
  const char16_t* key;
  uint16_t keyLength;
  const char16_t* value;
  uint16_t valueLength;
};

class CQvsXlateTable {
 public:
  // Reads the whole file into memory and parses it. False when it cannot be read or holds no
  // usable entry.
  bool Load(const qvs_text::CQvsStringW& path);
  // Parses file bytes (UTF-16LE; a trailing odd byte is ignored). False when no entry was found.
  // An unmatched "[" is recorded as a failed check unless reportErrors is false.
  bool LoadFromBytes(std::string_view bytes, bool reportErrors = true);

  bool IsLoaded() const { return m_loaded; }
  size_t GetEntryCount() const { return m_entries.size(); }

  // The entry whose key equals `key` exactly, else one whose key equals it without regard to
  // case; null when there is none.
  const QvsXlateEntry* Find(std::u16string_view key) const;

 private:
  void Parse(bool reportErrors);

  std::u16string m_text;  // the file's code units; entries point into it
  std::vector<QvsXlateEntry> m_entries;
  bool m_loaded = false;
};
