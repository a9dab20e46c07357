#include "job_file_access.h"

#include <sys/stat.h>

#include <vector>

#include "files.h"
#include "paths.h"
#include "zip_files.h"

namespace jobfile {

namespace pf = platform::files;

JobFileAccess ProbeJobFileAccess(std::u16string_view path) {
  if (pf::OpenFile(path, pf::kGenericRead | pf::kGenericWrite, pf::kShareRead, pf::Disposition::kOpenExisting))
    return JobFileAccess::kReadWrite;
  if (pf::OpenFile(path, pf::kGenericRead, pf::kShareRead | pf::kShareWrite, pf::Disposition::kOpenExisting))
    return JobFileAccess::kReadOnly;
  return JobFileAccess::kNone;
}

std::u16string UpgradedArchivePath(std::u16string_view kdx6) { return std::u16string(kdx6) + u".rvp"; }

NewArchiveResult PackIntoNewArchive(std::u16string_view source, std::u16string_view archive) {
  struct stat st {};
  const std::string target = platform::paths::ToPosixPath(archive);
  if (::lstat(target.c_str(), &st) == 0) return NewArchiveResult::kExists;
  std::u16string packed;
  for (int n = 1; n <= 999 && packed.empty(); ++n) {
    std::u16string candidate = std::u16string(archive) + u".new";
    for (char c : std::to_string(n)) candidate += static_cast<char16_t>(c);
    if (!FileExists(candidate)) packed = candidate;
  }
  if (packed.empty() || !ZipFilesAtRoot(packed, {std::u16string(source)})) {
    if (!packed.empty()) pf::DeleteFile(packed);
    return NewArchiveResult::kFailed;
  }
  // Without kMoveReplaceExisting the move never replaces what appeared there meanwhile.
  const platform::WinError moved = pf::MoveFile(packed, archive, pf::kMoveWriteThrough);
  if (moved == platform::kErrorSuccess) return NewArchiveResult::kCreated;
  pf::DeleteFile(packed);
  return moved == platform::kErrorAlreadyExists || moved == platform::kErrorFileExists ? NewArchiveResult::kExists
                                                                                      : NewArchiveResult::kFailed;
}

}  // namespace jobfile
