// The command line as the framework reads it: CCommandLineInfo collects what the parameters ask
// for (a file to open, a new file, an embedded or automated start), and ParseCommandLine hands
// it each parameter in order.
//
// A parameter that begins with '-' is a switch (one '-' removed). A parameter that begins with
// '/' is a switch only when the word after the '/' is one the record knows (IsSwitchWord: the
// framework's own words and those a derived record adds); any other parameter keeps its raw
// text, so that "/home/u/job.rvp" reaches the record as a file path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::framework {

class CCommandLineInfo {
 public:
  enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };

  virtual ~CCommandLineInfo() = default;

  // One parameter, without its switch mark when `isSwitch`. The framework's part: the switches
  // "Embedding", "Automation", "RegServer", "Unregister", "UnregServer", "nologo", "dde", "p" and
  // "pt" (without case) set their flags; the first parameter that is no switch becomes the file
  // to open.
  virtual void ParseParam(std::u16string_view param, bool isSwitch, bool isLast);
  // True when `word` (the text after a leading '/') names a switch the record understands.
  virtual bool IsSwitchWord(std::u16string_view word) const;

  bool m_bShowSplash = true;
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  ShellCommand m_nShellCommand = FileNew;
  std::u16string m_strFileName;
};

// Hands every parameter (the program name left out) to `info.ParseParam`, in order.
void ParseCommandLine(const std::vector<std::u16string>& parameters, CCommandLineInfo& info);

}  // namespace platform::framework
