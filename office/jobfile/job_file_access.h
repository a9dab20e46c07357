// How a job file may be used while its job is open, and the version-6 job's archive beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files.h"

namespace jobfile {

enum class JobFileAccess {
  kNone,       // the file does not open even for reading
  kReadOnly,   // it opens for reading only: permissions, or a holder that does not share write
  kReadWrite,  // it opens for reading and writing with others allowed to read only
};

// A job file opened for reading, on every road that opens a job (command line, exporter,
// hand-over, the open dialog's preview, automation).
struct JobFileReader {
  platform::files::File file;                 // valid on success
  std::uint64_t size = 0;                     // the file's size when it was opened
  platform::WinError error = platform::kErrorSuccess;
  explicit operator bool() const { return error == platform::kErrorSuccess; }
};

// Opens the job file for reading, however others hold it (a writer that shares reading
// included), without ever waiting on it: anything but a regular file (a FIFO, a device, a
// socket, a folder) is refused before a byte is read. Errors: 2 or 3 missing, 5 no permission
// or a folder, 32 a holder denies reading, 222 (kErrorBadFileType) not a regular file.
JobFileReader OpenJobFileForReading(std::u16string_view path);

// True when the opened file begins as a job file does: a job archive as a zip archive, every
// other job as a compound file. Read from the opened file, which is left at its start.
bool BeginsAsJobFile(JobFileReader& job);

// Copies what the opened job file held when it was opened (at most that many bytes, however it
// grows meanwhile) to `target`, through a sibling renamed over it. Without `durable` the copy is
// not forced to the disk (for private working copies whose source stays). False on failure, the
// target unchanged.
bool CopyOpenedJobFile(JobFileReader& job, std::u16string_view target, bool durable);

// The user's message for a job file that OpenJobFileForReading refused: what failed and the path.
std::u16string JobFileOpenError(const JobFileReader& job, std::u16string_view path);

// Probes the job file: opened read-write with others allowed only to read (our share locks),
// else for reading while others may read and write; closed again either way.
JobFileAccess ProbeJobFileAccess(std::u16string_view path);

// The archive a version-6 job is upgraded into: the whole name with ".rvp" appended.
std::u16string UpgradedArchivePath(std::u16string_view kdx6);

enum class NewArchiveResult { kCreated, kExists, kFailed };

// Packs `source` alone (entry named after its file) into a new archive at `archive`, written
// beside it and moved there only while nothing has that name: an existing file at `archive` is
// never replaced (kExists, nothing written).
NewArchiveResult PackIntoNewArchive(std::u16string_view source, std::u16string_view archive);

}  // namespace jobfile
