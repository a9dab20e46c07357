// Windows version names used for a package's minimum OS version.
#pragma once

#include "InstTypes.h"
#include "VersionNumber.h"

// Id 0-31 of a version name (case-insensitive); unknown names give 0.
int OsVersionFromName(const CQvsStringW& name);
// Name of an id; empty (and a failed-check report) outside 0-31.
CQvsStringW OsVersionName(int id);
// major.minor.service pack of an id; empty (and a failed-check report) for 0 and above 31.
VersionNumber OsVersionNumber(int id);
