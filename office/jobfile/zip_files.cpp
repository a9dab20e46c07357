/*
 * Packs, extracts and lists zip archives in one-call operations and supplies the file-name and
 * folder helpers that go with them. A packing call opens its own local CZipper, adds files and
 * returns the result of CloseArchive, because the archive is complete only once its directory has
 * been written at closing. A reading call opens a local CUnzipper and walks the entries from first
 * to next, skipping folder entries where it looks for files. Disk access goes through zipos. The
 * one state shared between calls is the message sink, which is atomic so that it can be installed
 * while other threads work.
 */
#include "zip_files.h"

#include <atomic>
#include <string>

#include "unzipper.h"
#include "zip_os.h"
#include "paths.h"
#include "qvs_fs_path.h"
#include "zipper.h"

namespace jobfile {

using qvs_fs::IsPathSeparator;
using qvs_fs::MakeAbsolutePath;
using qvs_fs::ExtensionOf;
using qvs_fs::FileTitleOf;
using qvs_fs::FolderOf;
using qvs_fs::JoinPath;
using qvs_fs::WithTrailingSeparator;
using qvs_fs::IsSafeRelativePath;
using qvs_fs::kArchiveEntryPath;
namespace {

std::atomic<ZipMessageSink> g_message_sink{nullptr};

// The sink is loaded once into a local, so the null test and the call use the same pointer even
// when another thread replaces the sink in between.
void ShowMessage(std::u16string_view text) {
  if (ZipMessageSink sink = g_message_sink.load()) sink(text);
}

// Builds the decimal text from the last digit forward: 407 gives "7", "07", "407". The do-while
// form makes 0 come out as "0" instead of empty text.
std::u16string Number(unsigned n) {
  std::u16string out;
  do {
    out.insert(out.begin(), static_cast<char16_t>(u'0' + n % 10));
    n /= 10;
  } while (n != 0);
  return out;
}

// A name ending in "\" counts as a folder even when is_folder is not set. The emptiness test must
// come first, since back() on an empty name is undefined.
bool IsFileEntry(const ZipEntryInfo& info) {
  return !info.is_folder && !(!info.name.empty() && info.name.back() == u'\\');
}

// Selects the first file entry whose name contains `text`.
bool SelectEntryContaining(CUnzipper& unzipper, std::u16string_view text, ZipEntryInfo& info) {
  // An entry whose information cannot be read is passed over and the search goes on. On success
  // the matching entry stays selected in the unzipper and `info` describes it;
  // ExtractEntryContaining relies on both.
  for (bool ok = unzipper.SelectFirstEntry(); ok; ok = unzipper.SelectNextEntry()) {
    if (unzipper.ReadEntryInfo(info) && IsFileEntry(info) && info.name.find(text) != std::u16string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

void SetZipMessageSink(ZipMessageSink sink) { g_message_sink.store(sink); }

bool CreateZipFromFileList(std::u16string_view archive, const std::vector<std::u16string>& files,
                           const std::vector<std::u16string>& entry_names) {
  // Compared before the archive is opened, so a mismatch leaves the disk untouched and
  // entry_names[i] below is always in range.
  if (files.size() != entry_names.size()) return false;
  CZipper zipper;
  // The empty root matters: AddFile checks absolute sources against the root even when an entry
  // name is given, and an empty prefix matches them wherever they lie.
  if (!zipper.OpenArchive(archive, u"")) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    // An empty entry name does not fail here; AddFile then uses the name it derives from the
    // source path. The first file that fails ends the loop, and the archive stays on disk with the
    // files added before it.
    if (!zipper.AddFile(files[i], false, entry_names[i].c_str())) {
      zipper.CloseArchive();
      return false;
    }
  }
  return zipper.CloseArchive();
}

bool ZipFilesAtRoot(std::u16string_view archive, const std::vector<std::u16string>& files) {
  CZipper zipper;
  if (!zipper.OpenArchive(archive)) return false;
  for (const std::u16string& file : files) {
    // With the path ignored, AddFile takes just the file name and skips the root check, so the
    // files may come from different folders.
    if (!zipper.AddFile(file, true)) {
      zipper.CloseArchive();
      return false;
    }
  }
  return zipper.CloseArchive();
}

// Returns 0 both for an archive that cannot be opened and for one from which nothing was written.
// An entry that fails is left out of `written` and the loop continues, so the count can be lower
// than the number of file entries.
size_t ExtractAllFiles(std::u16string_view archive, std::u16string_view folder, std::vector<std::u16string>& written) {
  written.clear();
  CUnzipper unzipper;
  if (!unzipper.OpenArchive(archive)) return 0;
  ZipEntryInfo info;
  for (bool ok = unzipper.SelectFirstEntry(); ok; ok = unzipper.SelectNextEntry()) {
    if (!unzipper.ReadEntryInfo(info) || !IsFileEntry(info) || !IsSafeRelativePath(info.name, kArchiveEntryPath)) continue;
    const std::u16string path = JoinPath(folder, info.name);
    if (unzipper.ExtractEntryToFile(path)) written.push_back(path);
  }
  return written.size();
}

// Nothing is created on disk, so repeated calls without `next` give the same name until the caller
// writes the file. For "a.txt" the first candidate is "a ( 0 ).txt". With *next at 3, number 3
// taken and 4 free, the result is "a ( 4 ).txt" and *next becomes 5. `path` is left unchanged on
// failure.
bool MakeUniqueFileName(std::u16string_view folder, std::u16string_view name, std::u16string& path, unsigned* next) {
  const std::u16string stem = WithTrailingSeparator(folder) + std::u16string(FileTitleOf(name));
  const std::u16string_view extension = ExtensionOf(name);
  for (unsigned i = next ? *next : 0; i < 20000; ++i) {
    std::u16string candidate = stem + u" ( " + Number(i) + u" )" + std::u16string(extension);
    if (!FileExists(candidate)) {
      path = std::move(candidate);
      if (next) *next = i + 1;
      return true;
    }
  }
  // Storing the limit makes later calls with the same counter fail at once instead of testing
  // every name again.
  if (next) *next = 20000;
  return false;
}

// StatPath follows links, so a link whose target is missing counts as not existing.
bool FileExists(std::u16string_view path) { return !path.empty() && zipos::StatPath(path).exists; }

bool RenameExtension(std::u16string& path, std::u16string_view extension) {
  if (path.empty()) return false;
  // The extension is the tail of the path, so cutting its length is enough: "a.txt" shrinks from 5
  // to 1 and becomes "a.zip". A path without an extension loses nothing and simply gets the new
  // one.
  path.resize(path.size() - ExtensionOf(path).size());
  path += extension;
  return true;
}

// Works from the deepest folder upwards and creates on the way back, because MakeFolder makes one
// level at a time. For "a/b/c" with only "a" present, the recursion stops at "a", then "a/b" and
// "a/b/c" are made. The stripping of trailing separators stops at one character so that "/"
// survives.
bool CreateFolderChain(std::u16string_view path) {
  if (path.empty()) return false;
  while (path.size() > 1 && IsPathSeparator(path.back())) path.remove_suffix(1);
  const zipos::PathStatus status = zipos::StatPath(path);
  if (status.exists) return status.is_folder;
  const std::u16string_view parent = FolderOf(path);
  // An empty parent means a single relative component, which is made directly in the current
  // folder.
  if (!parent.empty() && !CreateFolderChain(parent)) return false;
  return zipos::MakeFolder(path);
}

bool CreateParentFolders(std::u16string_view path) {
  // Finds the last separator; what follows it is taken as the file name. A path ending in a
  // separator therefore has all its folders made: "out/sub/" creates "out/sub".
  size_t last = std::u16string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsPathSeparator(path[i])) last = i;
  }
  if (last == std::u16string_view::npos) return false;
  // Without this case the part before the separator would be empty, which CreateFolderChain
  // rejects.
  if (last == 0) return true;  // directly below the file-system root
  return CreateFolderChain(path.substr(0, last));
}

bool DeleteFolderTree(std::u16string_view folder) {
  // ListFolder returns a finished list, so deleting entries does not disturb the walk. It is also
  // empty for an unreadable folder; RemoveEmptyFolder then fails if something is still inside, and
  // the caller gets false.
  for (const std::u16string& name : zipos::ListFolder(folder)) {
    const std::u16string path = JoinPath(folder, name);
    const zipos::PathStatus status = zipos::StatPath(path);
    // StatPath reports a link to a folder as a folder too, so is_link decides. Without that test
    // the recursion would delete the contents of the link's target.
    if (status.is_folder && !status.is_link) {
      if (!DeleteFolderTree(path)) return false;
    } else if (!zipos::RemoveFile(path)) {
      return false;
    }
  }
  return zipos::RemoveEmptyFolder(folder);
}

bool ExtractEntryContaining(std::u16string_view archive, std::u16string_view text, std::u16string_view folder) {
  CUnzipper unzipper;
  if (!unzipper.OpenArchive(archive)) return false;
  ZipEntryInfo info;
  if (!SelectEntryContaining(unzipper, text, info)) return false;
  const std::u16string dir(folder);
  // The folder must exist before the space query, which asks about the disk that holds it.
  if (!CreateFolderChain(dir)) return false;
  // Free space equal to the entry size already counts as too little. A failed query gives 0 and so
  // ends here as well, even for an entry of size 0.
  if (zipos::FreeDiskSpace(dir) <= info.uncompressed_size) {
    ShowMessage(kNotEnoughDiskSpaceMessage);
    return false;
  }
  return unzipper.ExtractEntryInto(dir.c_str());
}

// An entry that is itself empty also gives 0, so the result alone does not tell whether a match
// exists.
uint64_t GetEntrySizeContaining(std::u16string_view archive, std::u16string_view text) {
  CUnzipper unzipper;
  ZipEntryInfo info;
  if (!unzipper.OpenArchive(archive) || !SelectEntryContaining(unzipper, text, info)) return 0;
  return info.uncompressed_size;
}

// Both lists are filled in step, so names[i] and sizes[i] belong to the same entry. They are
// cleared before opening and are therefore empty when the archive cannot be read.
size_t ListEntriesWithSizes(std::u16string_view archive, std::vector<std::u16string>& names,
                            std::vector<uint64_t>& sizes) {
  names.clear();
  sizes.clear();
  CUnzipper unzipper;
  if (!unzipper.OpenArchive(archive)) return 0;
  ZipEntryInfo info;
  for (bool ok = unzipper.SelectFirstEntry(); ok; ok = unzipper.SelectNextEntry()) {
    if (!unzipper.ReadEntryInfo(info) || !IsFileEntry(info)) continue;
    names.push_back(info.name);
    sizes.push_back(info.uncompressed_size);
  }
  return names.size();
}

uint32_t GetArchiveEntryCount(std::u16string_view archive) {
  CUnzipper unzipper;
  return unzipper.OpenArchive(archive) ? unzipper.GetEntryCount() : 0;
}

// If the archive does not exist, CZipper switches to creating it. With the null root, a relative
// `file` is looked up in the archive's own folder.
bool AddFileToExistingZip(std::u16string_view archive, std::u16string_view file, bool ignore_path) {
  CZipper zipper;
  if (!zipper.OpenArchive(archive, nullptr, kZipAddInZip)) return false;
  const bool added = zipper.AddFile(file, ignore_path);
  // CloseArchive stands first so that the archive is finished even when adding failed; the other
  // order would skip it through the short circuit.
  return zipper.CloseArchive() && added;
}

bool ZipFileList(std::u16string_view root, const std::vector<std::u16string>& files, std::u16string_view archive,
                 std::u16string& used_path) {
  const std::u16string root_text(root);
  CZipper zipper;
  used_path = std::u16string(archive);
  // CZipper creates the file when it does not exist yet, so the fallback below is for an empty
  // path or one that cannot be opened.
  if (archive.empty() || !zipper.OpenArchive(archive, root_text.c_str(), kZipCreateAfter)) {
    used_path.clear();
    for (unsigned i = 1; i <= 999; ++i) {
      const std::u16string candidate = WithTrailingSeparator(root) + u"tmpzip" + Number(i);
      // Taken names are skipped, and the first free one gets a single attempt. If that cannot be
      // opened, the loop ends with used_path empty and the function fails, as it does when all 999
      // names are taken.
      if (FileExists(candidate)) continue;
      if (zipper.OpenArchive(candidate, root_text.c_str(), kZipCreateAfter)) used_path = candidate;
      break;
    }
    if (used_path.empty()) return false;
  }
  for (const std::u16string& file : files) zipper.AddFile(file, false);
  return zipper.CloseArchive();
}

bool ZipItemList(std::u16string_view archive, const std::vector<ZipItem>& items) {
  CZipper zipper;
  if (!zipper.OpenArchive(archive, nullptr, kZipCreateAfter)) return false;
  bool all = true;
  for (const ZipItem& item : items) {
    // Unlike CreateZipFromFileList, a failed item does not stop the loop: the remaining files are
    // still packed and the failure shows in the result.
    if (!zipper.AddFile(item.file_path, false, item.entry_name.c_str())) all = false;
  }
  return zipper.CloseArchive() && all;
}

bool ZipFileBeside(std::u16string_view file) {
  std::u16string archive(file);
  // The archive takes the place of the file's extension: "dir/report.doc" is packed into
  // "dir/report.zip".
  if (!RenameExtension(archive, u".zip")) return false;
  CZipper zipper;
  if (!zipper.OpenArchive(archive)) return false;
  const bool added = zipper.AddFile(file, true);
  return zipper.CloseArchive() && added;
}

bool ZipFolderBeside(std::u16string_view folder, bool ignore_path) {
  while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.remove_suffix(1);
  if (folder.empty()) return false;
  // Needs the separators stripped above: "jobs/a/" would otherwise give "jobs/a/.zip", inside the
  // folder, instead of "jobs/a.zip" beside it.
  const std::u16string archive = std::u16string(folder) + u".zip";
  CZipper zipper;
  if (!zipper.OpenArchive(archive)) return false;
  // CZipper resolves relative paths against its root folder, not the current folder, so the folder
  // is passed in absolute form.
  const bool added = zipper.AddFolder(MakeAbsolutePath(folder), ignore_path);
  return zipper.CloseArchive() && added;
}

bool ExtractArchiveInto(std::u16string_view archive, std::u16string_view folder, bool ignore_path) {
  CUnzipper unzipper;
  return unzipper.OpenArchive(archive) && unzipper.ExtractAllInto(folder, ignore_path);
}

}  // namespace jobfile
