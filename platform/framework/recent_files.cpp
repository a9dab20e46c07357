/*
 * Keeps a fixed number of places, with the used ones packed at the front and empty strings behind
 * them. Add and Remove preserve both the size and the packing, and WriteList relies on it by
 * stopping at the first empty place. ReadList discards what the list holds, so it belongs before
 * the first Add.
 */
#include "recent_files.h"

#include <algorithm>

#include "utf.h"
#include "win_app.h"

namespace platform::framework {

CRecentFileList::CRecentFileList(unsigned startId, std::u16string_view section, std::u16string_view entryPrefix,
                                 unsigned size)
    : m_nStart(startId), section_(section), entryPrefix_(entryPrefix), entries_(size) {}

int CRecentFileList::Find(std::u16string_view path) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].empty() && entries_[i] == path) return static_cast<int>(i);
  return -1;
}

void CRecentFileList::Add(std::u16string_view path) {
  if (path.empty() || entries_.empty()) return;
  const int found = Find(path);
  // Shift down everything above the old place (or everything, dropping the last).
  std::size_t from = found >= 0 ? static_cast<std::size_t>(found) : entries_.size() - 1;
  // Runs from the back so that no entry is overwritten before it has moved. With a, b, c, adding b
  // starts at 1 and gives b, a, c; adding d starts at 2 and drops c.
  for (std::size_t i = from; i > 0; --i) entries_[i] = std::move(entries_[i - 1]);
  entries_[0] = std::u16string(path);
}

void CRecentFileList::Remove(std::size_t index) {
  if (index >= entries_.size()) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  // An empty place at the end restores the size.
  entries_.emplace_back();
}

void CRecentFileList::ReadList(CWinApp& app) {
  std::size_t next = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::u16string entry = app.GetProfileString(section_, entryPrefix_ + text::U16(std::to_string(i + 1)), u"");
    // Gaps and repeats are closed up: stored a, empty, a, b becomes a, b.
    if (!entry.empty() && Find(entry) < 0) entries_[next++] = std::move(entry);
  }
}

void CRecentFileList::WriteList(CWinApp& app) const {
  // A null entry name deletes the section, so a shorter list leaves no old entries to be read
  // back.
  app.WriteProfileString(section_, nullptr, nullptr);
  for (std::size_t i = 0; i < entries_.size() && !entries_[i].empty(); ++i) {
    const std::u16string entry = entryPrefix_ + text::U16(std::to_string(i + 1));
    app.WriteProfileString(section_, entry.c_str(), entries_[i].c_str());
  }
}

}  // namespace platform::framework
