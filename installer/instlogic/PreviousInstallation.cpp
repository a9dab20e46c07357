/*
 * Removes an earlier installation by running its uninstaller and turning the outcome into a
 * removal result. UninstallerRun::Remove starts the argument list, optionally waits for the
 * program's window, then waits for its end and reads the exit code. MakeKeptInstallerUninstall
 * builds such a run for the kept installer copy, and two text helpers pick a program out of a
 * command line or a list of names.
 */
#include "PreviousInstallation.h"

#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "ProcessWindows.h"
#include "paths.h"
#include "process.h"
#include "utf.h"

namespace instlogic {

namespace {

// Cancel is asked only between waits, so a longer step makes a cancel slower to take effect.
constexpr uint32_t kWaitStepMs = 3000;
// How long the relaunched uninstaller's window is awaited before it is brought to the front.
constexpr uint32_t kKeptInstallerIdleWaitMs = 20000;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

int UninstallerRun::Remove(const std::function<bool()>& cancelRequested) {
  namespace proc = platform::process;
  proc::Process process;
  if (m_argv.empty() || proc::StartProcess(m_argv, proc::StartOptions(), &process) != 0) {
    WriteInstallLogBanner(u"The uninstaller of " + GetName() + u" could not be started");
    return kRemovalFailed;
  }
  // False here means only a cancel. A window that never appears, a missing display or an early
  // exit returns true, and the wait below then settles the result.
  if (m_idleWaitMs > 0 && !WaitForIdleAndBringToFront(process, m_idleWaitMs, kWaitStepMs, cancelRequested))
    return kRemovalCancelled;
  while (process.Wait(kWaitStepMs) != proc::WaitResult::kSignalled) {
    if (cancelRequested && cancelRequested()) return kRemovalCancelled;
  }
  uint32_t code = proc::kStillActive;
  if (!process.GetExitCode(&code) || code != 0) {
    WriteInstallLogBanner(u"The uninstaller of " + GetName() + u" failed");
    return kRemovalFailed;
  }
  return kRemoved;
}

std::unique_ptr<PreviousInstallation> MakeKeptInstallerUninstall(const CQvsStringW& productDataFolder, bool silent) {
  const CQvsStringW program = JoinPath(productDataFolder, kKeptInstallerName);
  // Target paths may use either separator; the process is started by its system path.
  std::vector<std::u16string> argv = {platform::text::U16(platform::paths::ToPosixPath(program.View())), u"uninstall_mode", u"dont_check_unique_instance",
                                      u"no_welcome"};
  if (silent) argv.push_back(u"silent_mode");
  return std::make_unique<UninstallerRun>(program, std::move(argv), kKeptInstallerIdleWaitMs);
}

CQvsStringW CommandLineProgram(const CQvsStringW& commandLine) {
  const std::u16string_view text = commandLine.View();
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  if (start == text.size()) return CQvsStringW();
  size_t end = start;
  if (text[start] == u'"') {
    ++start;
    end = text.find(u'"', start);
    if (end == std::u16string_view::npos) end = text.size();
  } else {
    while (end < text.size() && !IsBlank(text[end])) ++end;
  }
  const std::u16string part(text.substr(start, end - start));
  return CQvsStringW(part.c_str(), static_cast<int>(part.size()));
}

CQvsStringW FindFirstExeName(const std::vector<CQvsStringW>& names) {
  for (const CQvsStringW& name : names) {
    if (name.GetLength() >= 4 && name.Right(4) == CQvsStringW(u".exe")) return name;
  }
  return CQvsStringW();
}

}  // namespace instlogic
