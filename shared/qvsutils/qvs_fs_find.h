// The folder search under CQvsDirList, GetFileSizeByPath and the folder walks: the entries of a
// folder whose names match a pattern, each as a find record. Private to the library.
#pragma once

#include <dirent.h>

#include <string>

#include "qvs_fs_file.h"

namespace qvs_fs::detail {

// One running search.
struct FindState {
  DIR* dir = nullptr;        // null for a search of one named entry
  std::string folder;        // POSIX folder of the entries
  std::string pattern;       // the last component of the searched path ("*" and "?" match)
  bool single_done = false;  // a search without wildcards returns its one entry once
};

// Starts a search for `path` (POSIX, UTF-8; its last component may hold "*" and "?", "*.*"
// matching every name) and fills the first entry. Null when the folder cannot be opened or nothing
// matches. "." and ".." are found like any other name.
FindState* FindFirst(const std::string& path, QvsFindData* record);
// The next matching entry; false at the end.
bool FindNext(FindState* state, QvsFindData* record);
void FindClose(FindState* state);

// Fills a record for the entry at `path` (lstat; a link takes the kind and size of its target).
// False when the entry does not exist.
bool FillFindData(const std::string& path, const std::string& name, QvsFindData* record);

// The file time of a POSIX time.
uint64_t FileTimeFromTimespec(int64_t seconds, long nanoseconds);

}  // namespace qvs_fs::detail
