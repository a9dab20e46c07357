// The office program's command line: a file to open, or the batch exporter's four parameters
// "exporter <job file> <format> <output path>" (the first may be written "-exporter" or
// "/exporter", in any case).
//
// Paths are made absolute when they are parsed, against the caller's current folder, so that a
// path handed to another instance or used after a change of folder still names the same file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace office {

// Export formats by keyword (without case); 0 for an unknown keyword.
enum ExportFormat : int { kFormatNone = 0, kFormatDwg = 1, kFormatRvd = 2, kFormatKqz = 3, kFormatXml = 4, kFormatLandXml = 5 };
int ExportFormatFromKeyword(std::u16string_view keyword);

// The parameters that name files and are not valid UTF-8 text, by their position among the
// parameters (from 0, the program's name not counted): the job and the output of an exporter
// run, the file to open of any other start. Such a name cannot pass through the program's text
// unchanged.
std::vector<int> FileParametersNotUtf8(const std::vector<std::string>& parameters, bool exporter);
// The bytes as text for a message: valid UTF-8 as it is, every other byte as "\xNN".
std::u16string ShowBytes(std::string_view bytes);

class UCommandLineInfo : public platform::framework::CCommandLineInfo {
 public:
  void ParseParam(std::u16string_view param, bool isSwitch, bool isLast) override;
  bool IsSwitchWord(std::u16string_view word) const override;

  int m_nParamCount = 0;
  int m_nFormat = 0;
  std::u16string m_strOutputPath;
};

}  // namespace office
