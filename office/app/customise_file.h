// "customise.xml" beside the program: values under the root's "Initialise" elements, one element
// per key (its name) with its attribute "value".
#pragma once

#include <map>
#include <string>

namespace office {

using CustomiseValues = std::map<std::u16string, std::u16string>;

// Fills `values` from "<programFolder>customise.xml" (emptied first; a missing or ill-formed
// file leaves it empty). Values are trimmed of blanks; empty ones are skipped. A key whose name
// contains "folder" (any case) is kept only when its value names an existing folder (relative
// values against the program folder), and is kept as written. A later key replaces an earlier.
void LoadCustomiseFile(const std::u16string& programFolder, CustomiseValues& values);

}  // namespace office
