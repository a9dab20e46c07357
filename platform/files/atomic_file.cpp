/*
 * Builds new file content under a temporary name beside the target and puts it in place with a
 * single rename. Create picks the sibling and its permission bits, Append and AppendFrom fill it,
 * and Commit flushes, closes and renames it in that order. The open sibling, its path and the
 * committed flag tell Abandon what is left to clean up, and the destructor runs Abandon on each
 * early exit. CopyFile drives one writer through the whole sequence and translates its result for
 * callers.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "file_system.h"
#include "files_internal.h"
#include "stale_siblings.h"

namespace platform::files {
namespace {

using internal::ClaimForDelete;
using internal::DeleteClaim;
using internal::NameOf;
using internal::ParentOf;
using internal::PathError;

constexpr size_t kCopyBlock = size_t{1} << 16;

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

// Keeps only the pointer, so step has to be a string literal or something else that outlives the
// writer.
WinError AtomicFileWriter::Fail(const char* step, WinError error) {
  failed_step_ = step;
  return error;
}

WinError AtomicFileWriter::Create(std::string_view target_text, const AtomicWriteOptions& options) {
  // Abandon has to run before committed_ is reset: after a Commit path_ still holds the old
  // sibling's name, and the flag is what stops Abandon from unlinking it.
  Abandon();
  committed_ = false;
  failed_step_ = "";
  options_ = options;
  const std::string target = paths::ToPosixPath(target_text);
  if (target.empty()) return Fail("create", kErrorPathNotFound);
  FileSystem& fs = ActiveFileSystem();
  struct stat st{};
  const bool exists = fs.StatPath(target, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return Fail("create", kErrorAccessDenied);
  const std::string name = NameOf(target);
  if (name.empty() || name == "." || name == "..") return Fail("create", kErrorInvalidName);
  // An existing file keeps its permission bits unless the caller names others.
  int mode = options.mode;
  // For example, an existing target with bits 0640 gives the new file 0640. With no target and no
  // mode asked for, mode stays -1 and SetMode is skipped below.
  if (mode < 0 && exists) mode = static_cast<int>(st.st_mode & 0777);

  // What killed writers left in the folder goes first.
  RemoveStaleSiblingsOnce(ParentOf(target));
  OpenResult opened;
  std::string candidate;
  // Only a name collision is worth another random name; any other result, good or bad, ends the
  // loop at once.
  for (int attempt = 0; attempt < 32; ++attempt) {
    candidate = TemporarySiblingPath(target);
    // kCreateNew never follows a link planted under the chosen name.
    opened = OpenFile(candidate, kGenericRead | kGenericWrite, kShareRead, Disposition::kCreateNew);
    if (opened.error != kErrorFileExists) break;
  }
  if (!opened) return Fail("create", opened.error == kErrorFileNotFound ? kErrorPathNotFound : opened.error);
  sibling_ = std::move(opened.file);
  path_ = candidate;
  target_ = target;
  if (mode >= 0) {
    if (const int rc = fs.SetMode(sibling_.NativeDescriptor(), static_cast<mode_t>(mode)); rc < 0) {
      return Fail("create", WinErrorFromErrno(-rc));
    }
  }
  return kErrorSuccess;
}

WinError AtomicFileWriter::Append(const void* data, size_t size) {
  if (!sibling_.IsValid()) return Fail("write", kErrorInvalidHandle);
  if (const WinError error = sibling_.Write(data, size)) return Fail("write", error);
  return kErrorSuccess;
}

WinError AtomicFileWriter::AppendFrom(File& source) {
  std::string buffer(kCopyBlock, '\0');
  for (;;) {
    size_t got = 0;
    // Read can fail after delivering some bytes. Those are dropped and the sibling is left holding
    // a partial copy, so a caller must not Commit after an error here.
    if (const WinError error = source.Read(buffer.data(), buffer.size(), &got)) return Fail("read source", error);
    if (got == 0) return kErrorSuccess;
    if (const WinError error = Append(buffer.data(), got)) return error;
  }
}

WinError AtomicFileWriter::Commit() {
  if (!sibling_.IsValid()) return Fail("commit", kErrorInvalidHandle);
  if (options_.durable) {
    if (const WinError error = sibling_.Flush()) return Fail("flush", error);
  }
  // Closing before the rename lets a late write error surface while the target is still untouched.
  // It also makes a second Commit fail with kErrorInvalidHandle.
  if (const WinError error = sibling_.Close()) return Fail("close", error);
  FileSystem& fs = ActiveFileSystem();
  if (options_.replace_existing) {
    const DeleteClaim old = ClaimForDelete(target_, options_.honour_share_write);
    if (old.error && !old.missing) return Fail("claim target", old.error);
    if (old.is_folder) return Fail("claim target", kErrorAccessDenied);
    // The claim stays until the rename is done, so no holder that denies it can slip in.
    if (const int rc = fs.Rename(path_, target_, true); rc < 0) return Fail("rename", PathError(-rc, target_));
  } else if (const int rc = fs.Rename(path_, target_, false); rc < 0) {
    return Fail("rename", rc == -EEXIST ? kErrorAlreadyExists : PathError(-rc, target_));
  }
  // Set before the folder sync: from here on the target has the new content, even if the sync
  // fails and Commit returns an error.
  committed_ = true;
  // The new content is in place; without this the rename itself may not survive a crash.
  if (!options_.durable) return kErrorSuccess;
  if (const WinError error = internal::SyncFolder(ParentOf(target_))) return Fail("sync folder", error);
  return kErrorSuccess;
}

void AtomicFileWriter::Abandon() {
  if (sibling_.IsValid()) sibling_.Close();
  // After a successful rename the sibling's name is no longer ours to remove. Clearing path_ below
  // makes a repeated Abandon do nothing.
  if (!committed_ && !path_.empty()) ActiveFileSystem().Unlink(path_);
  path_.clear();
}

WinError CopyFile(std::string_view source_text, std::string_view target_text, bool fail_if_exists,
                  const char** failed_step) {
  const char* ignored = "";
  const char*& step = failed_step ? *failed_step : ignored;
  step = "";
  const std::string source = paths::ToPosixPath(source_text);
  const std::string target = paths::ToPosixPath(target_text);
  FileSystem& fs = ActiveFileSystem();
  struct stat st{};
  // O_PATH needs no read permission on the target, and with O_NOFOLLOW even a dangling symbolic
  // link counts as existing.
  if (fail_if_exists && !target.empty()) {
    // A cheap early answer; the rename below decides for good.
    const int fd = fs.Open(target, O_PATH | O_NOFOLLOW, 0);
    if (fd >= 0) {
      fs.Close(fd);
      step = "claim target";
      return kErrorFileExists;
    }
  }
  OpenResult in = OpenFile(source, kGenericRead, kShareRead | kShareDelete, Disposition::kOpenExisting);
  if (!in) {
    step = "open source";
    return in.error;
  }
  if (const int rc = fs.Stat(in.file.NativeDescriptor(), &st); rc < 0) {
    step = "open source";
    return WinErrorFromErrno(-rc);
  }
  // A source with bits 0775 gives a copy with 0755, and 0664 gives 0644.
  AtomicWriteOptions options;
  // A copy never hands group or others more than read (and run) access.
  options.mode = static_cast<int>(st.st_mode & 0777 & ~mode_t{022});
  options.replace_existing = !fail_if_exists;
  options.honour_share_write = true;
  AtomicFileWriter out;
  WinError error = out.Create(target, options);
  if (!error) error = out.AppendFrom(in.file);
  // Closing the source releases its share locks before Commit claims the target.
  in.file.Close();
  // The time is set after the last write, which would change it again, and before Commit, which
  // closes the descriptor.
  if (!error) {
    // The copy keeps the source's last-write time, as a copy on Windows does.
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out.Sibling().NativeDescriptor(), times);
  }
  if (!error) error = out.Commit();
  // A target that appeared after the early check is caught by the rename; both routes give the
  // caller the same code.
  if (error == kErrorAlreadyExists && fail_if_exists) error = kErrorFileExists;
  step = out.FailedStep();
  return error;
}

}  // namespace platform::files
