// The office program's command line: a file to open, or the batch exporter's four parameters
// "exporter <job file> <format> <output path>" (the first may be written "-exporter" or
// "/exporter", in any case).
//
// Paths are made absolute when they are parsed, against the caller's current folder, so that a
// path handed to another instance or used after a change of folder still names the same file.
#pragma once

#include <string>
#include <string_view>

#include "command_line.h"

namespace office {

// Export formats by keyword (without case); 0 for an unknown keyword.
enum ExportFormat : int { kFormatNone = 0, kFormatDwg = 1, kFormatRvd = 2, kFormatKqz = 3, kFormatXml = 4, kFormatLandXml = 5 };
int ExportFormatFromKeyword(std::u16string_view keyword);

class UCommandLineInfo : public platform::framework::CCommandLineInfo {
 public:
  void ParseParam(std::u16string_view param, bool isSwitch, bool isLast) override;
  bool IsSwitchWord(std::u16string_view word) const override;

  int m_nParamCount = 0;
  int m_nFormat = 0;
  std::u16string m_strOutputPath;
};

}  // namespace office
