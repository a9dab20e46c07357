// Running Adler-32 checksum in the installer's own word order: Finish() puts the byte sum in the
// high 16 bits and the sum of sums in the low 16 bits (the reverse of RFC 1950). The archive's
// trailer and directory store this value, so every writer and reader computes it this way.
#pragma once

#include <cstdint>

class Adler32 {
 public:
  Adler32() { Reset(); }
  // Byte sum 1, sum of sums 0.
  void Reset() {
    m_byteSum = 1;
    m_sumOfSums = 0;
  }
  // Adds `count` bytes; a count of 0 changes nothing.
  void Update(uint32_t count, const void* bytes);
  // (byte sum << 16) | sum of sums over the bytes since the last reset; then resets.
  uint32_t Finish();

 private:
  uint16_t m_byteSum;
  uint16_t m_sumOfSums;
};
