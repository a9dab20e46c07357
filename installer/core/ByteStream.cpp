/*
 * Reads and writes share one position over the caller's vector, so data just written can be read
 * back only after Rewind().
 */
#include "ByteStream.h"

#include <algorithm>
#include <cstring>

bool VectorByteStream::Read(void* buffer, uint32_t count, uint32_t* done) {
  const size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
  const size_t n = std::min<size_t>(count, available);
  if (n > 0) std::memcpy(buffer, m_bytes.data() + m_position, n);
  m_position += n;
  if (done) *done += static_cast<uint32_t>(n);
  return n > 0;
}

bool VectorByteStream::Write(const void* buffer, uint32_t count, uint32_t* done) {
  if (m_readOnly) return false;
  const uint8_t* src = static_cast<const uint8_t*>(buffer);
  // With 10 bytes stored and the position at 8, writing 5 bytes overwrites 2 and appends 3,
  // leaving 13 bytes and the position at 13.
  const size_t overwrite = m_position < m_bytes.size() ? std::min<size_t>(count, m_bytes.size() - m_position) : 0;
  if (overwrite > 0) std::memcpy(m_bytes.data() + m_position, src, overwrite);
  m_bytes.insert(m_bytes.end(), src + overwrite, src + count);
  m_position += count;
  if (done) *done += count;
  return true;
}

bool VectorByteStream::GetSize(uint64_t* size) {
  *size = m_bytes.size();
  return true;
}
