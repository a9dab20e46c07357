// A fixed-length record file: a stream of a compound-file storage holding a header of strings
// and then records of one size (the layer translation table is one).
//
// Stream layout (little-endian): "FLR1", record size (uint32), header size in bytes (uint32),
// header: string count (uint32) and per string its length in UTF-16 units (uint32) and the
// UTF-16LE units; then the records, back to back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage.h"

namespace kdx {

class UFLRFile {
 public:
  // Creates (or replaces) the stream `name` of `storage` for records of `recordSize` bytes.
  bool Create(platform::storage::Storage& storage, const std::u16string& name, uint32_t recordSize);
  // Opens an existing record file; false when it is missing or not one.
  bool Open(platform::storage::Storage& storage, const std::u16string& name);
  // Writes the header; only before the first record (false afterwards).
  bool WriteHeader(const std::vector<std::u16string>& strings);
  const std::vector<std::u16string>& GetHeader() const { return header_; }
  // Appends a record of the file's record size.
  bool Append(const void* record);
  // Reads record `index` into `record` (the file's record size).
  bool Read(uint32_t index, void* record);
  // Overwrites record `index`.
  bool Write(uint32_t index, const void* record);
  uint32_t GetCount() const { return count_; }
  uint32_t GetRecordSize() const { return recordSize_; }
  void Close() { stream_.reset(); }
  bool IsOpen() const { return stream_ != nullptr; }

 private:
  bool WriteAt(uint64_t offset, const void* data, uint32_t size);
  bool ReadAt(uint64_t offset, void* data, uint32_t size);
  uint64_t RecordOffset(uint32_t index) const { return 12 + headerBytes_ + uint64_t{index} * recordSize_; }

  platform::storage::StreamPtr stream_;
  uint32_t recordSize_ = 0;
  uint32_t headerBytes_ = 4;
  uint32_t count_ = 0;
  std::vector<std::u16string> header_;
};

}  // namespace kdx
