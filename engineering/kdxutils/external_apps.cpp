/*
 * Reads numbered settings into a list of commands and completes a program name to a path.
 */
#include "external_apps.h"

#include <string>

#include "kdx_settings.h"
#include "utf.h"

namespace kdx {

bool GetApplicationNamesToRun(std::vector<ExternalAppData>& entries) {
  entries.clear();
  for (int n = 1;; ++n) {
    const std::u16string key = u"ExternalApplication" + platform::text::U16(std::to_string(n));
    ExternalAppData entry;
    entry.command = GetSettingText(key + u".Command");
    // The numbering may have no gap: with commands 1, 2 and 4 set, the loop ends at 3.
    if (entry.command.empty()) break;
    entry.group = GetSettingText(key + u".Group");
    entries.push_back(std::move(entry));
  }
  return !entries.empty();
}

std::u16string GetProgramFullPath(const std::u16string& program) {
  if (!program.empty() && program[0] == u'/') return program;
  return GetStartPathName() + program;
}

}  // namespace kdx
