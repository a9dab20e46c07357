// The kit's diagnostic log lines and failed-check reports.
//
// Lines and failed checks go to standard error, in the form of the utility library's
// "DBGCHK" lines, until that library's log (QvsLogPrintfA) is there. The JPEG loader, which
// uses them, does not link the utility library, so that it builds and fuzzes on its own.
#pragma once

namespace hvf_ui::internal {

// One printf-style log line (a newline is added when the format has none).
void KitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a failed internal check; never stops.
void KitDbgChk(const char* source, int line);

}  // namespace hvf_ui::internal
