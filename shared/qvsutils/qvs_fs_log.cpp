/*
 * Formats each log line into a library string and writes it to the standard error as UTF-8,
 * followed by a line end.
 */
#include "qvs_fs_log.h"

#include <cstdarg>
#include <cstdio>

#include "qvs_encoding.h"
#include "qvs_string.h"
#include "utf.h"

// Weak: the log file's own definitions take their place when they are linked in.
__attribute__((weak)) void QvsLogPrintf(const char16_t* format, ...) {
  qvs_text::CQvsStringW line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", platform::text::Utf16ToUtf8(line.View()).c_str());
}

__attribute__((weak)) void QvsLogPrintfA(const char* format, ...) {
  qvs_text::CQvsStringA line;
  va_list args;
  va_start(args, format);
  line.FormatV(format, args);
  va_end(args);
  // Decoded to UTF-16 first, because the ANSI bytes cannot be written as UTF-8 directly.
  const qvs_text::CQvsStringW wide(line.c_str(), kQvsCodePageAnsi);
  std::fprintf(stderr, "%s\n", platform::text::Utf16ToUtf8(wide.View()).c_str());
}
