/*
 * Checks a list of processes, registers them in one call with the restart session and asks it to
 * shut them down. The list is judged completely before anything is registered, so one unsuitable
 * process leaves all of them running.
 */
#include "LockingApplications.h"

#include "InstallLogLines.h"
#include "PathHelpers.h"

namespace instlogic {

namespace {

// The file name without folder and extension.
CQvsStringW FileTitle(const CQvsStringW& path) {
  CQvsStringW name = instpath::GetFileName(path);
  const int dot = name.ReverseFind(u'.');
  // A leading dot is kept: "explorer.exe" gives "explorer", while ".exe" stays ".exe".
  return dot > 0 ? name.Left(dot) : name;
}

bool IsProgramImage(const CQvsStringW& path) { return path.GetLength() > 4 && path.Right(4).CompareNoCase(u".exe") == 0; }

}  // namespace

bool CloseLockingApplications(HalAccess& hal, RestartSession& session, const std::vector<LockingProcessInfo>& processes) {
  if (!session.Start()) return false;
  std::vector<RmProcessId> registered;
  for (const LockingProcessInfo& process : processes) {
    if (!IsProgramImage(process.imagePath)) {
      WriteInstallLogLine(u"Not closed (no program): " + process.imagePath);
      return false;
    }
    // The start time tells this process from a later one that gets the same id.
    const RmProcessId id{process.processId, process.startTime};
    // The shell is inspected while it still runs, and just until its owner is known.
    if (FileTitle(process.imagePath).CompareNoCase(u"explorer") == 0 && session.GetShellOwner() == kShellOwnerUnknown) {
      session.InspectShell(id);
    }
    registered.push_back(id);
  }
  if (registered.empty()) return true;
  if (!hal.RmRegisterResources(session.GetHandle(), static_cast<uint32_t>(registered.size()), registered.data()) ||
      !hal.RmShutdownApps(session.GetHandle())) {
    WriteInstallLogBanner(u"The programs that use the installation could not be closed");
    return false;
  }
  for (const LockingProcessInfo& process : processes) WriteInstallLogLine(u"Closed for the installation: " + process.imagePath);
  return true;
}

}  // namespace instlogic
