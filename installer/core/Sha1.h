// Standard SHA-1 digest (FIPS 180-1); guards downloaded bulletins and payload archives.
#pragma once

#include <cstdint>

#include "InstTypes.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

// Runs on OpenSSL's libcrypto, which picks the processor's fastest code (SHA instructions, or
// vector code where they are missing).
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1& other);
  Sha1& operator=(const Sha1& other);

  // Adds `count` bytes; a count of 0 returns at once.
  void Update(uint32_t count, const void* bytes);
  // Finishes the digest and copies its first `count` bytes (at most 20) to `out`, then resets to
  // the initial state. A count above 20 gives false and leaves the running state unchanged.
  bool Final(uint32_t count, uint8_t* out);
  // Final() as upper-case hexadecimal, two characters a byte; empty when Final() fails.
  CQvsStringW FinalHex(uint32_t count);

 private:
  EVP_MD_CTX* m_ctx;
};
