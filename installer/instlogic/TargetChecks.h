// Whether the product can be installed on a system: the package's requirement scripts
// ("ExtraData/ReqInfo"), the minimum operating-system version, and the detection of the target
// behind a system-access object with its result code.
#pragma once

#include <map>
#include <string>

#include "InstallerController.h"

namespace instlogic {

// Result codes of DetectTarget.
enum TargetCode : int {
  kTargetOk = 1,
  kTargetRequirementFailed = 2,
  kTargetAccessDenied = 3,
  kTargetWrongPlatform = 4,
  kTargetNoDevice = 5,
  kTargetNoController = 6,
  kTargetNeeds32Bit = 7,
  kTargetNeeds64Bit = 8,
  kTargetDeviceRefused = 9,  // a device of another platform, or a too old system
};

struct TargetCheck {
  int code = 0;
  CQvsStringW message;
  int deviceType = 0;
  int platform = 1201;
};

using RequirementMap = std::map<std::u16string, Ref<Requirement>>;

// The requirements of "ExtraData/ReqInfo": one folder per requirement, its "Check.lua" the
// script and any other file its description. False when the entry exists but cannot be read.
bool LoadRequirements(InstallerController& controller, RequirementMap* requirements);

// The requirement checks of the package's configuration for `platform` (none configured
// passes): each requirement's "check" called with its parameter must answer 1; otherwise the
// check fails with the script's second result as `message` (empty when the script failed).
bool CheckRequirements(InstallerController& controller, const RequirementMap& requirements, int platform,
                       CQvsStringW* message);

// The minimum operating-system version of the package's Win64 (on a 64-bit system) or Win32
// configuration; fails with the required version's name as `message`.
bool CheckMinimumOsVersion(InstallerController& controller, HalAccess& hal, CQvsStringW* message);

// A platform outside the installer's mask, taken as Win32 when the mask has Win32, the project
// allows 32-bit programs on a 64-bit system and the platform is Win64; else unchanged.
int AdjustPlatformForMask(InstallerController& controller, int platform);

// Reconnects the target, reads its device type and checks platform, system version and
// requirements.
TargetCheck DetectTarget(InstallerController& controller, const RequirementMap& requirements);

// Whether the computer the installer runs on is itself a valid target when the installer names
// several platforms, device platforms among them; its platform in `platform`.
bool IsLocalSystemValidTarget(InstallerController& controller, const RequirementMap& requirements, int* platform);

}  // namespace instlogic
