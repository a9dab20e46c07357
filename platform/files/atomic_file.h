// Whole files written so that a crash or a failed write never leaves them half-written, and the
// one file copy that everything uses.
//
// An AtomicFileWriter writes a temporary sibling of its target ("." + name + ".tmp-" + pid + "-" +
// random, in the target's folder; see stale_siblings.h) and, on Commit, makes it durable, renames
// it over the target and makes the rename durable. Until then the target is untouched; a sibling
// that is never committed is removed, and one that a killed writer left is removed by the next
// writer in that folder. Errors are the Win32 codes of files.h.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "files.h"

namespace platform::files {

struct AtomicWriteOptions {
  // Permission bits of the new file, set exactly (whatever the umask); -1: those of the existing
  // target, or 0666 less the umask for a new one.
  int mode = -1;
  // False: Commit fails with 183 when the target exists (the check and the rename are one step).
  bool replace_existing = true;
  // Commit refuses (32) a target held by someone who does not share delete; with this also one
  // held by someone who does not share write, as an overwrite on Windows does.
  bool honour_share_write = false;
  // False: Commit neither forces the content to the disk nor syncs the folder (the rename stays
  // atomic, so readers still see the old or the whole new file). For files whose loss in a
  // crash costs nothing, such as copies extracted into a working folder.
  bool durable = true;
};

// Writes a new content for one file: Create, Append (or random access through Sibling), Commit.
// Move-only; destroying an uncommitted writer removes its sibling.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the sibling of `target` (readable and writable). 3 for a missing folder, 123 for a
  // target without a file name, 5 for a target that is a folder.
  WinError Create(std::string_view target, const AtomicWriteOptions& options = {});
  WinError Create(std::u16string_view target, const AtomicWriteOptions& options = {}) {
    return Create(std::string_view(paths::ToPosixPath(target)), options);
  }

  // Writes all bytes at the sibling's position (its end, unless Sibling() moved it).
  WinError Append(const void* data, size_t size);
  WinError Append(std::string_view bytes) { return Append(bytes.data(), bytes.size()); }
  // Appends what `source` holds from its position to its end.
  WinError AppendFrom(File& source);

  // The open sibling, for formats that seek back and read what they wrote (archives).
  File& Sibling() { return sibling_; }

  // fsyncs and closes the sibling, renames it over the target and fsyncs the folder. On a
  // failure before the rename the target is untouched and the sibling removed.
  WinError Commit();
  // Removes the sibling; the target stays as it was. Nothing happens after a Commit.
  void Abandon();

  bool IsOpen() const { return sibling_.IsValid(); }
  const std::string& TargetPath() const { return target_; }
  const std::string& SiblingPath() const { return path_; }
  // The step that failed last ("create", "write", "read source", "flush", "close",
  // "claim target", "rename", "sync folder"), for the caller's log; "" when none did.
  const char* FailedStep() const { return failed_step_; }

 private:
  WinError Fail(const char* step, WinError error);

  File sibling_;
  AtomicWriteOptions options_;
  std::string target_;
  std::string path_;
  bool committed_ = false;
  const char* failed_step_ = "";
};

// Copies a file as one atomic replacement of the target: the copy is written to a sibling and
// renamed over the target, so a reader sees the old file or the whole new one. The source is read
// sharing read and delete (32 while someone writes it). With `fail_if_exists` an existing target
// gives 80 and stays. A target held without share-write or share-delete is not replaced (32). A
// symbolic link at the target is replaced itself, never written through. The copy has the source's
// permission bits less write access for group and others, and its last-write time. `failed_step`, when given, receives the
// step that failed (see AtomicFileWriter::FailedStep; "open source" too).
WinError CopyFile(std::string_view source, std::string_view target, bool fail_if_exists,
                  const char** failed_step = nullptr);
inline WinError CopyFile(std::u16string_view source, std::u16string_view target, bool fail_if_exists,
                         const char** failed_step = nullptr) {
  return CopyFile(std::string_view(paths::ToPosixPath(source)), std::string_view(paths::ToPosixPath(target)),
                  fail_if_exists, failed_step);
}

}  // namespace platform::files
