// The receiver of an archive entry's decoded bytes, and a receiver that collects them in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace instlogic {

// The decoded size an LZMA-alone header gives when the stream ends with an end marker instead.
inline constexpr uint64_t kUnknownSize = ~uint64_t{0};

class ArchiveEntrySink {
 public:
  virtual ~ArchiveEntrySink() = default;
  // The number of bytes that will follow (kUnknownSize when the stream does not say).
  virtual void Begin(uint64_t total) = 0;
  // One block; false refuses it and stops the stream.
  virtual bool Write(uint32_t count, const uint8_t* bytes) = 0;
  // The stream has ended; true when the receiver holds everything.
  virtual bool End() = 0;
};

// Collects an entry into a caller's vector. A known total is the exact size expected: more bytes
// are refused and fewer make End() false. Memory is reserved only as the bytes arrive (beyond a
// first 1 MiB), so a header that announces a huge size cannot make it allocate that much.
class ByteVectorSink : public ArchiveEntrySink {
 public:
  explicit ByteVectorSink(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  void Begin(uint64_t total) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool End() override;

 private:
  std::vector<uint8_t>& m_bytes;
  uint64_t m_total = 0;
};

}  // namespace instlogic
