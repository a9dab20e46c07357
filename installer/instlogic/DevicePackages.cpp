#include "DevicePackages.h"

#include <chrono>
#include <thread>

#include "DeviceCab.h"
#include "HalAccess.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "PathHelpers.h"
#include "Platforms.h"

namespace instlogic {

namespace {

constexpr auto kPassMs = std::chrono::milliseconds(100);
constexpr int kPassesPerCheck = 30;                     // the marker is looked at every 3 s
constexpr auto kNoProgressLimit = std::chrono::minutes(6);
constexpr size_t kSampleSize = 20;

// Every file when there are at most 20, else every k-th with k = count / 20.
std::vector<CQvsStringW> Sample(const std::vector<CQvsStringW>& files) {
  if (files.size() <= kSampleSize) return files;
  std::vector<CQvsStringW> sample;
  const size_t step = files.size() / kSampleSize;
  for (size_t i = 0; i < files.size(); i += step) sample.push_back(files[i]);
  return sample;
}

bool SameAsCurrent(const ProjectSettings& settings, const CQvsStringW& provider, const CQvsStringW& program) {
  return provider == settings.GetCabProvider() && program == settings.GetCabProgramName();
}

}  // namespace

bool IsControllerPlatform(int platform) { return (platform >= 0 && platform <= 3) || (platform >= 6 && platform <= 8); }

DeviceUnloadUninstallOperation::DeviceUnloadUninstallOperation(Ref<HalAccess> hal, CQvsStringW provider,
                                                               CQvsStringW program, CQvsStringW marker,
                                                               std::vector<CQvsStringW> files)
    : PreviousInstallation(provider + u" " + program),
      m_hal(std::move(hal)),
      m_provider(std::move(provider)),
      m_program(std::move(program)),
      m_marker(std::move(marker)),
      m_files(std::move(files)),
      m_sample(Sample(m_files)) {}

int DeviceUnloadUninstallOperation::Remove(const std::function<bool()>& cancelRequested) {
  m_progress = 0;
  WriteInstallLogLine(u"Removing " + GetName() + u" from the device");
  HalProcessInformation info;
  if (!m_hal->StartProcess(u"unload.exe", m_provider + u" " + m_program, 0x20000, &info)) {
    WriteInstallLogBanner(u"The uninstaller of " + GetName() + u" could not be started");
    return kRemovalFailed;
  }
  info.Close();
  return WaitForCompletion(cancelRequested);
}

int DeviceUnloadUninstallOperation::WaitForCompletion(const std::function<bool()>& cancelRequested) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point lastProgress = Clock::now();
  for (int pass = 1;; ++pass) {
    if (cancelRequested && cancelRequested()) return kRemovalCancelled;
    if (pass % kPassesPerCheck == 0) {
      if (!m_hal->Exists(m_marker)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the tool may still be finishing
        return kRemoved;
      }
      const size_t before = m_progress;
      while (m_progress < m_sample.size() && !m_hal->Exists(m_sample[m_progress])) ++m_progress;
      if (m_progress != before) lastProgress = Clock::now();
    }
    if (Clock::now() - lastProgress >= kNoProgressLimit) return kRemovalFailed;
    std::this_thread::sleep_for(kPassMs);
  }
}

int DeviceUnloadUninstallOperation::Cleanup() {
  for (const CQvsStringW& file : m_files) m_hal->DeleteFile(file);
  m_hal->DeleteFile(m_marker);
  m_hal->RegDeleteKey(kHalKeyLocalMachine, u"SOFTWARE\\Apps\\" + m_provider + u" " + m_program, kRegViewDefault);
  return 0;
}

bool CreateDeviceUnloadUninstallOperation(const Ref<HalAccess>& hal, const ProjectSettings& settings, bool skipIfCurrent,
                                          std::unique_ptr<PreviousInstallation>* operation) {
  const CQvsStringW provider = settings.GetOldMobileCabProvider();
  const CQvsStringW program = settings.GetOldMobileCabProgramName();
  if (provider.IsEmpty() || program.IsEmpty()) return false;
  if (skipIfCurrent && SameAsCurrent(settings, provider, program)) return false;
  const CQvsStringW unload = GetDeviceUnloadFilePath(*hal, provider, program);
  bool isFolder = false;
  if (!hal->Exists(unload, &isFolder) || isFolder) return false;
  std::vector<uint8_t> record;
  ReadFileToBytes(*hal, &record, unload);  // an empty record lists no files
  *operation = std::make_unique<DeviceUnloadUninstallOperation>(hal, provider, program, unload, ParseUnloadRecord(record));
  return true;
}

bool CreateDevicePreviousInstallation(int platform, const Ref<HalAccess>& hal, const ProjectSettings& settings,
                                      std::unique_ptr<PreviousInstallation>* operation) {
  if (platform == 0) return CreateDeviceUnloadUninstallOperation(hal, settings, false, operation);
  return false;
}

bool InstallDeviceCab(InstallerController& controller, HalAccess& hal, const CQvsStringW& productDataFolder) {
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  const bool signedCab = PlatformFromDeviceType(type) == 0;
  std::vector<uint8_t> bytes;
  if (!controller.GetArchive().ReadEntryToBuffer(signedCab ? u"SignedCabInstallationFile" : u"CabInstallationFile", &bytes))
    return false;
  const CQvsStringW path = JoinPath(productDataFolder, u"HalcyraInstaller.cab");
  if (!CreateDirectoryRecursive(hal, productDataFolder) || !WriteBytesToFile(hal, bytes, path)) {
    WriteInstallLogBanner(u"Cannot write the device package " + path);
    return false;
  }
  CQvsStringW devicePath = path;
  devicePath.Replace(u'/', u'\\');
  HalProcessInformation info;
  if (!hal.StartProcess(u"wceload.exe", u"/noui \"" + devicePath + u"\"", 0x20000, &info)) {
    LogInvokeError(u"wceload.exe", hal.GetLastError());
    return false;
  }
  info.Close();
  return true;
}

void ApplyControllerSettings(HalAccess& hal) {
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  if (type == 15 || type == 16 || type == 17) return;
  const CQvsStringW gwe = u"System\\GWE";
  bool empty = true;
  if (!hal.RegKeyIsEmpty(kHalKeyLocalMachine, gwe, kRegViewDefault, &empty) || empty) return;
  if (type == 5) {
    uint32_t animate = 0;
    if (hal.ReadRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, u"Animate", &animate) && animate != 0)
      hal.WriteRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, u"Animate", 0);
  } else {
    int kit = 0;
    uint32_t major = 0, minor = 0, servicePack = 0;
    bool server = false;
    CQvsStringW aku;
    if (hal.GetOSVersion(&major, &minor, &servicePack, &server) && major == 5 && minor == 2 &&
        hal.ReadRegistryStringValue(kHalKeyLocalMachine, u"System\\Versions", kRegViewDefault, u"Aku", &aku) &&
        aku.GetLength() >= 2) {
      kit = aku[1] == u'1' ? 61 : aku[1] == u'5' ? 65 : 0;
    }
    if (kit == 61 || kit == 65) {
      for (const char16_t* name : {u"cxVScr", u"cyHScr"}) {
        uint32_t value = 0;
        if (hal.ReadRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, name, &value) && value < 20)
          hal.WriteRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, name, 20);
      }
    }
  }
  HalKey key = 0;
  if (!hal.RegOpenKey(kHalKeyLocalMachine, gwe, kRegViewDefault, kRegModeWrite, &key)) return;
  uint8_t colours[256] = {};
  uint32_t valueType = 0, size = sizeof colours;
  if (hal.RegQueryValue(key, u"SysColor", &valueType, colours, &size) && size > 115) {
    const struct {
      int index;
      uint32_t colour;
    } table[] = {{0, 0x808080}, {15, 0x808080}, {13, 0x0A92DF}, {14, 0xFFFFFF}, {17, type == 5 ? 0x808080u : 0xC0C0C0u},
                 {8, 0x515151}};
    bool changed = false;
    for (const auto& entry : table) {
      uint8_t* at = colours + entry.index * 4;
      const uint32_t current = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
      if (current == entry.colour) continue;
      for (int b = 0; b < 4; ++b) at[b] = static_cast<uint8_t>(entry.colour >> (8 * b));
      changed = true;
    }
    if (changed) hal.RegSetValue(key, u"SysColor", valueType, colours, size);
  }
  hal.RegCloseKey(key);
}

}  // namespace instlogic
