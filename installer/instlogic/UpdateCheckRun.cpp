// The check_for_updates run: the start checks without a window, then the result file. It sits
// with the start checks, above the rest of the update runs.
#include <ctime>

#include "HalFileHelpers.h"
#include "HttpDownloader.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "PrerequisitesLogic.h"
#include "UpdateRuns.h"

namespace instlogic {

uint32_t RunUpdateCheck(InstallerController& controller, const CQvsStringW& folder) {
  bool isFolder = false;
  if (folder.IsEmpty() || !controller.GetHalOut()->Exists(folder, &isFolder) || !isFolder) return kUpdateBadFolder;
  const CQvsStringW address = GetBulletinAddress(controller);
  if (address.IsEmpty()) {
    WriteInstallLogBanner(u"The package names no usable update address");
    return kUpdateSearchFailed | kDownloadCannotOpen;
  }
  // The start page's checks without a window: the connection, then the bulletin, which the
  // checks keep in the controller.
  {
    HttpDownloader downloader;
    PagePrerequisitesLogic checks(controller, downloader);
    PrerequisitesWaiter waiter(checks);
    if (!checks.CheckInternetConnection()) return kUpdateNoConnection;
    // A failed search is an error for the caller, never a set of found flags.
    if (!waiter.Wait()) return kUpdateSearchFailed | static_cast<uint32_t>(waiter.GetFinishCode());
  }
  const std::shared_ptr<UpdatePatcher> patcher = controller.GetBulletin();
  if (!patcher || !patcher->GetBulletin()) return kUpdateSearchFailed | kDownloadBadBody;
  controller.SetUpdateSearchDone(false);

  uint32_t exitCode = 0;
  PackageDescription& package = controller.GetPackage();
  const InstalledLog& installed = controller.GetInstalledLog();
  AvailableUpdate update;
  bool newer = false;
  // A bulletin that limits or rejects its items offers nothing; the result file still says so.
  if (patcher->GetBulletin()->platformFilterMode == 0) {
    patcher->ApplyBulletin(true);
    const InstallerConfiguration& info = controller.GetConfiguration();
    newer = FindAvailableUpdate(*patcher->GetBulletin(), info.installerPlatform, info.installerType,
                                GetHostTargetPlatform(controller), &update) &&
            IsNewerProgramVersion(update, package, installed.GetLanguageId());
    if (newer) exitCode |= kUpdateFoundNewVersion;
    if (HasFeatureUpdates(package, installed)) exitCode |= kUpdateFoundFeatures;
  }
  const std::vector<uint8_t> bytes = BuildUpdateInfo(package, installed, newer ? &update : nullptr, false,
                                                     static_cast<int64_t>(std::time(nullptr)));
  if (bytes.empty() || !WriteBytesToFile(*controller.GetHalOut(), bytes, JoinPath(folder, u"update_info.xml"))) {
    exitCode |= kUpdateInfoNotWritten;
  }
  return exitCode;
}

}  // namespace instlogic
