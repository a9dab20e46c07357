// Decoders of the stored bytes of an archive entry or a downloaded payload file: the LZMA-alone
// stream (13-byte header: 5 property bytes and the u64 decoded size, all ones when the stream
// ends with an end marker), the stored copy and the zlib stream.
#pragma once

#include <cstdint>
#include <vector>

#include "ArchiveEntrySink.h"
#include "HalAccess.h"

namespace instlogic {

// Status codes of LzmaDecompress.
enum LzmaStatus : int {
  kLzmaOk = 0,
  kLzmaDataEnded = 1,     // the data ended or stalled before its end
  kLzmaDataError = 2,     // the decoder refused the data, or it runs past its announced size
  kLzmaMemoryError = 3,
  kLzmaHeaderShort = 6,   // fewer than 13 bytes
  kLzmaSinkRefused = 9,
};

// The decoder's input: Read fills up to `*size` bytes and sets `*size` to what it delivered;
// 0 delivered is the end of input. A non-zero result is an error status.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Read(uint8_t* buffer, size_t* size) = 0;
};

// `storedSize` bytes of an open file, from its current position.
class ArchiveRangeSource : public ByteSource {
 public:
  ArchiveRangeSource(HalAccess& hal, HalHandle handle, uint64_t storedSize)
      : m_hal(hal), m_handle(handle), m_left(storedSize) {}
  int Read(uint8_t* buffer, size_t* size) override;
  uint64_t Left() const { return m_left; }

 private:
  HalAccess& m_hal;
  HalHandle m_handle;
  uint64_t m_left;
};

class ByteVectorSource : public ByteSource {
 public:
  ByteVectorSource(const std::vector<uint8_t>& bytes, size_t limit) : m_bytes(bytes), m_limit(limit) {}
  int Read(uint8_t* buffer, size_t* size) override;

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_position = 0;
  size_t m_limit;
};

// Decodes one LZMA-alone stream from the source into the sink: Begin with the header's size,
// the blocks, End. With a known size, input left over after that many bytes is an error: the
// stream holds more than it announces.
int LzmaDecompress(ArchiveEntrySink& sink, ByteSource& source);
bool LzmaDecompressArchiveRange(HalAccess& hal, HalHandle handle, uint64_t storedSize, ArchiveEntrySink& sink);
// A count of 0 means the whole input.
bool LzmaDecompressToBuffer(const std::vector<uint8_t>& input, size_t count, std::vector<uint8_t>* output);
bool LzmaDecompressToSink(const std::vector<uint8_t>& input, size_t count, ArchiveEntrySink& sink);
// The stored bytes as they are.
bool CopyStoredRange(HalAccess& hal, HalHandle handle, uint64_t storedSize, ArchiveEntrySink& sink);
// A zlib stream of `storedSize` bytes that must inflate to exactly `contentSize` bytes.
bool InflateRange(HalAccess& hal, HalHandle handle, uint64_t storedSize, uint64_t contentSize, ArchiveEntrySink& sink);

}  // namespace instlogic
