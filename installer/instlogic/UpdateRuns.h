// The runs that talk to the update server: the office program's background update check
// ("check_for_updates": the result file "update_info.xml" and the exit-code flags), the feature
// update ("update_mode features": changed features installed from their downloads) and the new
// version ("update_mode newversion": the full installer downloaded, checked and started).
#pragma once

#include <cstdint>
#include <vector>

#include "InstallerController.h"
#include "UpdatePatcher.h"

namespace instlogic {

// Exit code of the update check: flags of what was found, or one failure.
inline constexpr uint32_t kUpdateFoundNewVersion = 0x1;
inline constexpr uint32_t kUpdateFoundFeatures = 0x2;
inline constexpr uint32_t kUpdateInfoNotWritten = 0x08000000;
inline constexpr uint32_t kUpdateBadFolder = 0x10000000;
// The bulletin could not be fetched or read; the low bits hold the download result
// (DownloadResult) or 3 for a bulletin that was refused.
inline constexpr uint32_t kUpdateSearchFailed = 0x40000000;
inline constexpr uint32_t kUpdateNoConnection = 0x80000000;

// How long a connection and each silent stretch of a bulletin transfer may take.
inline constexpr uint32_t kBulletinTimeoutMs = 8000;

// The bulletin's address: the command line's override when it is an absolute http(s) address
// without blanks or quotes, else the package's LiveUpdateUrl. Empty when neither is usable.
CQvsStringW GetBulletinAddress(InstallerController& controller);

// Whether a connection to the address's host and port opens within `timeoutMs`: the server the
// run needs is reachable (the update server stands in for a fixed public address).
bool CanReachServer(const CQvsStringW& address, uint32_t timeoutMs);

// Fetches the bulletin, checks and unpacks it and parses it into `patcher`. 0 on success, else
// the download result, or 3 for a bulletin that is refused (digest, packing or content).
int FetchBulletin(const CQvsStringW& address, UpdatePatcher& patcher);

// The platform of the computer the installer runs on (Win32 or Win64).
int GetHostTargetPlatform(InstallerController& controller);

// "check_for_updates <folder>": looks for updates and writes "update_info.xml" into the folder.
uint32_t RunUpdateCheck(InstallerController& controller, const CQvsStringW& folder);

// "update_mode features" without a wizard: applies the bulletin, downloads every changed
// installed feature into `workingFolder` and installs it from there. True on success, also when
// nothing needed an update.
bool RunFeatureUpdate(InstallerController& controller, const CQvsStringW& workingFolder);

// "update_mode newversion": prepares the newer full installer's download into the product data
// folder (wizard mode 8) and walks the progress and finish pages: the engine downloads it, and
// the finish checks its digest right before the start and starts it with
// "dont_check_unique_instance" (and "silent_mode" for a silent run). 0 once it started; 1 when
// there is no update, its record has no digest, or the download, the check or the start failed.
uint32_t RunNewVersionUpdate(InstallerController& controller);

}  // namespace instlogic
