/*
 * Finishes library registrations that had to wait for a restart and removes the setup keys that
 * start these runs. FinalizeRegistrations is the main path: without administrator rights it starts
 * the kept installer with the same command and takes its exit code as the result; with them it
 * works through the pending paths of the installed log and saves the log. That list is the state
 * shared between runs, so one that stops halfway leaves the rest listed for a later one.
 */
#include "RegistrationRuns.h"

#include "ElevatedHelperClient.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "PreviousInstallation.h"
#include "SelfRegistration.h"
#include "ShellStart.h"
#include "paths.h"
#include "utf.h"

namespace instlogic {

namespace {

// The program's uuid is appended directly, so the last character is part of the prefix: with the
// uuid X the second entry names the subkey ">X".
constexpr const char16_t* kComponentKeys[] = {
    u"Software\\Microsoft\\Active Setup\\Installed Components\\",
    u"Software\\Microsoft\\Active Setup\\Installed Components\\>",
    u"Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components\\",
    u"Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components\\>",
};

// Deletes the key with everything below it; true when it is gone (or was never there).
bool DeleteKeyTree(HalAccess& hal, HalKey root, const CQvsStringW& path, int depth = 0) {
  HalKey key = 0;
  if (!hal.RegOpenKey(root, path, kRegViewDefault, kRegModeWrite, &key)) return true;
  // The names are gathered before anything is deleted, because deleting subkeys during the
  // enumeration would shift the indexes and skip some.
  std::vector<CQvsStringW> children;
  CQvsStringW name, className;
  for (uint32_t i = 0; hal.RegEnumKeys(key, i, &name, &className); ++i) children.push_back(name);
  hal.RegCloseKey(key);
  // The stores nest a few levels; a deeper one is no key tree of ours.
  if (depth > 32) return false;
  bool ok = true;
  // The recursive call stands left of && so that the remaining children are still deleted after
  // one has failed.
  for (const CQvsStringW& child : children) ok = DeleteKeyTree(hal, root, path + u"\\" + child, depth + 1) && ok;
  return hal.RegDeleteKey(root, path, kRegViewDefault) && ok;
}

bool WriteInstalledLogThrough(HalAccess& hal, const InstallerController& controller, const InstalledLog& log) {
  std::vector<uint8_t> bytes;
  log.WriteXml(&bytes);
  const CQvsStringW path = JoinPath(controller.GetProductDataFolder(), u"InstalledLog.xml");
  // Written beside the log and then moved over it, so a failed write leaves the old log in place.
  const CQvsStringW fresh = path + u".hcy-new";
  return WriteBytesToFile(hal, bytes, fresh) && hal.MoveFileEx(fresh, path, platform::files::kMoveReplaceExisting);
}

}  // namespace

void RemoveActiveSetupComponents(HalAccess& hal, const CQvsStringW& programUuid, bool perMachine) {
  // An empty uuid would leave the bare prefix, and the deletion would start at the parent key of
  // all components.
  if (programUuid.IsEmpty()) return;
  const HalKey root = perMachine ? kHalKeyLocalMachine : kHalKeyCurrentUser;
  for (const char16_t* key : kComponentKeys) {
    const CQvsStringW path = CQvsStringW(key) + programUuid;
    if (!DeleteKeyTree(hal, root, path)) WriteInstallLogBanner(u"Failed deleting the setup component " + path);
  }
}

bool FinishPendingRegistrations(HalAccess& hal, InstalledLog& log) {
  while (log.GetPendingPathCount() > 0) {
    // The index stays 0 because removing a finished path brings the next one to the front. On
    // false the current path and those after it remain pending.
    const CQvsStringW path = log.GetPendingPath(0);
    if (hal.Exists(path + u".to_move", nullptr)) {
      WriteInstallLogLine(u"Waiting for the restart to move " + path);
      return false;
    }
    // A file that does not exist has nothing to register and is just dropped from the list.
    if (hal.Exists(path, nullptr) && !RegisterLibraryLogged(hal, path, true)) return false;
    log.RemovePendingPath(0);
  }
  return true;
}

bool ValidateRegistrations(InstallerController& controller) {
  RemoveActiveSetupComponents(*controller.GetHalIn(), controller.GetPackage().GetSettings().GetProgramUuid(), false);
  WriteInstallLogLine(u"The registrations were validated");
  return true;
}

bool FinalizeRegistrations(InstallerController& controller) {
  HalAccess& halIn = *controller.GetHalIn();
  const CQvsStringW uuid = controller.GetPackage().GetSettings().GetProgramUuid();
  RemoveActiveSetupComponents(halIn, uuid, false);
  if (!IsUserAdmin()) {
    // The machine's part needs an administrator: the kept installer does it elevated.
    const CQvsStringW setup = JoinPath(controller.GetTargetProductDataFolder(), kKeptInstallerName);
    // It is run as root by its path: nobody else may be able to put another file there.
    std::string refused;
    if (!CheckProgramToElevate(platform::paths::ToPosixPath(setup.View()), nullptr, &refused)) {
      const std::u16string line = u"The kept installer is not started elevated: " + platform::text::U16(refused);
      WriteInstallLogBanner(CQvsStringW(std::u16string_view(line)));
      return false;
    }
    platform::process::Process process;
    if (!ShellStart(u"runas", setup, u"finalize_registrations", &process)) {
      WriteInstallLogBanner(u"Failed starting the kept installer elevated: " + setup);
      return false;
    }
    WriteInstallLogLine(u"Started the kept installer elevated: " + setup);
    // This run succeeds only when the elevated one did its part (a refused elevation included).
    uint32_t code = 1;
    if (process.Wait(platform::process::kInfinite) != platform::process::WaitResult::kSignalled || !process.GetExitCode(&code)) code = 1;
    if (code == 0) return true;
    CQvsStringW line;
    line.Format(u"The elevated installer ended with the exit code %u", static_cast<unsigned>(code));
    WriteInstallLogBanner(line);
    return false;
  }
  InstalledLog& log = controller.GetInstalledLog();
  const bool finished = FinishPendingRegistrations(halIn, log);
  // While something is pending the machine's components stay, so that a later logon can start the
  // run again.
  if (finished) RemoveActiveSetupComponents(halIn, uuid, true);
  bool written = true;
  // Saved even when some paths are still pending, so that those already done are not registered
  // again.
  if (controller.HasInstalledLog()) written = WriteInstalledLogThrough(halIn, controller, log);
  if (!written) WriteInstallLogBanner(u"Failed writing the installed-product log after the registrations");
  WriteInstallLogLine(finished ? u"The pending registrations are finished" : u"Some registrations are still pending");
  return finished && written;
}

}  // namespace instlogic
