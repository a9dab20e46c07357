#include "Sha1.h"

Sha1::Sha1() { sha1_init(&m_ctx); }

void Sha1::Update(uint32_t count, const void* bytes) {
  if (count == 0 || bytes == nullptr) return;
  sha1_update(&m_ctx, count, static_cast<const uint8_t*>(bytes));
}

bool Sha1::Final(uint32_t count, uint8_t* out) {
  if (count > SHA1_DIGEST_SIZE) return false;
  uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&m_ctx, SHA1_DIGEST_SIZE, digest);  // also resets the context
  for (uint32_t i = 0; i < count; ++i) out[i] = digest[i];
  return true;
}

CQvsStringW Sha1::FinalHex(uint32_t count) {
  uint8_t digest[SHA1_DIGEST_SIZE];
  if (!Final(count, digest)) return CQvsStringW();
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  CQvsStringW hex;
  for (uint32_t i = 0; i < count; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}
