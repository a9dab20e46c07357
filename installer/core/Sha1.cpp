#include "Sha1.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace {

constexpr uint32_t kDigestSize = 20;

// The digest's implementation, fetched once for the process.
const EVP_MD* Sha1Method() {
  static EVP_MD* method = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return method;
}

// A context ready for a new digest; aborts when libcrypto cannot give one (out of memory, or no
// SHA-1 at all), as a digest that silently hashes nothing would be worse.
EVP_MD_CTX* NewContext() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || !Sha1Method() || EVP_DigestInit_ex(ctx, Sha1Method(), nullptr) != 1) std::abort();
  return ctx;
}

}  // namespace

Sha1::Sha1() : m_ctx(NewContext()) {}

Sha1::~Sha1() { EVP_MD_CTX_free(m_ctx); }

Sha1::Sha1(const Sha1& other) : m_ctx(EVP_MD_CTX_new()) {
  if (!m_ctx || EVP_MD_CTX_copy_ex(m_ctx, other.m_ctx) != 1) std::abort();
}

Sha1& Sha1::operator=(const Sha1& other) {
  if (this != &other && EVP_MD_CTX_copy_ex(m_ctx, other.m_ctx) != 1) std::abort();
  return *this;
}

void Sha1::Update(uint32_t count, const void* bytes) {
  if (count == 0 || bytes == nullptr) return;
  EVP_DigestUpdate(m_ctx, bytes, count);
}

bool Sha1::Final(uint32_t count, uint8_t* out) {
  if (count > kDigestSize) return false;
  uint8_t digest[kDigestSize];
  unsigned int size = 0;
  EVP_DigestFinal_ex(m_ctx, digest, &size);
  EVP_DigestInit_ex(m_ctx, Sha1Method(), nullptr);
  for (uint32_t i = 0; i < count; ++i) out[i] = digest[i];
  return true;
}

CQvsStringW Sha1::FinalHex(uint32_t count) {
  uint8_t digest[kDigestSize];
  if (!Final(count, digest)) return CQvsStringW();
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  CQvsStringW hex;
  for (uint32_t i = 0; i < count; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}
