/*
 * Expands installer variables in a text for one installation target and answers a system policy
 * question. The two expansion functions share one path: TargetScope gathers the package's
 * settings, its definitions, a platform and a folder resolver, and ExpandVariablesInScope does the
 * work. They differ in where the platform comes from, the device or the caller, and in what is
 * kept, the text or only the names.
 */
#include "TargetVariables.h"

#include "InstallerVariables.h"
#include "PackageDescription.h"
#include "PathHelpers.h"
#include "Platforms.h"

namespace {

// The scope points at the package's settings and definitions, and its folder callback holds `hal`
// by reference, so the scope must not outlive either of them. Both callers keep it as a local.
VariableScope TargetScope(const PackageDescription& package, bool allUsers, HalAccess& hal,
                          const CQvsStringW& installFolder, int platform) {
  VariableScope scope;
  scope.settings = &package.GetSettings();
  scope.definitions = &package.GetDefinitions();
  scope.platform = platform;
  scope.resolveFolder = MakeFolderResolver(allUsers, installFolder, [&hal](int csidl, CQvsStringW* path) {
    return hal.GetSpecialFolderPath(csidl, path);
  });
  return scope;
}

}  // namespace

bool ExpandVariablesForTarget(const CQvsStringW& text, const PackageDescription& package, bool allUsers, HalAccess& hal,
                              const CQvsStringW& installFolder, CQvsStringW* result) {
  // Type starts at 0 and the call's result is not examined, so the platform is that of device type
  // 0 unless the call stores another.
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  const VariableScope scope = TargetScope(package, allUsers, hal, installFolder, PlatformFromDeviceType(type));
  std::set<std::u16string> names;
  CQvsStringW expanded;
  // Expansion goes into a local, so a failure leaves `result` empty and not half expanded.
  if (!ExpandVariablesInScope(text, scope, &names, true, &expanded)) {
    result->Empty();
    return false;
  }
  // Only expansion here: whether a path stays below its root is checked where it is placed.
  *result = NormalizeSeparators(expanded);
  return true;
}

bool ExpandVariablesForPlatform(const CQvsStringW& text, const PackageDescription& package, HalAccess& hal, int platform,
                                std::set<std::u16string>* names) {
  const VariableScope scope = TargetScope(package, true, hal, CQvsStringW(), platform);
  CQvsStringW discarded;
  // The caller's set is passed straight through and not cleared here, which lets names add up over
  // several platforms.
  return ExpandVariablesInScope(text, scope, names, true, &discarded);
}

bool IsEnableLuaSet(HalAccess& hal) {
  uint32_t major = 0, minor = 0, servicePack = 0;
  bool server = false;
  // A version such as 5.1 answers true without a registry read. When the version cannot be read,
  // the policy value decides, and a value that cannot be read counts as false.
  if (hal.GetOSVersion(&major, &minor, &servicePack, &server) && major < 6) return true;
  uint32_t value = 0;
  return hal.ReadRegistryDwordValue(kHalKeyLocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                    kRegViewDefault, u"EnableLUA", &value) &&
         value != 0;
}
