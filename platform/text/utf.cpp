/*
 * Converts between UTF-8 and UTF-16 one code point at a time. DecodeOne does the UTF-8 parsing for
 * both Utf8ToUtf16 and IsValidUtf8, so the two share one idea of what is well-formed. Code points
 * leave through AppendCodePoint or AppendUtf8. No state is kept between calls, so text split in
 * the middle of a sequence is not joined again.
 */
#include "utf.h"

#include <cstdint>

namespace platform::text {
namespace {

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Decodes one UTF-8 sequence starting at s[i]. Returns the code point and advances i past the
// sequence, or returns U+FFFD, clears ok and advances past the maximal ill-formed subpart (at least
// one byte).
char32_t DecodeOne(std::string_view s, size_t& i, bool& ok) {
  // Cleared first, so that each early return below reports an ill-formed sequence. The caller must
  // ensure i < s.size().
  ok = false;
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    ok = true;
    return b0;
  }
  int need;
  char32_t cp;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are missing here because they could only begin overlong forms; they fall to the last
  // branch and use up one byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlongs
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlongs
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    ++i;
    return kReplacementChar;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return kReplacementChar;
    const auto b = static_cast<uint8_t>(s[i]);
    if (b < lo || b > hi) return kReplacementChar;  // the offending byte starts the next sequence
    // Each byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
    // Only the second byte has a narrowed range.
    lo = 0x80;
    hi = 0xBF;
    ++i;
  }
  ok = true;
  return cp;
}

// Does not check cp: the caller must already have replaced surrogates.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) {
    out += kReplacementChar;
  } else if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600: the upper ten bits are 0x3D, giving D83D, and the lower ten are
    // 0x200, giving DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no byte yields more than one unit: four bytes make at most a pair.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    // Fast path for runs of ASCII.
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    bool ok;
    AppendCodePoint(out, DecodeOne(utf8, i, ok));
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Only a starting size; one unit can need three bytes.
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (IsSurrogate(cp)) {
      cp = kReplacementChar;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsValidUtf8(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    bool ok;
    DecodeOne(utf8, i, ok);
    // The flag decides, not the returned value, because a real U+FFFD in the text is valid.
    if (!ok) return false;
  }
  return true;
}

bool IsValidUtf16(std::u16string_view utf16) {
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return false;
      // Steps over the low half, so a low surrogate met at the top of the loop is unpaired.
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::text
