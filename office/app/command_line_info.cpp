#include "command_line_info.h"

#include "app_text.h"
#include "kdx_app.h"
#include "qvs_fs_path.h"

namespace office {

namespace {

bool IsExporterWord(std::u16string_view text) { return EqualsNoCase(text, u"exporter") || EqualsNoCase(text, u"-exporter"); }

}  // namespace

int ExportFormatFromKeyword(std::u16string_view keyword) {
  static constexpr std::u16string_view kKeywords[] = {u"DWG", u"RVD", u"KQZ", u"HALCYRAXML", u"LANDXML"};
  for (int i = 0; i < 5; ++i)
    if (EqualsNoCase(keyword, kKeywords[i])) return i + 1;
  return kFormatNone;
}

bool UCommandLineInfo::IsSwitchWord(std::u16string_view word) const {
  return (m_nParamCount == 0 && IsExporterWord(word)) || CCommandLineInfo::IsSwitchWord(word);
}

void UCommandLineInfo::ParseParam(std::u16string_view param, bool isSwitch, bool isLast) {
  if (m_nParamCount == 0) {
    if (IsExporterWord(param)) {
      kdx::SetRunAsExporter(true);
      m_bShowSplash = false;
    } else {
      kdx::SetRunAsExporter(false);
      if (isSwitch) {
        CCommandLineInfo::ParseParam(param, isSwitch, isLast);
      } else if (!param.empty()) {
        m_strFileName = qvs_fs::MakeAbsolutePath(param);
        m_nShellCommand = FileOpen;
      }
    }
  } else if (!kdx::IsRunAsExporter()) {
    if (isSwitch) CCommandLineInfo::ParseParam(param, isSwitch, isLast);
  } else if (m_nParamCount == 1) {
    if (!param.empty()) {
      m_strFileName = qvs_fs::MakeAbsolutePath(param);
      m_nShellCommand = FileOpen;
    }
  } else if (m_nParamCount == 2) {
    m_nFormat = ExportFormatFromKeyword(param);
  } else if (m_nParamCount == 3) {
    // A bare name means the caller's current folder, never the root.
    m_strOutputPath = param.empty() ? std::u16string() : qvs_fs::MakeAbsolutePath(param);
  }
  ++m_nParamCount;
}

}  // namespace office
