// What the installer does on a connected controller besides placing files: removing an earlier
// installation through its ".unload" record, installing the device package (CAB) at the end of
// the run, and the controller's display settings.
#pragma once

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

// An earlier installation on the controller, removed by the controller's "unload.exe". The removal
// is complete when the ".unload" record has gone.
class DeviceUnloadUninstallOperation : public PreviousInstallation {
 public:
  DeviceUnloadUninstallOperation(Ref<HalAccess> hal, CQvsStringW provider, CQvsStringW program, CQvsStringW marker,
                                 std::vector<CQvsStringW> files);

  // kRemoved, kRemovalFailed (not started, or no progress for six minutes), kRemovalCancelled.
  int Remove(const std::function<bool()>& cancelRequested) override;
  // Deletes the listed files, the ".unload" record and the application's key; results ignored.
  int Cleanup() override;

  const std::vector<CQvsStringW>& GetFiles() const { return m_files; }
  const CQvsStringW& GetMarker() const { return m_marker; }

 private:
  int WaitForCompletion(const std::function<bool()>& cancelRequested);

  Ref<HalAccess> m_hal;
  CQvsStringW m_provider, m_program, m_marker;
  std::vector<CQvsStringW> m_files;
  std::vector<CQvsStringW> m_sample;  // at most about 20 of the files, for progress
  size_t m_progress = 0;
};

// The earlier installation named by the settings' old device package names, when its ".unload"
// record exists on the controller. With `skipIfCurrent`, names equal to the current package's
// device package names give none (that installation is updated in place).
bool CreateDeviceUnloadUninstallOperation(const Ref<HalAccess>& hal, const ProjectSettings& settings, bool skipIfCurrent,
                                          std::unique_ptr<PreviousInstallation>* operation);

// The earlier installation on a controller of platform `platform` (0: the ".unload" removal).
// False for the other platforms: those controllers' application-manager removal is not built.
bool CreateDevicePreviousInstallation(int platform, const Ref<HalAccess>& hal, const ProjectSettings& settings,
                                      std::unique_ptr<PreviousInstallation>* operation);

// Closing step on a controller: writes the archive's device package ("SignedCabInstallationFile"
// for platform 0, else "CabInstallationFile") as "HalcyraInstaller.cab" into the product data
// folder and starts "wceload.exe /noui <path>" without waiting. False when there is no such entry
// or a step failed.
bool InstallDeviceCab(InstallerController& controller, HalAccess& hal, const CQvsStringW& productDataFolder);

// Closing step on every target: the controller's display settings under HKEY_LOCAL_MACHINE
// "System\GWE" (nothing happens where the key is missing or empty).
void ApplyControllerSettings(HalAccess& hal);

}  // namespace instlogic
