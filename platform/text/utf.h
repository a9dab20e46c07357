// UTF-8 and UTF-16 conversion for the programs' text.
//
// Inside the programs text is UTF-16 in char16_t; UTF-8 is used at system calls and in files.
// Invalid input is handled as Windows handles it: every maximal ill-formed subsequence of UTF-8
// becomes one U+FFFD, and so does every unpaired surrogate in UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

inline constexpr char16_t kReplacementChar = 0xFFFD;

// Decodes UTF-8 into UTF-16. Never fails; see the file comment for invalid input.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Encodes UTF-16 as UTF-8. Never fails; an unpaired surrogate becomes U+FFFD (EF BF BD).
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool IsValidUtf8(std::string_view utf8);

// True when every surrogate in the text is part of a pair.
bool IsValidUtf16(std::u16string_view utf16);

// Appends the code point as UTF-16 (one unit, or a surrogate pair above U+FFFF).
// A value that is not a Unicode scalar value appends U+FFFD.
void AppendCodePoint(std::u16string& out, char32_t cp);

// Short forms for the common case of a literal or a std::string at a system-call boundary.
inline std::u16string U16(std::string_view utf8) { return Utf8ToUtf16(utf8); }
inline std::string U8(std::u16string_view utf16) { return Utf16ToUtf8(utf16); }

}  // namespace platform::text
