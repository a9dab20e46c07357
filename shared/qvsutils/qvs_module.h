// Loading a shared library from the program folder, with a report to the user when it fails.
#pragma once

#include "qvs_string.h"

// A loaded library (dlopen's handle); null when none.
using QvsModuleHandle = void*;

// Loads "<program folder>/<dllName>" into *module (null on failure). On failure logs the reason
// and the memory status and shows the user a warning through the message reporter: "reinstall"
// advice when the file is missing, "save and quit" advice otherwise. With `function` given, looks
// `functionName` up; a missing function is logged (not shown), the library freed, *module null
// and the result false. False for a null slot.
bool QvsLoadLibrary(QvsModuleHandle* module, void** function, const qvs_text::CQvsStringW& functionName,
                    const qvs_text::CQvsStringW& dllName);
// False when the slot holds no module; otherwise unloads it, sets the slot to null and returns
// whether the system unloaded it.
bool QvsFreeLibrary(QvsModuleHandle* module);
// The exported function, or null.
void* QvsGetProcAddress(QvsModuleHandle module, const char16_t* functionName);
