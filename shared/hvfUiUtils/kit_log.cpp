/*
 * Writes printf-style diagnostics to standard error and ends each with a newline, the check
 * reports included.
 */
#include "internal/kit_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace hvf_ui::internal {

void KitLog(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::size_t n = std::strlen(format);
  // Tests the format string, not the expanded text.
  if (n == 0 || format[n - 1] != '\n') std::fputc('\n', stderr);
}

void KitDbgChk(const char* source, int line) { KitLog("DBGCHK  %s @ %d", source, line); }

}  // namespace hvf_ui::internal
