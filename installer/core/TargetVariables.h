// Installer variables expanded for an installation target: folder variables through the target's
// system-operations object, user-defined variables of the package for the target's platform.
#pragma once

#include <set>
#include <string>

#include "HalAccess.h"
#include "InstTypes.h"

class PackageDescription;

// Program variables from the package's settings, folder variables through `hal` (TARGETDIR and
// INSTALLDIR are the install folder), user-defined variables for the platform of the target's
// device type. The result's separators are normalised on success; a result with a ".." component
// (a path that would leave the folder it starts from) is refused.
bool ExpandVariablesForTarget(const CQvsStringW& text, const PackageDescription& package, bool allUsers, HalAccess& hal,
                              const CQvsStringW& installFolder, CQvsStringW* result);
// Whether the text expands for a platform (for all users, empty install folder); `names` collects
// the expanded names across the caller's calls.
bool ExpandVariablesForPlatform(const CQvsStringW& text, const PackageDescription& package, HalAccess& hal, int platform,
                                std::set<std::u16string>* names);
// The user-account-control question: true on a system older than version 6, else the machine's
// policy value "EnableLUA" when it can be read and is not 0.
bool IsEnableLuaSet(HalAccess& hal);
