/*
 * Sorts parameters into switches and plain text and records what they ask for. ParseCommandLine
 * makes the decision, consulting IsSwitchWord only for a leading '/', and ParseParam acts on the
 * result. Both methods are virtual, so a derived record can add words and handle them.
 */
#include "command_line.h"

#include <array>

namespace platform::framework {

namespace {

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    // Only ASCII letters are folded; other characters must be identical.
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

// Keep this in step with the words ParseParam tests: a word left out here would still work after
// '-', but after '/' it would be taken for a file name.
constexpr std::array<std::u16string_view, 9> kFrameworkSwitches{
    u"Embedding", u"Automation", u"RegServer", u"Unregister", u"UnregServer", u"nologo", u"dde", u"p", u"pt"};

}  // namespace

bool CCommandLineInfo::IsSwitchWord(std::u16string_view word) const {
  for (std::u16string_view known : kFrameworkSwitches)
    if (EqualsNoCase(word, known)) return true;
  return false;
}

void CCommandLineInfo::ParseParam(std::u16string_view param, bool isSwitch, bool) {
  if (isSwitch) {
    if (EqualsNoCase(param, u"Embedding")) {
      m_bRunEmbedded = true;
      m_bShowSplash = false;
    } else if (EqualsNoCase(param, u"Automation")) {
      m_bRunAutomated = true;
      m_bShowSplash = false;
    } else if (EqualsNoCase(param, u"RegServer")) {
      m_nShellCommand = AppRegister;
    } else if (EqualsNoCase(param, u"Unregister") || EqualsNoCase(param, u"UnregServer")) {
      m_nShellCommand = AppUnregister;
    } else if (EqualsNoCase(param, u"nologo")) {
      m_bShowSplash = false;
    } else if (EqualsNoCase(param, u"dde")) {
      m_nShellCommand = FileDDE;
    } else if (EqualsNoCase(param, u"p")) {
      m_nShellCommand = FilePrint;
    } else if (EqualsNoCase(param, u"pt")) {
      m_nShellCommand = FilePrintTo;
    }
    return;
  }
  if (m_strFileName.empty() && !param.empty()) {
    m_strFileName = param;
    m_nShellCommand = FileOpen;
  }
}

void ParseCommandLine(const std::vector<std::u16string>& parameters, CCommandLineInfo& info) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    std::u16string_view param = parameters[i];
    bool isSwitch = false;
    // A lone "-" becomes an empty switch, which matches no word and changes nothing.
    if (!param.empty() && param[0] == u'-') {
      param.remove_prefix(1);
      isSwitch = true;
    } else if (!param.empty() && param[0] == u'/' && info.IsSwitchWord(param.substr(1))) {
      param.remove_prefix(1);
      isSwitch = true;
    }
    info.ParseParam(param, isSwitch, i + 1 == parameters.size());
  }
}

}  // namespace platform::framework
