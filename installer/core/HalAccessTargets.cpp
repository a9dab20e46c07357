/*
 * Redirects local system operations to an installation target by changing paths and registry keys,
 * and leaves other requests to HalAccessWin32. For the folder device, most folder answers are
 * built by DevicePath, and registry roots pass through MapRegistryRoot. Both need the device
 * folder, which is made on first use and cached, and the registry also needs a hive loaded from
 * it. One mutex guards the filling of both. The 64-bit target has no state of its own: it asks the
 * registry first, then the base class.
 */
#include "HalAccessTargets.h"

#include "DeviceCab.h"
#include "DeviceShortcut.h"
#include "HalFileHelpers.h"
#include "internal/HalLocal.h"
#include "qvs_fs_path.h"
#include "paths.h"
#include "registry.h"

// --- A folder standing in for a device ---

bool HalAccessWinForDevice::CreateShortcut(const ShortcutLink& shortcut, bool, const CQvsStringW& target) {
  return CreateDeviceShortcut(*this, shortcut, target);
}
bool HalAccessWinForDevice::DeleteShortcut(const ShortcutLink& shortcut, bool) { return DeleteDeviceShortcut(*this, shortcut); }

CQvsStringW HalAccessWinForDevice::GetDeviceFolder() {
  // std::mutex is not recursive, so MapRegistryRoot, which already holds the lock, calls
  // GetDeviceFolderLocked directly; going through this method would deadlock.
  std::lock_guard lock(m_mutex);
  return GetDeviceFolderLocked();
}

// The caller must hold m_mutex. A failure leaves m_deviceFolder empty, so the next call tries
// again; a success is kept for the life of the object.
CQvsStringW HalAccessWinForDevice::GetDeviceFolderLocked() {
  if (m_deviceFolder.empty()) {
    const platform::paths::FolderResult temp = platform::paths::TempFolder();
    if (!temp) {
      hal_local::SetLastError(temp.error);
      return CQvsStringW();
    }
    // One folder for every run of the user, so that a later run finds the earlier installation.
    // It is the user's own 0700 folder, never a link or someone else's folder planted there.
    const std::string folder = temp.path + "/device";
    const platform::WinError error = platform::paths::EnsurePrivateFolder(folder);
    if (error != platform::kErrorSuccess) {
      hal_local::SetLastError(error);
      return CQvsStringW();
    }
    m_deviceFolder = folder;
  }
  return hal_local::FromUtf8(m_deviceFolder);
}

CQvsStringW HalAccessWinForDevice::GetProgramPath(const CQvsStringW&) {
  const CQvsStringW folder = GetDeviceFolder();
  return folder.IsEmpty() ? folder : qvs_fs::JoinPath(folder, u"Program Files");
}

CQvsStringW HalAccessWinForDevice::GetInstallerPath() {
  int32_t type = 0;
  // If the call sets no type, the 0 stays and the Windows folder is chosen below.
  GetDeviceType(&type, false);
  const CQvsStringW base = type == 5 ? DevicePath(u"SystemCF/Installer") : type == 20 ? DevicePath(u"HardDisk/Installer") : DevicePath(u"Windows");
  return base.IsEmpty() ? base : qvs_fs::JoinPath(base, u"_QuorvaneSuperInstaller");
}

HalAccessWinForDevice::~HalAccessWinForDevice() {
  if (m_hive) platform::registry::RegCloseKey(platform::registry::HKEY{m_hive});
}

CQvsStringW HalAccessWinForDevice::DevicePath(const CQvsStringW& devicePath) {
  const CQvsStringW folder = GetDeviceFolder();
  if (folder.IsEmpty()) return folder;
  std::u16string text(devicePath.View());
  for (char16_t& c : text) {
    if (c == u'\\') c = u'/';
  }
  // A path already inside the device folder stands for itself.
  const std::u16string prefix = std::u16string(folder.View()) + u"/";
  // The slash ending the prefix keeps siblings out: with the folder /tmp/u/device,
  // "/tmp/u/device/Temp/a" shrinks to "Temp/a", but "/tmp/u/device2/a" does not match.
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  CQvsStringW path = folder;
  size_t start = 0;
  // "/Windows/a.txt" (14 characters) gives "", "Windows" and "a.txt"; start is then 15 and the
  // loop ends. Empty parts are skipped, so doubled slashes do no harm and an empty path yields the
  // device folder itself.
  while (start <= text.size()) {
    size_t end = text.find(u'/', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string part = text.substr(start, end - start);
    // The path is refused, not resolved. Only a whole part counts, so a name such as "..a" passes.
    if (part == u"." || part == u"..") return CQvsStringW();
    if (!part.empty()) path = qvs_fs::JoinPath(path, CQvsStringW(part.c_str(), static_cast<int>(part.size())));
    start = end + 1;
  }
  return path;
}

int32_t HalAccessWinForDevice::IdentifyDevice(int32_t* type) {
  if (m_deviceType == 0) return HalAccessWin32::IdentifyDevice(type);
  if (type) *type = m_deviceType;
  return 0;
}

bool HalAccessWinForDevice::GetSpecialFolderPath(int csidl, CQvsStringW* path) {
  const char16_t* sub = nullptr;
  // The low byte holds the folder number and higher bits are flags: 0x8026 becomes 0x26, which is
  // 38. The default branch hands on the number with its flags.
  switch (csidl & 0xFF) {
    case kCsidlWindows: sub = u"Windows"; break;
    case kCsidlPrograms:
    case 11: sub = u"Windows/Start Menu/Programs"; break;  // the start menu
    case kCsidlProgramFiles: sub = u"Program Files"; break;
    default: return HalAccessWin32::GetSpecialFolderPath(csidl, path);
  }
  // Only the path is worked out; the sub-folder is not created here, unlike in GetTempPath.
  const CQvsStringW folder = DevicePath(sub);
  if (folder.IsEmpty()) return false;
  if (path) *path = folder;
  return true;
}

bool HalAccessWinForDevice::GetTempPath(CQvsStringW* path) {
  const CQvsStringW folder = DevicePath(u"Temp");
  if (folder.IsEmpty() || !CreateDirectoryRecursive(*this, folder)) return false;
  if (path) *path = folder;
  return true;
}

// The root becomes the first part of the sub-path: kHalKeyLocalMachine with "Software/Demo" yields
// the hive handle and "HKEY_LOCAL_MACHINE\Software\Demo". An empty path yields the root name
// alone, with no trailing backslash.
bool HalAccessWinForDevice::MapRegistryRoot(HalKey root, const CQvsStringW& path, HalKey* base, std::u16string* subPath) {
  const char16_t* name = root == kHalKeyLocalMachine ? u"HKEY_LOCAL_MACHINE"
                         : root == kHalKeyCurrentUser ? u"HKEY_CURRENT_USER"
                         : root == kHalKeyClassesRoot ? u"HKEY_CLASSES_ROOT"
                         : root == kHalKeyUsers       ? u"HKEY_USERS"
                                                      : nullptr;
  std::u16string text(path.View());
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  if (!name) {  // a key of the device registry opened before
    *base = root;
    *subPath = text;
    return true;
  }
  {
    // Held over both the test and the load, so that two threads cannot each load the hive.
    std::lock_guard lock(m_mutex);
    if (!m_hive) {
      const CQvsStringW folder = GetDeviceFolderLocked();
      platform::registry::HKEY hive{};
      // An empty folder means GetDeviceFolderLocked has just stored its error, which is picked up
      // here instead of trying to load a hive.
      const platform::WinError error =
          folder.IsEmpty() ? hal_local::LastError()
                           : platform::registry::RegLoadAppKey(hal_local::PosixPath(folder) + "/registry.db",
                                                               platform::registry::KEY_ALL_ACCESS, &hive);
      if (error != platform::kErrorSuccess) {
        hal_local::SetLastError(error);
        return false;
      }
      // Stored only after a successful load, so 0 keeps meaning "not open" and a failed load is
      // tried again.
      m_hive = hive.value;
    }
  }
  *base = m_hive;
  *subPath = std::u16string(name) + (text.empty() || text[0] == u'\\' ? u"" : u"\\") + text;
  return true;
}

bool HalAccessWinForDevice::RegCreateKey(HalKey root, const CQvsStringW& path, int, HalKey* key) {
  HalKey base = 0;
  std::u16string sub;
  // When the mapping fails the base class is not called, so the error stored there is still the
  // last one.
  return MapRegistryRoot(root, path, &base, &sub) &&
         HalAccessWin32::RegCreateKey(base, CQvsStringW(sub.c_str(), static_cast<int>(sub.size())), kRegViewDefault, key);
}

bool HalAccessWinForDevice::RegOpenKey(HalKey root, const CQvsStringW& path, int, int mode, HalKey* key) {
  HalKey base = 0;
  std::u16string sub;
  return MapRegistryRoot(root, path, &base, &sub) &&
         HalAccessWin32::RegOpenKey(base, CQvsStringW(sub.c_str(), static_cast<int>(sub.size())), kRegViewDefault, mode, key);
}

bool HalAccessWinForDevice::RegDeleteKey(HalKey root, const CQvsStringW& path, int) {
  HalKey base = 0;
  std::u16string sub;
  return MapRegistryRoot(root, path, &base, &sub) &&
         HalAccessWin32::RegDeleteKey(base, CQvsStringW(sub.c_str(), static_cast<int>(sub.size())), kRegViewDefault);
}

bool HalAccessWinForDevice::StartProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t creationFlags,
                                         HalProcessInformation* info) {
  std::u16string name(program.View());
  // Only the file name decides, in any ASCII case: "\Windows\WCELOAD.EXE" is compared as
  // "wceload.exe".
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  for (char16_t& c : name) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  if (name != u"wceload.exe" && name != u"unload.exe")
    return HalAccessWin32::StartProcess(program, arguments, creationFlags, info);
  if (info) info->Close();
  const bool ok = name == u"wceload.exe" ? RunDeviceCabInstaller(*this, arguments) : RunDeviceUnload(*this, arguments);
  // Set on success too, so that an error left by an earlier step is not taken for this call's
  // result.
  hal_local::SetLastError(ok ? platform::kErrorSuccess : platform::kErrorInvalidParameter);
  return ok;
}

// --- The 64-bit Windows target ---

namespace {
const char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}

bool HalAccessWin64Target::Is64bitOS() { return true; }

bool HalAccessWin64Target::GetSpecialFolderPath(int csidl, CQvsStringW* path) {
  const int folder = csidl & 0xFF;
  const char16_t* value = folder == kCsidlProgramFiles ? u"ProgramFilesDir"
                          : folder == kCsidlProgramFilesCommon ? u"CommonFilesDir"
                                                                : nullptr;
  if (value) {
    CQvsStringW text;
    // The view is forced because a 32-bit process would otherwise be redirected to the 32-bit keys
    // and get the x86 program folder.
    if (ReadRegistryStringValue(kHalKeyLocalMachine, kCurrentVersionKey, kRegViewForce64, value, &text)) {
      if (path) *path = text;
      return true;
    }
  }
  // Reached for other folders and also when the registry value could not be read.
  return HalAccessWin32::GetSpecialFolderPath(csidl, path);
}

CQvsStringW HalAccessWin64Target::GetPredefinedInstallPath(bool forAllUsers) {
  // A per-user installation does not consult the registry here; the base class answers it.
  if (forAllUsers) {
    CQvsStringW text;
    if (ReadRegistryStringValue(kHalKeyLocalMachine, kCurrentVersionKey, kRegViewForce64, u"ProgramFilesDir", &text)) {
      return text;
    }
  }
  return HalAccessWin32::GetPredefinedInstallPath(forAllUsers);
}
