// Text and path helpers of the installer. Both "/" and "\" count as separators; the helpers keep
// whichever the caller used unless stated.
#pragma once

#include <cstdint>

#include "InstTypes.h"
#include "qvs_fs_path.h"

// b when a is empty, a when b is empty; one separator between the two (a + "/" + b when neither
// side has one): the utility library's qvs_fs::JoinPath.
inline CQvsStringW JoinPath(const CQvsStringW& a, const CQvsStringW& b) { return qvs_fs::JoinPath(a, b); }
// True when the path ends in "." + extension (case-insensitive); the extension may carry its dot.
bool PathHasExtension(const CQvsStringW& path, const CQvsStringW& extension);
// Index of the first case-insensitive occurrence of `part` at or after `start`; -1 when none.
int FindTextNoCase(const CQvsStringW& text, const CQvsStringW& part, int start);
bool StartsWithNoCase(const CQvsStringW& text, const CQvsStringW& prefix);
// Appends the tokens of the text; runs of separator characters give no empty tokens.
void SplitText(const CQvsStringW& text, const char16_t* separators, CQvsStringArray* list);
// Lenient UTF-8 to UTF-16 (continuation bytes taken as they come); false when a sequence is cut
// off by the end, the text then holding what was decoded so far.
bool DecodeUtf8(const uint8_t* bytes, const uint8_t* end, CQvsStringW* text);
// Exact membership.
bool ContainsText(const CQvsStringArray& list, const CQvsStringW& text);
// Counts leading ".." segments (each with one separator behind it); when any, `rest` receives
// the remainder.
int StripLeadingParentRefs(const CQvsStringW& path, CQvsStringW* rest);
// The relative path resolved against `base` ("..\x" goes one folder up).
CQvsStringW ResolveRelativePath(const CQvsStringW& base, const CQvsStringW& relative);
// "1023 bytes", "1.0 kB", "1.00 MB", "1.00 GB" with translated units.
CQvsStringW FormatByteSize(uint64_t size, int decimals, bool allowBytes);

// True for a name that may become one component of a path (qvs_fs::IsSafePathComponent).
inline bool IsSafePathComponent(const CQvsStringW& name) { return qvs_fs::IsSafePathComponent(name.View()); }
// True for a relative path whose components are all safe (separators "/" or "\"); an empty
// relative path is safe: qvs_fs::IsSafeRelativePath under the package policy.
inline bool IsSafeRelativePath(const CQvsStringW& path) {
  return qvs_fs::IsSafeRelativePath(path.View(), qvs_fs::kPackageRelativePath);
}
// True for a non-empty text of hexadecimal digits only.
bool IsHexText(const CQvsStringW& text);
