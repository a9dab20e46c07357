// The external applications the program may start, by group (the "Tools View" group is the one
// the office program asks for). They are settings of section "Settings" (kdx_settings.h):
// "ExternalApplication<n>.Command" and "ExternalApplication<n>.Group" for n = 1, 2, ... up to
// the first missing command. A command is the program, then optionally '|' and its arguments
// separated by blanks.
#pragma once

#include <string>
#include <vector>

namespace kdx {

struct ExternalAppData {
  std::u16string command;  // "program|arguments"
  std::u16string text2;
  std::u16string group;  // compared whole, with case
  std::u16string text4;
  int number = 1;
};

// The configured entries in order; false when none are configured.
bool GetApplicationNamesToRun(std::vector<ExternalAppData>& entries);

// The full path of a program named in a command: an absolute path as it is, any other name in
// the program's folder (GetStartPathName).
std::u16string GetProgramFullPath(const std::u16string& program);

}  // namespace kdx
