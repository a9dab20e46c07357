// The program's ANSI code page (Windows-1252) for zip entry names that carry no UTF-8 flag.
// A thin wrapper of the utility library's code-page conversion.
#pragma once

#include <string>
#include <string_view>

namespace jobfile {

// Decodes Windows-1252 bytes. The five bytes that 1252 leaves undefined map to the C1 controls
// of the same value, as Windows does.
std::u16string AnsiToUtf16(std::string_view ansi);

// Encodes UTF-16 as Windows-1252; a character that 1252 cannot hold becomes '?'.
std::string Utf16ToAnsi(std::u16string_view text);

}  // namespace jobfile
