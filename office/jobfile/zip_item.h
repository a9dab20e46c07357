// A file that goes into a job archive: its path on disk and its entry name in the archive.
// TODO: move to the job document's folder when the document model lands there.
#pragma once

#include <string>

namespace jobfile {

struct ZipItem {
  std::u16string file_path;
  std::u16string entry_name;
};

}  // namespace jobfile
