/*
 * Keeps records of one size behind a string header in a single stream, so that a record's place
 * follows from its index. Create or Open comes first: they set the record size, header size and
 * count that the offsets and range checks rely on. The count is not stored; Open works it out from
 * the stream's size. Reads and writes seek before each transfer, so their order is free.
 */
#include "flr_file.h"

#include <cstring>

namespace kdx {

namespace stg = platform::storage;

namespace {

void Put(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The top byte is widened before the shift, since a value of 128 or more shifted by 24 would
// overflow a signed int.
uint32_t Get(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

// A short write counts as a failure, and so does a call while the file is closed.
bool UFLRFile::WriteAt(uint64_t offset, const void* data, uint32_t size) {
  uint32_t written = 0;
  return stream_ && stg::Succeeded(stream_->Seek(static_cast<int64_t>(offset), stg::STREAM_SEEK_SET, nullptr)) &&
         stg::Succeeded(stream_->Write(data, size, &written)) && written == size;
}

bool UFLRFile::ReadAt(uint64_t offset, void* data, uint32_t size) {
  uint32_t read = 0;
  return stream_ && stg::Succeeded(stream_->Seek(static_cast<int64_t>(offset), stg::STREAM_SEEK_SET, nullptr)) &&
         stg::Succeeded(stream_->Read(data, size, &read)) && read == size;
}

bool UFLRFile::Create(stg::Storage& storage, const std::u16string& name, uint32_t recordSize) {
  Close();
  if (recordSize == 0) return false;
  if (stg::Failed(storage.CreateStream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &stream_)))
    return false;
  recordSize_ = recordSize;
  count_ = 0;
  header_.clear();
  return WriteHeader({});
}

bool UFLRFile::WriteHeader(const std::vector<std::u16string>& strings) {
  // The records begin right after the header, so a header of another length would move them.
  if (!stream_ || count_ != 0) return false;
  std::string out = "FLR1";
  Put(out, recordSize_);
  std::string header;
  Put(header, static_cast<uint32_t>(strings.size()));
  for (const std::u16string& s : strings) {
    Put(header, static_cast<uint32_t>(s.size()));
    for (char16_t c : s) {
      header += static_cast<char>(c & 0xFF);
      header += static_cast<char>(c >> 8);
    }
  }
  Put(out, static_cast<uint32_t>(header.size()));
  out += header;
  // Emptying the stream first removes the rest of a longer earlier header, which Open would
  // otherwise take for records.
  if (stg::Failed(stream_->SetSize(0)) || !WriteAt(0, out.data(), static_cast<uint32_t>(out.size()))) return false;
  headerBytes_ = static_cast<uint32_t>(header.size());
  header_ = strings;
  return true;
}

bool UFLRFile::Open(stg::Storage& storage, const std::u16string& name) {
  Close();
  if (stg::Failed(storage.OpenStream(name, stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &stream_))) return false;
  stg::StatStg stat{};
  uint8_t head[12];
  if (stg::Failed(stream_->Stat(&stat, 1)) || !ReadAt(0, head, 12) || std::memcmp(head, "FLR1", 4) != 0) {
    Close();
    return false;
  }
  recordSize_ = Get(head + 4);
  headerBytes_ = Get(head + 8);
  uint64_t size = stat.size;
  // The size test comes before the subtraction, which would wrap around if the header were larger
  // than the stream. A stream of 124 bytes with a 12-byte header and 20-byte records leaves 100
  // bytes, so 5 records.
  if (recordSize_ == 0 || headerBytes_ < 4 || 12 + uint64_t{headerBytes_} > size ||
      (size - 12 - headerBytes_) % recordSize_ != 0) {
    Close();
    return false;
  }
  std::vector<uint8_t> header(headerBytes_);
  if (!ReadAt(12, header.data(), headerBytes_)) {
    Close();
    return false;
  }
  uint32_t strings = Get(header.data());
  size_t at = 4;
  header_.clear();
  for (uint32_t i = 0; i < strings; ++i) {
    if (header.size() - at < 4) return Close(), false;
    uint32_t units = Get(header.data() + at);
    at += 4;
    // Halving the bytes left, instead of doubling the length read, keeps a huge length from
    // overflowing.
    if ((header.size() - at) / 2 < units) return Close(), false;
    std::u16string s;
    for (uint32_t u = 0; u < units; ++u, at += 2) s += static_cast<char16_t>(header[at] | (header[at + 1] << 8));
    header_.push_back(std::move(s));
  }
  count_ = static_cast<uint32_t>((size - 12 - headerBytes_) / recordSize_);
  return true;
}

bool UFLRFile::Append(const void* record) {
  // The count grows only after a full write, so the next append overwrites what a failed one left.
  if (!WriteAt(RecordOffset(count_), record, recordSize_)) return false;
  ++count_;
  return true;
}

bool UFLRFile::Read(uint32_t index, void* record) { return index < count_ && ReadAt(RecordOffset(index), record, recordSize_); }

bool UFLRFile::Write(uint32_t index, const void* record) {
  return index < count_ && WriteAt(RecordOffset(index), record, recordSize_);
}

}  // namespace kdx
