// Small text helpers of the installer-core tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "InstTypes.h"
#include "utf.h"

inline std::string N(const CQvsStringW& s) { return platform::text::Utf16ToUtf8(s.View()); }
// The converted temporary lives until the end of the full expression, so the view stays valid
// while the constructor reads it.
inline CQvsStringW W(const std::string& utf8) { return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(utf8))); }
inline CQvsStringW W(const char* utf8) { return W(std::string(utf8)); }
inline CQvsStringW WP(const std::filesystem::path& p) { return W(p.string()); }
// Copies exactly the characters of the string, without a terminating zero.
inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
inline std::vector<std::string> N(const CQvsStringArray& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(N(s));
  return out;
}
