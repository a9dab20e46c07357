/*
 * Walks folder trees by listing a folder, checking the status of each name and recursing into
 * subfolders. Before an item is handled, BeforeItem pumps messages and looks at the cancel flag,
 * and a false result travels up through all levels of the recursion. Work already done is not
 * rolled back, so a cancelled or failed copy or delete leaves a partial result. With a filter,
 * copying and deleting handle a folder's own files first and its subfolders in a second pass.
 */
#include "folder_utils.h"

#include <string>

#include "zip_files.h"
#include "zip_os.h"
#include "paths.h"
#include "qvs_fs_path.h"

namespace jobfile {

using qvs_fs::JoinPath;
namespace {

// Atomic, so the pump can be installed on one thread while folder work reads it on another.
std::atomic<MessagePump> g_pump{nullptr};

// Runs before each item: false when the work is to stop.
bool BeforeItem(const std::atomic<bool>* cancel, bool pump) {
  // Pumping comes before the flag is read, so a cancel raised by a pumped message already stops
  // the current item.
  if (pump) {
    if (MessagePump p = g_pump.load()) p();
  }
  return cancel == nullptr || !cancel->load();
}

bool HasFilter(const char16_t* filter) { return filter != nullptr && *filter != 0; }

bool Matches(std::u16string_view name, const char16_t* filter) {
  return !HasFilter(filter) || MatchesFileFilter(name, filter);
}

// Linked folders do not count, which keeps a recursion from leaving the tree or running in a
// circle.
bool IsRealFolder(const zipos::PathStatus& status) { return status.is_folder && !status.is_link; }

// Size walk; false when cancelled.
bool AddFolderSize(std::u16string_view folder, bool recursive, const char16_t* filter, const std::atomic<bool>* cancel,
                   bool pump, double& total) {
  for (const std::u16string& name : zipos::ListFolder(folder)) {
    if (!BeforeItem(cancel, pump)) return false;
    const std::u16string path = JoinPath(folder, name);
    const zipos::PathStatus status = zipos::StatPath(path);
    if (status.is_folder) {
      // A linked folder adds nothing to the total, and the filter is applied to files but not to
      // folder names.
      if (recursive && !status.is_link && !AddFolderSize(path, recursive, filter, cancel, pump, total)) return false;
    } else if (status.exists && Matches(name, filter)) {
      total += static_cast<double>(status.size);
    }
  }
  return true;
}

}  // namespace

void SetFolderMessagePump(MessagePump pump) { g_pump.store(pump); }

// Matches greedily with a single point of return. `star` is the last "*" met and `resume` the
// place in the name up to which it currently reaches; earlier stars never need another try.
bool MatchesFileFilter(std::u16string_view name, std::u16string_view pattern) {
  // Taken literally, this pattern would demand a dot and miss a name such as README.
  if (pattern == u"*.*") return true;
  size_t n = 0, p = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || qvs_text::QvsToLower(pattern[p]) == qvs_text::QvsToLower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the last star swallows one more character and matching restarts behind it.
      // For "*b.txt" and "abb.txt" the star takes "a", fails at the second "b" against the dot,
      // then takes "ab" and succeeds.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up here, so whatever remains of the pattern after its trailing stars means no
  // match.
  return p == pattern.size();
}

bool CopyFolder(std::u16string_view source, std::u16string_view target, bool recursive, const char16_t* filter,
                const std::atomic<bool>* cancel, bool pump) {
  if (!zipos::StatPath(source).is_folder) return false;
  if (!CreateFolderChain(target)) return false;
  const auto names = zipos::ListFolder(source);
  // Pass 1: the matching files, and without a filter the subfolders too.
  for (const std::u16string& name : names) {
    if (name[0] == u'.') continue;
    if (!BeforeItem(cancel, pump)) return false;
    const std::u16string from = JoinPath(source, name);
    const std::u16string to = JoinPath(target, name);
    const zipos::PathStatus status = zipos::StatPath(from);
    if (status.is_folder) {
      // With a filter, subfolders are left to the second pass. A linked folder is passed over
      // without counting as a failure.
      if (recursive && !HasFilter(filter) && !status.is_link &&
          !CopyFolder(from, to, recursive, filter, cancel, pump)) {
        return false;
      }
    } else if (Matches(name, filter) && !zipos::CopyFileOver(from, to)) {
      return false;
    }
  }
  // Without a filter the first pass has already dealt with the subfolders.
  if (!recursive || !HasFilter(filter)) return true;
  // Pass 2: with a filter, every subfolder is copied with the same filter.
  for (const std::u16string& name : names) {
    if (name[0] == u'.') continue;
    if (!BeforeItem(cancel, pump)) return false;
    const std::u16string from = JoinPath(source, name);
    if (IsRealFolder(zipos::StatPath(from)) &&
        !CopyFolder(from, JoinPath(target, name), recursive, filter, cancel, pump)) {
      return false;
    }
  }
  return true;
}

// Deleting starts only if the copy returned true, so a failed or cancelled copy leaves the source
// as it was. The source folder itself remains even after success.
bool MoveFolder(std::u16string_view source, std::u16string_view target, bool recursive, const char16_t* filter,
                const std::atomic<bool>* cancel, bool pump) {
  return CopyFolder(source, target, recursive, filter, cancel, pump) &&
         DeleteFolderContents(source, recursive, filter, cancel, pump);
}

bool DeleteFolderContents(std::u16string_view folder, bool recursive, const char16_t* filter,
                          const std::atomic<bool>* cancel, bool pump) {
  // The names are collected before anything is removed, so deleting does not disturb the walk, and
  // the second pass can reuse them: a file removed by then is no longer a folder and is skipped.
  const auto names = zipos::ListFolder(folder);
  for (const std::u16string& name : names) {
    if (!BeforeItem(cancel, pump)) return false;
    const std::u16string path = JoinPath(folder, name);
    const zipos::PathStatus status = zipos::StatPath(path);
    // A linked folder takes the other branch, where its name must match the filter and RemoveFile
    // removes it like a file.
    if (IsRealFolder(status)) {
      if (recursive && !HasFilter(filter)) {
        // Contents go first, because only an empty folder can then be removed.
        if (!DeleteFolderContents(path, recursive, filter, cancel, pump) || !zipos::RemoveEmptyFolder(path)) {
          return false;
        }
      }
    } else if (Matches(name, filter) && !zipos::RemoveFile(path)) {
      return false;
    }
  }
  if (!recursive || !HasFilter(filter)) return true;
  // Pass 2: with a filter, descend into every subfolder without removing it.
  for (const std::u16string& name : names) {
    if (!BeforeItem(cancel, pump)) return false;
    const std::u16string path = JoinPath(folder, name);
    if (IsRealFolder(zipos::StatPath(path)) && !DeleteFolderContents(path, recursive, filter, cancel, pump)) {
      return false;
    }
  }
  return true;
}

bool DeleteFolder(std::u16string_view folder, const std::atomic<bool>* cancel, bool pump) {
  const zipos::PathStatus status = zipos::StatPath(folder);
  if (!status.is_folder) return true;
  if (status.is_link) return zipos::RemoveFile(folder);
  // Recursion without a filter is needed here: a filter would leave the subfolders standing and
  // the last step would find the folder not empty.
  return DeleteFolderContents(folder, true, nullptr, cancel, pump) && zipos::RemoveEmptyFolder(folder);
}

double GetFolderSize(std::u16string_view folder, bool recursive, const char16_t* filter,
                     const std::atomic<bool>* cancel, bool pump) {
  if (!zipos::StatPath(folder).is_folder) return 0;
  double total = 0;
  // A cancelled walk discards the partial sum, so it cannot be mistaken for a size.
  return AddFolderSize(folder, recursive, filter, cancel, pump, total) ? total : -1;
}

double GetFileSizeOf(std::u16string_view file) {
  // Opened only to test that the file can be read; the size itself comes from its status.
  zipos::SourceFile probe;
  if (!probe.Open(file)) return 0;
  return static_cast<double>(zipos::StatPath(file).size);
}

int64_t GetFileModifyTime(std::u16string_view file) {
  const zipos::PathStatus status = zipos::StatPath(file);
  return status.exists && !status.is_folder ? static_cast<int64_t>(status.modified) : 0;
}

bool TouchFile(std::u16string_view file) { return zipos::TouchNow(file); }

}  // namespace jobfile
