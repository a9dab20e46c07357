/*
 * Reads the start-up parameters by position: the first decides between an export run and an
 * ordinary start, and what each later one means depends on that choice and on how many came before
 * it. The choice is kept in the kdx exporter flag, which later calls read back, so the parameters
 * must arrive in order. Two helpers work on raw bytes instead, finding and displaying file names
 * that are not valid UTF-8.
 */
#include "command_line_info.h"

#include "app_text.h"
#include "kdx_app.h"
#include "qvs_fs_path.h"
#include "utf.h"

namespace office {

namespace {

bool IsExporterWord(std::u16string_view text) { return EqualsNoCase(text, u"exporter") || EqualsNoCase(text, u"-exporter"); }

}  // namespace

std::vector<int> FileParametersNotUtf8(const std::vector<std::string>& parameters, bool exporter) {
  std::vector<int> bad;
  // In an exporter run position 0 is the exporter word and 2 the format keyword, which leaves 1
  // and 3 for paths. The size test below covers a shorter list.
  const std::vector<int> files = exporter ? std::vector<int>{1, 3} : std::vector<int>{0};
  for (int index : files)
    if (static_cast<size_t>(index) < parameters.size() && !platform::text::IsValidUtf8(parameters[index]))
      bad.push_back(index);
  return bad;
}

std::u16string ShowBytes(std::string_view bytes) {
  std::u16string shown;
  for (size_t at = 0; at < bytes.size();) {
    size_t length = 0;
    // Takes the shortest valid sequence, up to the four bytes a UTF-8 character can need. When
    // none fits, one byte is shown in hex and the scan resumes at the next, so the bytes 41 E9 42
    // become "A\xE9B".
    for (size_t n = 1; n <= 4 && at + n <= bytes.size() && length == 0; ++n)
      if (platform::text::IsValidUtf8(bytes.substr(at, n))) length = n;
    if (length > 0) {
      shown += platform::text::U16(bytes.substr(at, length));
      at += length;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    shown += u"\\x";
    shown += static_cast<char16_t>(kHex[byte >> 4]);
    shown += static_cast<char16_t>(kHex[byte & 15]);
  }
  return shown;
}

int ExportFormatFromKeyword(std::u16string_view keyword) {
  // The order must follow ExportFormat, because the index plus one is the result: "LANDXML" at
  // index 4 gives 5.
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
    // A bare name means the caller's current folder, never the root. A path whose last part is
    // "." or ".." names a folder, and keeps saying so once it is made absolute.
    m_strOutputPath = param.empty() ? std::u16string() : qvs_fs::MakeAbsolutePath(param);
    const std::u16string_view last = qvs_fs::FileNameOf(param);
    if ((last == u"." || last == u"..") && !m_strOutputPath.empty() && m_strOutputPath.back() != u'/')
      m_strOutputPath += u'/';
  }
  // Switches and ignored words count too, so the number stays the position of the next parameter.
  ++m_nParamCount;
}

}  // namespace office
