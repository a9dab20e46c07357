#include "Adler32.h"

#include <zlib.h>

void Adler32::Update(uint32_t count, const void* bytes) {
  if (count == 0 || bytes == nullptr) return;
  // zlib keeps the same two sums modulo 65521, in RFC 1950 order (sum of sums high).
  const uLong z = adler32(static_cast<uLong>(m_sumOfSums) << 16 | m_byteSum, static_cast<const Bytef*>(bytes), count);
  m_byteSum = static_cast<uint16_t>(z & 0xFFFF);
  m_sumOfSums = static_cast<uint16_t>(z >> 16);
}

uint32_t Adler32::Finish() {
  const uint32_t result = static_cast<uint32_t>(m_byteSum) << 16 | m_sumOfSums;
  Reset();
  return result;
}
