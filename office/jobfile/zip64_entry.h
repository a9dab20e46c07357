// Reading of zip64 entries (sizes or offsets of 4 GiB and more). The minizip we link does not
// take these values from the zip64 extra field on 64-bit hosts, so such entries are located and
// read here, straight from the archive file through the same file-access callbacks.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "zip_os.h"

namespace jobfile::zip64 {

inline constexpr uint64_t kStoredAsZip64 = 0xFFFFFFFFu;

struct Fields {
  bool present = false;       // a zip64 extra field gave at least one value
  uint64_t uncompressed = 0;  // the entry's sizes, from the field where they were 0xFFFFFFFF
  uint64_t compressed = 0;
  bool has_offset = false;  // the field also carries the local header's offset
  uint64_t offset = 0;
};

// Parses a central header's extra field. `stored_uncompressed` and `stored_compressed` are the
// 32-bit values of the header; the field holds a size only where that value is 0xFFFFFFFF.
Fields Parse(std::string_view extra, uint64_t stored_uncompressed, uint64_t stored_compressed);

// Position of the entry data whose local header lies at `offset`; false when no local header
// is there.
bool DataStartFromLocalHeader(zlib_filefunc64_def& io, const std::u16string& archive, uint64_t offset,
                              uint64_t& data_start);

struct EntryData {
  uint64_t data_start = 0;
  uint32_t method = 0;  // 0 stored or 8 deflated
  uint64_t compressed = 0;
  uint64_t uncompressed = 0;
  uint32_t crc = 0;
};

// Copies the entry's data to `out`, inflating it when deflated. False on a read or write error,
// another method, or a size or CRC that does not match.
bool CopyEntryData(zlib_filefunc64_def& io, const std::u16string& archive, const EntryData& entry,
                   zipos::TargetFile& out);

}  // namespace jobfile::zip64
