/*
 * Checks a library, starts the registration program on it, waits, and takes the program's exit
 * code as the verdict. RegisterLibraryLogged wraps RegisterLibrary and uses the returned code to
 * word its failure line.
 */
#include "SelfRegistration.h"

#include <string>

#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "paths.h"
#include "process.h"
#include "utf.h"

namespace instlogic {

bool RegisterLibrary(HalAccess& hal, const CQvsStringW& path, bool doRegister, uint32_t* exitCode) {
  *exitCode = 0;
  if (!doRegister && !hal.Exists(path, nullptr)) return true;
  bool is64Bit = false;
  if (!GetImageIs64Bit(path, &is64Bit)) return false;
  if (is64Bit && !hal.Is64bitOS()) return false;
  CQvsStringW folder;
  // Only a 32-bit library on a 64-bit system takes the program from the x86 folder; the two other
  // combinations that get this far use kCsidlSystem.
  const int csidl = !is64Bit && hal.Is64bitOS() ? kCsidlSystemX86 : kCsidlSystem;
  if (!hal.GetSpecialFolderPath(csidl, &folder)) return false;
  namespace proc = platform::process;
  const auto posix = [](const CQvsStringW& p) { return platform::text::U16(platform::paths::ToPosixPath(p.View())); };
  std::vector<std::u16string> argv = {posix(JoinPath(folder, kRegistrationProgramName))};
  if (!doRegister) argv.push_back(u"/u");
  argv.push_back(u"/s");
  argv.push_back(posix(path));  // one argument, whatever the path holds
  proc::Process process;
  if (proc::StartProcess(argv, proc::StartOptions(), &process) != 0) return false;
  process.Wait(proc::kInfinite);
  uint32_t code = proc::kStillActive;
  if (!process.GetExitCode(&code)) return false;
  *exitCode = code;
  return code == 0;
}

bool RegisterLibraryLogged(HalAccess& hal, const CQvsStringW& path, bool doRegister) {
  uint32_t code = 0;
  if (RegisterLibrary(hal, path, doRegister, &code)) {
    WriteInstallLogLine(u"Registered " + path);
    return true;
  }
  CQvsStringW line = u"Failed Registering " + path;
  // A failure with code 0 means that no exit code was obtained, since a program that ends with 0
  // counts as success; the line then carries no number.
  if (code != 0) line += u" (error code: " + CQvsStringW(platform::text::Utf8ToUtf16(std::to_string(code))) + u")";
  WriteInstallLogBanner(line);
  return false;
}

}  // namespace instlogic
