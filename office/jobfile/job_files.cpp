/*
 * Handles the job's files on disk: working names, room for copies, backups, replacement and
 * clean-up. CopyToUniqueFile finds a numbered name and, when it copies, first goes through
 * EnsureRoomFor, which asks the user again and again until there is room or they cancel.
 * ReplaceFileSafely touches the target only after its backup has been compared, and SnapshotFile
 * shows its result only at Commit. The one shared state is the question installed by
 * SetTwoButtonQuestion; without it the message-box service asks.
 */
#include "job_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "atomic_file.h"
#include "files.h"
#include "job_archive.h"
#include "message_box.h"
#include "paths.h"
#include "stale_siblings.h"
#include "qvs_xlate.h"
#include "utf.h"
#include "zip_files.h"

namespace jobfile {
namespace fs = std::filesystem;
namespace {

fs::path Posix(std::u16string_view path) { return fs::path(platform::paths::ToPosixPath(path)); }

bool SameContent(const fs::path& a, const fs::path& b) {
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  // A file that cannot be opened counts as different, which makes ReplaceFileSafely stop.
  if (!left || !right) return false;
  std::istreambuf_iterator<char> l(left), r(right), end;
  for (; l != end && r != end; ++l, ++r)
    if (*l != *r) return false;
  // Both must end together, otherwise a truncated copy would pass as equal.
  return l == end && r == end;
}

// The mount point of the file system that holds `path` (an existing path): what a user frees
// space on, as a drive letter names it on other systems.
fs::path MountPointOf(const fs::path& path) {
  std::error_code ec;
  fs::path at = fs::absolute(path, ec).lexically_normal();
  struct stat st {};
  if (ec || ::stat(at.c_str(), &st) != 0) return path;
  // Climbs while the parent lies on the same device. With a disk mounted at "/mnt/usb",
  // "/mnt/usb/jobs" climbs one step and stops there, because "/mnt" has another device number. At
  // the root no relative part is left and the loop ends.
  while (at.has_relative_path()) {
    const fs::path parent = at.parent_path();
    struct stat above {};
    if (::stat(parent.c_str(), &above) != 0 || above.st_dev != st.st_dev) break;
    at = parent;
  }
  return at;
}

TwoButtonQuestion& InstalledQuestion() {
  static TwoButtonQuestion question;
  return question;
}

// Asks the free-space question; true when the user chose Retry.
bool AskRetry(const std::u16string& text) {
  const std::u16string retry(Xlate(u"Retry").View()), cancel(Xlate(u"Cancel").View());
  // The two ways report Retry with different ids: the installed question answers kIdOk for its
  // first button, the message box kIdRetry.
  if (const TwoButtonQuestion& question = InstalledQuestion())
    return question(text, u"", retry, cancel) == platform::ui::kIdOk;
  platform::ui::MessageBoxRequest request;
  request.text = text;
  request.style = platform::ui::kMbRetryCancel | platform::ui::kMbIconExclamation;
  return platform::ui::GetMessageBoxService()->Show(request).button == platform::ui::kIdRetry;
}

}  // namespace

void SetTwoButtonQuestion(TwoButtonQuestion question) { InstalledQuestion() = std::move(question); }

bool EnsureRoomFor(std::u16string_view source, std::u16string_view folder) {
  namespace pf = platform::files;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(Posix(source), ec);
  // A size that cannot be read counts as 0, so the question then comes up only when no space at
  // all is available.
  const std::uint64_t bytes = ec ? 0 : size;
  const std::u16string where(folder);
  for (;;) {
    pf::FreeSpace space;
    // The space is measured anew in each round, and exactly as many bytes as the source has is not
    // yet enough.
    if (pf::GetFreeSpace(where, &space) != platform::kErrorSuccess || space.available > bytes) return true;
    const std::u16string mount = platform::text::U16(MountPointOf(Posix(where)).string());
    // The added 1 rounds up: 5000000 bytes divide to 4 and are shown as 5. An exact multiple also
    // gains one, so 2097152 bytes are shown as 3.
    const std::u16string megabytes = platform::text::U16(std::to_string(bytes / 1048576 + 1));
    const std::u16string text(
        XlateFormat(u"There is not enough space on {1} to run the program. {2} Mbytes are required. \nPlease make more "
                    u"space available on {3} and click Retry.\nYou may also change the temporary directory in Program "
                    u"Settings.",
                    where.c_str(), megabytes.c_str(), mount.c_str())
            .View());
    if (!AskRetry(text)) return false;
  }
}

std::u16string DiskFullSentence(const std::vector<std::u16string>& folders, std::uint64_t bytes) {
  namespace pf = platform::files;
  for (const std::u16string& folder : folders) {
    pf::FreeSpace space;
    // The first folder that is short of room supplies the sentence; later ones are not looked at.
    if (folder.empty() || pf::GetFreeSpace(folder, &space) != platform::kErrorSuccess || space.available > bytes)
      continue;
    const std::u16string mount = platform::text::U16(MountPointOf(Posix(folder)).string());
    const std::u16string needed = platform::text::U16(std::to_string(bytes / 1048576 + 1));
    // Free space is rounded down while the need is rounded up, so 4500000 free against 5000000
    // needed reads as 4 against 5.
    const std::u16string free = platform::text::U16(std::to_string(space.available / 1048576));
    return std::u16string(XlateFormat(u"The disk is full: {1} Mbytes are needed on {2}, {3} Mbytes are free.",
                                      needed.c_str(), mount.c_str(), free.c_str())
                              .View());
  }
  return {};
}

int RemoveStaleFilesBesideJobs(const std::vector<std::u16string>& jobs) {
  int removed = 0;
  std::set<std::string> folders;
  for (const std::u16string& job : jobs) {
    if (job.empty()) continue;
    const fs::path path = Posix(job);
    const fs::path folder = path.parent_path();
    // The set lets each folder be swept once, however many of the jobs lie in it.
    if (folders.insert(folder.string()).second) removed += platform::files::RemoveStaleSiblings(folder.string());
    // The compaction's copy; a compaction at work holds it without sharing delete.
    fs::path copy = path;
    // The extension is replaced, not appended: "Plan.kdxd" leads to "Plan.$$$". Only a regular
    // file of that name is deleted; lstat makes a symbolic link fail that test.
    copy.replace_extension(".$$$");
    struct stat st {};
    if (::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        platform::files::DeleteFile(copy.string()) == platform::kErrorSuccess)
      ++removed;
  }
  return removed;
}

bool CopyToUniqueFile(std::u16string_view source, std::u16string_view folder, std::u16string& output,
                      std::u16string_view prefix, bool copy) {
  std::u16string dir(folder);
  while (!dir.empty() && (dir.front() == u' ' || dir.front() == u'\t')) dir.erase(dir.begin());
  while (!dir.empty() && (dir.back() == u' ' || dir.back() == u'\t')) dir.pop_back();
  if (dir.empty()) return false;
  std::error_code ec;
  // This makes the last folder level only, and its error is ignored: the folder may exist already,
  // and if it is missing the copy fails.
  fs::create_directory(Posix(dir), ec);
  if (copy && !EnsureRoomFor(source, dir)) return false;
  if (dir.back() != u'/' && dir.back() != u'\\') dir += u'/';
  const fs::path src = Posix(source);
  const std::u16string title = platform::text::U16(src.stem().string());
  const std::u16string ext = platform::text::U16(src.extension().string());
  // With the prefix "w", "Plan.kdxd" becomes "Plan_w1.kdxd", but "Plan.txt" becomes "Plan_w1"
  // because its extension is not a job's.
  const std::u16string kept = IsJobFileExtension(ext) ? ext : std::u16string();
  for (int n = 1; n <= 999; ++n) {
    std::u16string name = dir + title + u"_" + std::u16string(prefix);
    for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
    name += kept;
    const fs::path candidate = Posix(name);
    // Linux would unlink a file in use: a name held by someone without share-delete stays taken.
    if (fs::exists(fs::symlink_status(candidate, ec)) && platform::files::DeleteFile(candidate.string()) != 0) continue;
    // A failed copy ends the search instead of trying the next number. Without `copy` nothing is
    // created, so the name is not reserved for the caller.
    if (copy && platform::files::CopyFile(std::u16string_view(source), std::u16string_view(name), false) != 0)
      return false;
    output = name;
    return true;
  }
  return false;
}

std::u16string GetBackupFilePath(std::u16string_view job) {
  // "/jobs/Plan.kdxd" gives "/jobs/BACKUP/Plan.kdxd.bak". Only the path is built here;
  // ReplaceFileSafely creates the folder when it writes a backup.
  const fs::path path = Posix(job);
  return platform::text::U16((path.parent_path() / "BACKUP" / (path.filename().string() + ".bak")).string());
}

bool ReplaceFileSafely(std::u16string_view replacement, std::u16string_view target, std::u16string_view backup) {
  std::error_code ec;
  // With no target yet there is nothing to back up, and the replacement goes straight ahead.
  if (!backup.empty() && fs::exists(Posix(target), ec)) {
    if (!CreateParentFolders(backup)) return false;
    if (platform::files::CopyFile(target, backup, false) != 0) return false;
    // The comparison must come before the copy below, which replaces the only other holder of the
    // old content.
    if (!SameContent(Posix(target), Posix(backup))) return false;
  }
  return platform::files::CopyFile(replacement, target, false) == 0;
}

bool SnapshotFile(std::u16string_view source, std::u16string_view target, bool durable) {
  namespace pf = platform::files;
  // Sharing everything is needed because the owner still has the file open for writing.
  auto in = pf::OpenFile(source, pf::kGenericRead, pf::kShareAll, pf::Disposition::kOpenExisting);
  if (!in) return false;
  pf::AtomicWriteOptions options;
  options.durable = durable;
  pf::AtomicFileWriter writer;
  // The chain stops at the first error, so Commit is reached only after the whole content was
  // appended.
  return writer.Create(target, options) == 0 && writer.AppendFrom(in.file) == 0 && writer.Commit() == 0;
}

}  // namespace jobfile
