/*
 * Decides whether a package may go onto a system. LoadRequirements fills a map from the payload,
 * and the caller passes it to DetectTarget or IsLocalSystemValidTarget. DetectTarget goes from
 * device type to platform mask, minimum system version and requirement scripts, and stops at the
 * first failure with a code. IsLocalSystemValidTarget applies similar tests to the controller's
 * other HAL object and answers yes or no.
 */
#include "TargetChecks.h"

#include <cstdlib>

#include "InstallLogLines.h"
#include "InstallerScriptHost.h"
#include "OsVersionNames.h"
#include "PayloadFiles.h"
#include "Platforms.h"
#include "ScriptText.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr const char16_t* kRequirementsEntry = u"ExtraData/ReqInfo";

// The installer's platform mask; an installer without its information names every platform.
int InstallerMask(const InstallerController& controller) {
  const int mask = controller.GetConfiguration().targetPlatformMask;
  // -1 has all bits set.
  return mask == 0 ? -1 : mask;
}

// The package's configuration of the platform, null when it has none.
Ref<PlatformConfig> FindPlatformConfig(InstallerController& controller, int platform) {
  PackageDescription& package = controller.GetPackage();
  const int index = package.FindPlatformConfigIndex(platform);
  return index < 0 ? nullptr : package.GetPlatformConfig(index);
}

// The whole text must be one number equal to 1: "1" and "1e0" pass, while an empty text, "true"
// and "1x" do not.
bool IsNumberOne(const CQvsStringW& text) {
  const std::string bytes = platform::text::U8(text.View());
  char* end = nullptr;
  const double value = std::strtod(bytes.c_str(), &end);
  return !bytes.empty() && end && *end == '\0' && value == 1.0;
}

}  // namespace

bool LoadRequirements(InstallerController& controller, RequirementMap* requirements) {
  requirements->clear();
  PayloadFiles files;
  if (!ReadPayloadEntry(controller, kRequirementsEntry, &files)) return false;
  for (const auto& [path, bytes] : files.Files()) {
    CQvsStringW text{std::u16string_view(path)};
    text.Replace(u'\\', u'/');
    const int slash = text.ReverseFind(u'/');
    // A file without a folder belongs to no requirement and is skipped. The last slash splits the
    // path, so "A/B/Check.lua" belongs to "A/B".
    if (slash <= 0) continue;
    const CQvsStringW folder = text.Left(slash);
    const CQvsStringW file = text.Mid(slash + 1);
    // The files of one folder share one Requirement; whichever comes first creates it.
    Ref<Requirement>& item = (*requirements)[std::u16string(folder.View())];
    if (!item) {
      item = std::make_shared<Requirement>();
      item->SetName(folder);
    }
    if (file.CompareNoCase(u"Check.lua") == 0) {
      // The script decoder reads both UTF-16 with its mark and UTF-8.
      const std::optional<std::string> script = DecodeScriptBytes(bytes);
      if (script) item->SetScript(CQvsStringW(std::u16string_view(platform::text::U16(*script))));
    } else if (!item->LoadXml(std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
      // An unreadable description is logged and loading goes on; only a failed read of the payload
      // entry makes the result false.
      WriteInstallLogBanner(u"The requirement description cannot be read: " + text);
    }
  }
  return true;
}

bool CheckRequirements(InstallerController& controller, const RequirementMap& requirements, int platform,
                       CQvsStringW* message) {
  message->Empty();
  const Ref<PlatformConfig> config = FindPlatformConfig(controller, platform);
  // Requirements hang on the platform's configuration, so without one there is nothing to fail.
  if (!config) return true;
  CQvsStringArray names, params;
  config->GetRequirementNames(&names);
  config->GetRequirementParams(&params);
  for (size_t i = 0; i < names.size(); ++i) {
    // The match is exact, including case, against the folder names that LoadRequirements used as
    // keys.
    const auto found = requirements.find(std::u16string(names[i].View()));
    if (found == requirements.end()) {
      WriteInstallLogBanner(u"The package names an unknown requirement: " + names[i]);
      return false;
    }
    InstallerScriptHost host(controller);
    std::vector<CQvsStringW> results;
    // Names and parameters pair up by index, and a missing parameter is passed as empty text. The
    // script's "check" must return two results, the verdict and a message; fewer count as a failed
    // run, which leaves *message empty.
    if (!host.LoadScriptText(found->second->GetScript()) ||
        !CallScriptFunction(host, u"check", {i < params.size() ? params[i] : CQvsStringW()}, 2, &results) ||
        results.size() < 2) {
      WriteInstallLogBanner(u"The requirement check failed to run: " + names[i]);
      return false;
    }
    if (!IsNumberOne(results[0])) {
      *message = results[1];
      WriteInstallLogBanner(u"Requirement " + names[i] + u" not met: " + results[1]);
      return false;
    }
  }
  return true;
}

bool CheckMinimumOsVersion(InstallerController& controller, HalAccess& hal, CQvsStringW* message) {
  message->Empty();
  Ref<PlatformConfig> config = FindPlatformConfig(controller, hal.Is64bitOS() ? kPlatformWin64 : kPlatformWin32);
  // A 64-bit system without a configuration of its own is measured by the 32-bit one, provided the
  // package allows 32 bits there.
  if (!config && controller.GetPackage().GetSettings().Allows32bitsOn64Os())
    config = FindPlatformConfig(controller, kPlatformWin32);
  if (!config) return true;
  const int id = config->GetSettings().GetMinOSVersionId();
  if (id <= 0) return true;
  uint32_t major = 0, minor = 0, servicePack = 0;
  bool server = false;
  // A version that cannot be read does not block the installation, and neither does a missing
  // minimum above.
  if (!hal.GetOSVersion(&major, &minor, &servicePack, &server)) return true;
  // The service pack is the third part of the number: 6.1 with service pack 1 becomes 6.1.1.
  const VersionNumber have(static_cast<int>(major), static_cast<int>(minor), static_cast<int>(servicePack));
  if (have.Compare(OsVersionNumber(id)) >= 0) return true;
  *message = OsVersionName(id);
  WriteInstallLogBanner(u"The system is older than " + *message);
  return false;
}

// When nothing fits, the platform comes back unchanged, so the result alone does not prove a
// match. DetectTarget compares it with what it passed in, and IsLocalSystemValidTarget tests the
// mask again.
int AdjustPlatformForMask(InstallerController& controller, int platform) {
  const int mask = InstallerMask(controller);
  if (IsPlatformInMask(mask, platform)) return platform;
  if (platform == kPlatformWin64 && IsPlatformInMask(mask, kPlatformWin32) &&
      controller.GetPackage().GetSettings().Allows32bitsOn64Os()) {
    return kPlatformWin32;
  }
  return platform;
}

TargetCheck DetectTarget(InstallerController& controller, const RequirementMap& requirements) {
  TargetCheck result;
  HalAccess& hal = *controller.GetHalOut();
  if (!hal.Reconnect()) {
    result.code = controller.IsControllerInstaller() ? kTargetNoController : kTargetNoDevice;
    return result;
  }
  int32_t type = 0;
  if (hal.GetDeviceType(&type, true) == kDeviceAccessDenied) {
    result.code = kTargetAccessDenied;
    return result;
  }
  result.deviceType = type;
  // An emulated device is taken as it is.
  if (controller.GetOptions().useHalWin && type != 0) result.deviceType = type = 25;
  // Type 25 is accepted at once: the mask, version and requirement checks do not run, and
  // result.platform keeps its initial value.
  if (type == 25) {
    result.code = kTargetOk;
    return result;
  }
  const int mask = InstallerMask(controller);
  int platform = PlatformFromDeviceType(type);
  if (!IsPlatformInMask(mask, platform)) {
    const int adjusted = AdjustPlatformForMask(controller, platform);
    // The platform is already known to be outside the mask, so an unchanged value means no
    // substitute exists. The codes name what the installer offers: a 64-bit system facing a mask
    // with the 32-bit platform gives kTargetNeeds32Bit.
    if (adjusted == platform) {
      if (platform == kPlatformWin64 && IsPlatformInMask(mask, kPlatformWin32)) result.code = kTargetNeeds32Bit;
      else if (platform == kPlatformWin32 && IsPlatformInMask(mask, kPlatformWin64)) result.code = kTargetNeeds64Bit;
      else if (platform != kPlatformUnknown && !IsWindowsPlatform(platform)) result.code = kTargetDeviceRefused;
      else result.code = kTargetWrongPlatform;
      return result;
    }
    platform = adjusted;
  }
  // Set before the remaining checks, so a result that fails one of them still tells the platform.
  result.platform = platform;
  if (IsWindowsPlatform(platform) && !CheckMinimumOsVersion(controller, hal, &result.message)) {
    result.code = kTargetDeviceRefused;
    return result;
  }
  if (!CheckRequirements(controller, requirements, platform, &result.message)) {
    result.code = kTargetRequirementFailed;
    return result;
  }
  result.code = kTargetOk;
  return result;
}

bool IsLocalSystemValidTarget(InstallerController& controller, const RequirementMap& requirements, int* platform) {
  *platform = kPlatformUnknown;
  const int mask = InstallerMask(controller);
  // The installer must cover several platforms, at least one of them within 0x1CF; a mask of 0x30,
  // for example, shares no bit with it and is refused.
  if (!HasSeveralPlatforms(mask, false) || (mask & 0x1CF) == 0) return false;
  HalAccess& hal = *controller.GetHalIn();
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  const int local = AdjustPlatformForMask(controller, PlatformFromDeviceType(type));
  // Needed after the adjustment, which may hand back a platform outside the mask.
  if (local == kPlatformUnknown || !IsPlatformInMask(mask, local)) return false;
  CQvsStringW message;
  // The message is dropped here, so callers learn only that the system does not qualify; *platform
  // then stays kPlatformUnknown.
  if (!CheckRequirements(controller, requirements, local, &message) || !CheckMinimumOsVersion(controller, hal, &message))
    return false;
  *platform = local;
  return true;
}

}  // namespace instlogic
