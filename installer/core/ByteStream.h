// A minimal byte stream, and its implementation over a growable byte vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteStream {
 public:
  // Reads up to `count` bytes; adds the number read to *done (when given). False when nothing
  // was read.
  virtual bool Read(void* buffer, uint32_t count, uint32_t* done) = 0;
  // Writes `count` bytes; adds the number written to *done (when given).
  virtual bool Write(const void* buffer, uint32_t count, uint32_t* done) = 0;
  virtual bool GetSize(uint64_t* size) = 0;
  // Read position back to 0.
  virtual void Rewind() = 0;
  virtual ~ByteStream() = default;
};

// A stream over a byte vector that the caller owns and keeps alive.
class VectorByteStream : public ByteStream {
 public:
  explicit VectorByteStream(std::vector<uint8_t>& bytes, bool readOnly = false) : m_bytes(bytes), m_readOnly(readOnly) {}
  bool Read(void* buffer, uint32_t count, uint32_t* done) override;
  // Refused when read-only; otherwise overwrites from the position and appends the rest.
  bool Write(const void* buffer, uint32_t count, uint32_t* done) override;
  bool GetSize(uint64_t* size) override;
  void Rewind() override { m_position = 0; }

 private:
  std::vector<uint8_t>& m_bytes;
  size_t m_position = 0;
  bool m_readOnly;
};
