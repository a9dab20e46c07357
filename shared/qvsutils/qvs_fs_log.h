// The log lines that the file services write. Declared as the log declares them; until the log
// file is part of the library, qvs_fs_log.cpp gives stand-ins that write to the standard error.
#pragma once

#include "qvs_log.h"

// Writes a printf-style line at level 7; the byte form's text is in the ANSI code page.
void QvsLogPrintf(const char16_t* format, ...);
void QvsLogPrintfA(const char* format, ...);
