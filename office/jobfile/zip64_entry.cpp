/*
 * Reads a zip64 entry straight from the archive through minizip's file callbacks. Parse takes the
 * real sizes and the local header's offset from the central extra field, DataStartFromLocalHeader
 * turns that offset into the position of the data, and CopyEntryData streams the data into the
 * target while checking it. The last two each open and close their own stream, so the steps share
 * only the values passed between them.
 */
#include "zip64_entry.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace jobfile::zip64 {
namespace {

constexpr size_t kBlock = 1 << 20;

uint64_t Little(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// An open archive stream through the file-access callbacks.
class Stream {
 public:
  // A failed open leaves the handle null, which makes Seek and ReadExactly return false. Callers
  // therefore need no check of their own here.
  Stream(zlib_filefunc64_def& io, const std::u16string& archive) : io_(io) {
    handle_ = io_.zopen64_file(io_.opaque, archive.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
  }
  ~Stream() {
    if (handle_ != nullptr) io_.zclose_file(io_.opaque, handle_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  bool Seek(uint64_t pos) {
    return handle_ != nullptr && io_.zseek64_file(io_.opaque, handle_, pos, ZLIB_FILEFUNC_SEEK_SET) == 0;
  }
  bool ReadExactly(void* buffer, size_t size) {
    return handle_ != nullptr && io_.zread_file(io_.opaque, handle_, buffer, static_cast<uLong>(size)) == size;
  }

 private:
  zlib_filefunc64_def& io_;
  voidpf handle_ = nullptr;
};

}  // namespace

Fields Parse(std::string_view extra, uint64_t stored_uncompressed, uint64_t stored_compressed) {
  Fields fields;
  fields.uncompressed = stored_uncompressed;
  fields.compressed = stored_compressed;
  const auto* bytes = reinterpret_cast<const unsigned char*>(extra.data());
  for (size_t at = 0; at + 4 <= extra.size();) {
    const unsigned id = static_cast<unsigned>(Little(bytes + at, 2));
    const size_t size = static_cast<size_t>(Little(bytes + at + 2, 2));
    // A record that claims more bytes than the extra field has is cut at its end, so the checks
    // against `end` keep reads inside the buffer.
    const size_t end = std::min(extra.size(), at + 4 + size);
    if (id == 1) {
      size_t field = at + 4;
      if (stored_uncompressed == kStoredAsZip64 && field + 8 <= end) {
        fields.uncompressed = Little(bytes + field, 8);
        fields.present = true;
        field += 8;
      }
      // The values carry no tags, so their places depend on which ones precede them. With both
      // sizes at 0xFFFFFFFF, the compressed size lies at at + 12 and the offset at at + 20; with
      // only this one, they lie at at + 4 and at + 12.
      if (stored_compressed == kStoredAsZip64 && field + 8 <= end) {
        fields.compressed = Little(bytes + field, 8);
        fields.present = true;
        field += 8;
      }
      // Writers put the offset here only when the header's offset is 0xFFFFFFFF.
      if (field + 8 <= end) {
        fields.offset = Little(bytes + field, 8);
        fields.has_offset = true;
        fields.present = true;
      }
      return fields;
    }
    at += 4 + size;
  }
  return fields;
}

bool DataStartFromLocalHeader(zlib_filefunc64_def& io, const std::u16string& archive, uint64_t offset,
                              uint64_t& data_start) {
  Stream stream(io, archive);
  unsigned char header[30];
  if (!stream.Seek(offset) || !stream.ReadExactly(header, sizeof header)) return false;
  if (Little(header, 4) != 0x04034b50) return false;
  // The lengths must come from the local header, whose extra field may differ in length from the
  // central one. Offset 1000, a name of 8 and an extra of 20 give 1000 + 30 + 8 + 20 = 1058.
  data_start = offset + sizeof header + Little(header + 26, 2) + Little(header + 28, 2);
  return true;
}

bool CopyEntryData(zlib_filefunc64_def& io, const std::u16string& archive, const EntryData& entry,
                   zipos::TargetFile& out) {
  if (entry.method != 0 && entry.method != Z_DEFLATED) return false;
  if (entry.method == 0 && entry.compressed != entry.uncompressed) return false;
  Stream stream(io, archive);
  if (!stream.Seek(entry.data_start)) return false;
  std::vector<unsigned char> in(kBlock);
  std::vector<unsigned char> inflated(entry.method == 0 ? 0 : kBlock);
  z_stream z{};
  // Negative window bits select raw deflate, since zip entries have no zlib header.
  if (entry.method == Z_DEFLATED && inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  // Releases the inflate state on each return below; inactive for stored entries, which never
  // initialised it.
  struct InflateEnd {
    z_stream* z;
    bool active;
    ~InflateEnd() {
      if (active) inflateEnd(z);
    }
  } end_inflate{&z, entry.method == Z_DEFLATED};

  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t written = 0;
  uint64_t left = entry.compressed;
  int status = Z_OK;
  auto emit = [&](const unsigned char* data, size_t size) {
    crc = crc32_z(crc, data, size);
    written += size;
    return out.Write(data, size);
  };
  while (left > 0 && status != Z_STREAM_END) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, in.size()));
    if (!stream.ReadExactly(in.data(), chunk)) return false;
    left -= chunk;
    if (entry.method == 0) {
      if (!emit(in.data(), chunk)) return false;
      continue;
    }
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(chunk);
    do {
      z.next_out = inflated.data();
      z.avail_out = static_cast<uInt>(inflated.size());
      status = inflate(&z, Z_NO_FLUSH);
      if (status == Z_BUF_ERROR) {  // no progress without more input
        status = Z_OK;
        break;
      }
      if (status != Z_OK && status != Z_STREAM_END) return false;
      // A full output block may hide more pending output, so the loop runs again even with no
      // input left. If nothing was pending, inflate reports Z_BUF_ERROR, which is handled above as
      // a request for input.
      if (!emit(inflated.data(), inflated.size() - z.avail_out)) return false;
    } while (status != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
  }
  if (entry.method == Z_DEFLATED && status != Z_STREAM_END) return false;
  // The totals are known only after the data has gone to `out`, so on false the caller must
  // discard what was written.
  return written == entry.uncompressed && crc == entry.crc;
}

}  // namespace jobfile::zip64
