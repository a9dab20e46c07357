// The library's printf-style formatter, always in the "C" locale.
//
// Conversions: d i u o x X c C s S f F e E g G a A p and %%, with the flags "-+ #0", a width and
// a precision (numbers or "*"). Length modifiers: hh h l ll L j z t, and I64 / I32 / I as on
// Windows (so "%I64d" and "%lld" read 64-bit values; "l" reads a long as this system defines it).
// Texts: in a UTF-16 format "%s", "%ls" and "%ws" take char16_t text and "%hs" / "%S" take byte
// text in the ANSI code page; in a byte format "%s" / "%hs" take byte text and "%ls", "%ws" and
// "%S" take char16_t text, which is converted to the ANSI code page. "%c" follows the same rule.
// A null text pointer prints "(null)". "%n" writes nothing.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace qvs_text {

// Formats into buf (room for `size` units, NUL included). Returns the length of the result when
// it fits, -1 when it does not; then buf holds the first size - 1 units and a NUL. buf is
// always NUL-terminated when size > 0.
int QvsVsnprintf(char16_t* buf, size_t size, const char16_t* format, va_list args);
int QvsVsnprintf(char* buf, size_t size, const char* format, va_list args);

int QvsSnprintf(char16_t* buf, size_t size, const char16_t* format, ...);
int QvsSnprintf(char* buf, size_t size, const char* format, ...);

}  // namespace qvs_text
