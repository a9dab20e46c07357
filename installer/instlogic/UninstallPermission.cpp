/*
 * Decides by version, and if needed by running the newer installer's kept copy, whether a product
 * may be removed. A failure to start, to end in time or to give a usable code becomes 3.
 */
#include "UninstallPermission.h"

#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "PreviousInstallation.h"
#include "paths.h"
#include "process.h"
#include "utf.h"

namespace instlogic {

int QueryUninstallPermission(const VersionNumber& writerVersion, const CQvsStringW& productDataFolder, uint32_t waitMs) {
  const VersionNumber own{CQvsStringW(kInstallerFormatVersion)};
  // Equal versions pass too: a writer of 3.0 gives 1 without a process, 3.1 is asked.
  if (!(own < writerVersion)) return 1;
  namespace proc = platform::process;
  const CQvsStringW program = JoinPath(productDataFolder, kKeptInstallerName);
  const std::vector<std::u16string> argv = {platform::text::U16(platform::paths::ToPosixPath(program.View())),
                                            u"query_min_ver_for_uninst", kInstallerFormatVersion};
  proc::Process process;
  if (proc::StartProcess(argv, proc::StartOptions(), &process) != 0) {
    WriteInstallLogBanner(u"The newer installer could not be asked whether it may be removed: " + program);
    return 3;
  }
  uint32_t code = proc::kStillActive;
  if (process.Wait(waitMs) != proc::WaitResult::kSignalled || !process.GetExitCode(&code)) return 3;
  // Codes outside the range, such as 0 or 7, become 3.
  return code >= 1 && code <= 3 ? static_cast<int>(code) : 3;
}

}  // namespace instlogic
