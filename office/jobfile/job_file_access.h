// How a job file may be used while its job is open, and the version-6 job's archive beside it.
#pragma once

#include <string>
#include <string_view>

namespace jobfile {

enum class JobFileAccess {
  kNone,       // the file does not open even for reading
  kReadOnly,   // it opens for reading only: permissions, or a holder that does not share write
  kReadWrite,  // it opens for reading and writing with others allowed to read only
};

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
