// What the installer does on a connected controller besides placing files: removing an earlier
// installation through its ".unload" record, installing the device package (CAB) at the end of
// the run, and the controller's display settings.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "InstTypes.h"
#include "PreviousInstallation.h"
#include "ProjectSettings.h"

class HalAccess;

namespace instlogic {

class InstallerController;

// Platforms 0-3 and 6-8: the controllers.
bool IsControllerPlatform(int platform);

// An earlier installation on the controller, removed by one of the controller's tools. The removal
// is complete when its marker file has gone.
class DeviceUninstallOperation : public PreviousInstallation {
 public:
  DeviceUninstallOperation(Ref<HalAccess> hal, CQvsStringW provider, CQvsStringW program, CQvsStringW marker,
                           std::vector<CQvsStringW> files);

  const std::vector<CQvsStringW>& GetFiles() const { return m_files; }
  const CQvsStringW& GetMarker() const { return m_marker; }

 protected:
  // kRemoved once the marker has gone, kRemovalCancelled on a cancel (asked every 100 ms),
  // kRemovalFailed after six minutes in which no listed file went.
  int WaitForCompletion(const std::function<bool()>& cancelRequested);

  Ref<HalAccess> m_hal;
  CQvsStringW m_provider, m_program, m_marker;
  std::vector<CQvsStringW> m_files;

 private:
  std::vector<CQvsStringW> m_sample;  // at most about 20 of the files, for progress
  size_t m_progress = 0;
};

// Through the ".unload" record and "unload.exe"; the record is the marker.
class DeviceUnloadUninstallOperation : public DeviceUninstallOperation {
 public:
  using DeviceUninstallOperation::DeviceUninstallOperation;
  // kRemoved, kRemovalFailed (not started, or no progress for six minutes), kRemovalCancelled.
  int Remove(const std::function<bool()>& cancelRequested) override;
  // Deletes the listed files, the ".unload" record and the application's key; results ignored.
  int Cleanup() override;
};

// Reads an entry of the installer archive; false when it is missing.
using ArchiveEntryReader = std::function<bool(const CQvsStringW& entry, std::vector<uint8_t>* bytes)>;

// Through the application manager's records and an uninstaller package from the installer archive,
// run by "wceload.exe"; the uninstaller deletes the marker "hji_uninst_done.txt" in the
// controller's temporary folder when it has finished.
class DeviceAppMgrUninstallOperation : public DeviceUninstallOperation {
 public:
  DeviceAppMgrUninstallOperation(Ref<HalAccess> hal, CQvsStringW provider, CQvsStringW program,
                                 std::vector<CQvsStringW> files, bool currentNames, bool signedPackage,
                                 ArchiveEntryReader readEntry);
  int Remove(const std::function<bool()>& cancelRequested) override;
  // Deletes the listed files; results ignored.
  int Cleanup() override;

  // "CabUninstallerNew" when the names are the current package's, else "CabUninstallerLegacy";
  // with "Signed" before them for platform 0.
  CQvsStringW UninstallerEntry() const;

 private:
  bool m_currentNames;
  bool m_signed;
  ArchiveEntryReader m_readEntry;
};

// The files a setup document of the application manager lists (UTF-16LE or UTF-8 XML): inside a
// characteristic of type "FileOperation", every nested characteristic with a "translation"
// attribute whose type is not "Delete" names one.
std::vector<CQvsStringW> ParseSetupDocument(const std::vector<uint8_t>& bytes);

// The earlier installation named by the settings' old device package names, when its ".unload"
// record exists on the controller. With `skipIfCurrent`, names equal to the current package's
// device package names give none (that installation is updated in place).
bool CreateDeviceUnloadUninstallOperation(const Ref<HalAccess>& hal, const ProjectSettings& settings, bool skipIfCurrent,
                                          std::unique_ptr<PreviousInstallation>* operation);

// The earlier installation named by the settings' old device package names, when the
// application manager keeps its folder ("<Windows>/AppMgr/<provider> <program>") on the controller.
bool CreateDeviceAppMgrUninstallOperation(const Ref<HalAccess>& hal, const ProjectSettings& settings, bool skipIfCurrent,
                                          int platform, ArchiveEntryReader readEntry,
                                          std::unique_ptr<PreviousInstallation>* operation);

// The earlier installation on a controller of platform `platform`: 0 through ".unload", 1-3 and
// 6-8 through the application manager; false for any other platform.
bool CreateDevicePreviousInstallation(int platform, const Ref<HalAccess>& hal, const ProjectSettings& settings,
                                      ArchiveEntryReader readEntry, std::unique_ptr<PreviousInstallation>* operation);

// Closing step on a controller: writes the archive's device package ("SignedCabInstallationFile"
// for platform 0, else "CabInstallationFile") as "HalcyraInstaller.cab" into the product data
// folder and starts "wceload.exe /noui <path>" without waiting. False when there is no such entry
// or a step failed.
bool InstallDeviceCab(InstallerController& controller, HalAccess& hal, const CQvsStringW& productDataFolder);

// Closing step on every target: the controller's display settings under HKEY_LOCAL_MACHINE
// "System\GWE" (nothing happens where the key is missing or empty).
void ApplyControllerSettings(HalAccess& hal);

// Lets a controller accept the installation while it runs: a security policy "0000101A" of 0
// is set to 1 and back to 0 when the scope ends; any other value, or none, is left alone.
class DeviceSecurityPolicyScope {
 public:
  DeviceSecurityPolicyScope(HalAccess& hal, int targetPlatform);
  ~DeviceSecurityPolicyScope();
  DeviceSecurityPolicyScope(const DeviceSecurityPolicyScope&) = delete;
  DeviceSecurityPolicyScope& operator=(const DeviceSecurityPolicyScope&) = delete;

 private:
  HalAccess& m_hal;
  bool m_changed = false;
};

}  // namespace instlogic
