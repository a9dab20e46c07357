// The process log and the failed-check report.
#pragma once

// Records a failed internal check: writes "DBGCHK <text> <file> @ <line>" to the log and flushes
// it; the caller goes on with its fallback path. `text` is usually empty.
void DbgChk(const char* file, int line, const char* text);

// Reports a failed check at the calling source line.
#define QVS_DBGCHK(text) DbgChk(__FILE__, __LINE__, (text))
