/*
 * Opens, recognises and copies a job file through one held handle, and packs a single file into a
 * new archive. OpenJobFileForReading yields the JobFileReader that BeginsAsJobFile and
 * CopyOpenedJobFile work on; both seek to the start first, so they can follow each other in either
 * order without looking the path up again. A failed open leaves its error in the reader, and
 * JobFileOpenError turns that into the user's message. ProbeJobFileAccess and PackIntoNewArchive
 * start from paths instead.
 */
#include "job_file_access.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "atomic_file.h"
#include "files.h"
#include "paths.h"
#include "zip_files.h"

namespace jobfile {

namespace pf = platform::files;

JobFileReader OpenJobFileForReading(std::u16string_view path) {
  JobFileReader job;
  pf::OpenResult opened =
      pf::OpenFile(path, pf::kGenericRead, pf::kShareAll, pf::Disposition::kOpenExisting, pf::kFlagRegularFileOnly);
  if (!opened) {
    job.error = opened.error;
    return job;
  }
  // The handle moves into the reader only once the size is known, because CopyOpenedJobFile relies
  // on job.size as its limit.
  if (const platform::WinError error = opened.file.GetSize(&job.size)) {
    job.error = error;
    return job;
  }
  job.file = std::move(opened.file);
  return job;
}

bool BeginsAsJobFile(JobFileReader& job) {
  static constexpr unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (!job || !job.file.IsValid() || job.file.Seek(0, pf::SeekOrigin::kBegin) != platform::kErrorSuccess) return false;
  unsigned char head[8] = {};
  std::size_t got = 0;
  // A read may return fewer bytes than asked for, so the loop goes on until it has eight or the
  // file ends.
  for (std::size_t step = 0; got < sizeof(head); got += step)
    if (job.file.Read(head + got, sizeof(head) - got, &step) != platform::kErrorSuccess || step == 0) break;
  // A zip archive starts with "PK" 3 4 (a local file header) or, when it has no entries, "PK" 5 6
  // (the end record). Four bytes are enough here, while the compound signature needs all eight.
  const bool zip = got >= 4 && head[0] == 'P' && head[1] == 'K' &&
                   ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
  const bool compound = got == sizeof(head) && std::memcmp(head, kCompound, sizeof(head)) == 0;
  // The seek stands first so that the file is rewound even when neither signature matched.
  return job.file.Seek(0, pf::SeekOrigin::kBegin) == platform::kErrorSuccess && (zip || compound);
}

bool CopyOpenedJobFile(JobFileReader& job, std::u16string_view target, bool durable) {
  if (!job || !job.file.IsValid() || job.file.Seek(0, pf::SeekOrigin::kBegin) != platform::kErrorSuccess) return false;
  pf::AtomicWriteOptions options;
  options.durable = durable;
  pf::AtomicFileWriter writer;
  if (writer.Create(target, options) != platform::kErrorSuccess) return false;
  std::vector<char> buffer(1 << 16);
  // Counting down from the size at opening leaves out whatever is appended later. A size of 150000
  // is read as at most 65536, 65536 and 18928 bytes; short reads only add rounds.
  for (std::uint64_t left = job.size; left > 0;) {
    std::size_t got = 0;
    const std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
    if (job.file.Read(buffer.data(), want, &got) != platform::kErrorSuccess) return false;
    if (got == 0) return false;  // the file shrank under us: no whole copy
    if (writer.Append(buffer.data(), got) != platform::kErrorSuccess) return false;
    left -= got;
  }
  // Only Commit puts the copy in place, so each early return above leaves the target as it was.
  return writer.Commit() == platform::kErrorSuccess;
}

std::u16string JobFileOpenError(const JobFileReader& job, std::u16string_view path) {
  std::u16string why;
  switch (job.error) {
    case platform::kErrorFileNotFound:
    case platform::kErrorPathNotFound:
      why = u"The file does not exist.";
      break;
    case platform::kErrorAccessDenied:
      why = u"The file cannot be read (no permission, or it is a folder).";
      break;
    case platform::kErrorSharingViolation:
      why = u"The file is in use by another program.";
      break;
    case pf::kErrorBadFileType:
      why = u"It is not a regular file (a pipe, a device or a socket), so it is not read.";
      break;
    default:
      why = u"The file cannot be read.";
      break;
  }
  return u"Unable to Open File\n" + std::u16string(path) + u"\n" + why;
}

JobFileAccess ProbeJobFileAccess(std::u16string_view path) {
  const pf::OpenFlags flags = pf::kFlagRegularFileOnly;
  // Sharing only reading makes this open fail while another holder has the file open for writing,
  // even if the permissions would allow it. The second attempt tolerates such a writer. The answer
  // holds for the moment of the probe only, since neither handle is kept.
  if (pf::OpenFile(path, pf::kGenericRead | pf::kGenericWrite, pf::kShareRead, pf::Disposition::kOpenExisting, flags))
    return JobFileAccess::kReadWrite;
  if (pf::OpenFile(path, pf::kGenericRead, pf::kShareRead | pf::kShareWrite, pf::Disposition::kOpenExisting, flags))
    return JobFileAccess::kReadOnly;
  return JobFileAccess::kNone;
}

std::u16string UpgradedArchivePath(std::u16string_view kdx6) { return std::u16string(kdx6) + u".rvp"; }

NewArchiveResult PackIntoNewArchive(std::u16string_view source, std::u16string_view archive) {
  struct stat st {};
  const std::string target = platform::paths::ToPosixPath(archive);
  // lstat does not follow links, so even a symbolic link that points nowhere counts as an existing
  // name.
  if (::lstat(target.c_str(), &st) == 0) return NewArchiveResult::kExists;
  std::u16string packed;
  // The archive is built under a free sibling name, "Plan.rvp.new1" for "Plan.rvp", so that the
  // final step is a move within one folder. If all 999 names are taken, `packed` stays empty and
  // the call fails.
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
  // The packed sibling is removed on every failed move; a name taken since the first check is
  // still reported as kExists.
  pf::DeleteFile(packed);
  return moved == platform::kErrorAlreadyExists || moved == platform::kErrorFileExists ? NewArchiveResult::kExists
                                                                                      : NewArchiveResult::kFailed;
}

}  // namespace jobfile
