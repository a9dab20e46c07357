// Helpers shared by the storage tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage.h"
#include "test_text.h"
#include "utf.h"

namespace storage_test {

using namespace platform::storage;

inline constexpr uint32_t kRootWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr uint32_t kChild = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
inline constexpr uint32_t kChildRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

using testsupport::P;

// Deterministic bytes for a stream, distinct per seed.
inline std::string Pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  // Seed 0 starts the state at 1, since a state of 0 would stay 0 through the shifts. From 1 the
  // first step gives 0x42021, so the first byte is 0x21.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

inline HRESULT WriteStream(Storage& storage, std::u16string_view name, const std::string& data) {
  StreamPtr stream;
  HRESULT hr = storage.CreateStream(name, STGM_CREATE | kChild, &stream);
  // A failed create is returned before anything is written; otherwise the result is that of the
  // write.
  if (Failed(hr)) return hr;
  return stream->Write(data.data(), static_cast<uint32_t>(data.size()), nullptr);
}

// The whole content of a stream, or "<error XXXXXXXX>" when it cannot be read.
inline std::string ReadStream(Storage& storage, std::u16string_view name) {
  StreamPtr stream;
  HRESULT hr = storage.OpenStream(name, kChildRead, &stream);
  char code[32];
  if (Failed(hr)) {
    snprintf(code, sizeof code, "<error %08X>", static_cast<unsigned>(hr));
    return code;
  }
  std::string out;
  char buffer[7000];
  for (;;) {
    uint32_t got = 0;
    hr = stream->Read(buffer, sizeof buffer, &got);
    // An error halfway drops what was gathered, so partial content is not taken for the whole.
    if (Failed(hr)) {
      snprintf(code, sizeof code, "<error %08X>", static_cast<unsigned>(hr));
      return code;
    }
    // Only a read of zero bytes ends the loop, so short reads are fine: 15000 bytes may come as
    // 7000, 7000 and 1000.
    if (got == 0) return out;
    out.append(buffer, got);
  }
}

}  // namespace storage_test
