// Common types of the installer model: the text type, text lists and owning handles.
#pragma once

#include <memory>
#include <vector>

#include "qvs_formats.h"
#include "qvs_string.h"

using qvs_text::CQvsStringA;
using qvs_text::CQvsStringW;

// Model objects are shared through reference-counted owning handles.
template <typename T>
using Ref = std::shared_ptr<T>;

// Translates a user-visible English text through the library's installed translator.
CQvsStringW InstXlate(const char16_t* text);

// Path text helpers on "\" and "/" alike, from the utility library's path text.
namespace instpath {
bool IsPathSeparator(char16_t c);
// Index of the last "\" or "/", -1 when none.
int FindLastPathSeparator(const CQvsStringW& path);
// Text before the last separator (without it); empty when there is none.
CQvsStringW GetFolder(const CQvsStringW& path);
// Text after the last separator; the whole path when there is none.
CQvsStringW GetFileName(const CQvsStringW& path);
// The file name without its extension.
CQvsStringW GetFileTitle(const CQvsStringW& path);
}  // namespace instpath

// Ordinal and case-insensitive equality of a text with a literal.
inline bool EqualsNoCase(const CQvsStringW& a, const char16_t* b) { return a.CompareNoCase(b) == 0; }
