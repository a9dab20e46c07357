/*
 * Converts between Windows-1252 and UTF-16 in two passes: the library first counts the units
 * needed, then fills a string of that size, which is cut to the length reported. The code page is
 * fixed, so the system's locale plays no part. The library takes int lengths, so input longer than
 * an int can hold yields an empty string, as do empty input and a count of zero.
 */
#include "ansi_codepage.h"

#include <limits>

#include "qvs_encoding.h"

namespace jobfile {

std::u16string AnsiToUtf16(std::string_view ansi) {
  if (ansi.empty() || ansi.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  const int size = static_cast<int>(ansi.size());
  std::u16string out(static_cast<size_t>(QvsGetWideCharCount(ansi.data(), size, kQvsCodePageWindows1252)), u'\0');
  if (out.empty()) return {};
  const int written =
      QvsMultiByteToWide(out.data(), static_cast<int>(out.size()), ansi.data(), size, kQvsCodePageWindows1252);
  // A trailing NUL byte is not counted in the result but belongs to the name.
  if (written >= 0 && static_cast<size_t>(written) < out.size() && out[static_cast<size_t>(written)] != u'\0')
    out.resize(static_cast<size_t>(written));
  return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  const int count = static_cast<int>(text.size());
  std::string out(static_cast<size_t>(QvsGetMultiByteCount(text.data(), count, kQvsCodePageWindows1252)), '\0');
  if (out.empty()) return {};
  const int written =
      QvsWideToMultiByte(out.data(), static_cast<int>(out.size()), text.data(), count, kQvsCodePageWindows1252);
  // The same trailing-NUL rule as in AnsiToUtf16: with 2 bytes counted, 1 reported and a NUL at
  // index 1, the string keeps both.
  if (written >= 0 && static_cast<size_t>(written) < out.size() && out[static_cast<size_t>(written)] != '\0')
    out.resize(static_cast<size_t>(written));
  return out;
}

}  // namespace jobfile
