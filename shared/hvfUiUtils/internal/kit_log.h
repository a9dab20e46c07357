// The kit's diagnostic log lines and failed-check reports.
//
// Failed checks go to the utility library's DbgChk. Log lines go to standard error until the
// utility library's log (QvsLogPrintfA) is there.
#pragma once

namespace hvf_ui::internal {

// One printf-style log line (a newline is added when the format has none).
void KitLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports a failed internal check through DbgChk; never stops.
void KitDbgChk(const char* source, int line);

}  // namespace hvf_ui::internal
