// The kit's diagnostic log lines and failed-check reports.
//
// Lines go to standard error for now; they move to the utility library's log (QvsLogPrintfA,
// DbgChk) once the kit links it.
#pragma once

namespace hvf_ui::internal {

// One printf-style log line (a newline is added when the format has none).
void KitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a failed internal check: logs "DBGCHK" with the source and line; never stops.
void KitDbgChk(const char* source, int line);

}  // namespace hvf_ui::internal
