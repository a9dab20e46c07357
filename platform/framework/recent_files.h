// The recent-file list: the last opened or saved paths, newest first, each once, kept in the
// application's profile (section "Recent File List", entries "File1", "File2", ...).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::framework {

class CWinApp;

class CRecentFileList {
 public:
  CRecentFileList(unsigned startId, std::u16string_view section, std::u16string_view entryPrefix, unsigned size);

  // Puts `path` first; a path already listed moves up, the oldest entry drops off a full list.
  void Add(std::u16string_view path);
  void Remove(std::size_t index);
  // -1 when not listed.
  int Find(std::u16string_view path) const;
  std::size_t GetSize() const { return entries_.size(); }
  // The entry (empty when that place is unused).
  const std::u16string& operator[](std::size_t index) const { return entries_[index]; }

  void ReadList(CWinApp& app);
  // Replaces the stored section with the list.
  void WriteList(CWinApp& app) const;

  unsigned m_nStart;

 private:
  std::u16string section_;
  std::u16string entryPrefix_;
  std::vector<std::u16string> entries_;
};

}  // namespace platform::framework
