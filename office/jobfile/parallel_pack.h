// Writing zip entries with every core: a reader thread reads the sources in order in blocks,
// worker threads deflate the blocks at the same time (a block after the first is primed with
// the 32 KiB before it and ends on a byte boundary, so the blocks of one file join into one raw
// deflate stream, as pigz does), and the caller's thread writes them into the archive in order
// as raw entries with the combined CRC. The archive is the same standard zip a sequential
// writer makes, within a few bytes per block.
#pragma once

#include <minizip/zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jobfile {

struct PackEntry {
  std::u16string source;    // the file (or folder) on disk
  std::string stored_name;  // the entry name as stored; a folder's ends with "/"
  bool is_folder = false;
};

struct PackOptions {
  unsigned threads = 0;             // deflating threads; 0 = the cores this process may use
  size_t block_size = 128u << 10;   // a source is deflated in blocks of this size
};

struct PackCounts {
  uint32_t files_added = 0;    // file entries opened in the archive
  uint32_t folders_added = 0;  // folder entries written
  uint64_t bytes_read = 0;     // source bytes written into entries
};

// The cores this process may run on (its affinity), at least 1.
unsigned AvailableCores();

// Writes the entries, in their order, into the open archive. Each file is deflated at the
// default level with its last-write time and attributes. The answer holds one flag per entry:
// true when it went in whole. A file that cannot be opened gets no entry; one whose read fails
// part way ends its entry at what was read (a valid entry) and answers false. A failed archive
// write answers false for that entry and every one after it.
std::vector<bool> WriteEntriesInParallel(zipFile zip, const std::vector<PackEntry>& entries, PackCounts& counts,
                                         const PackOptions& options = {});

}  // namespace jobfile
