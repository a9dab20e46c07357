#include "HalAccessTargets.h"

#include <cerrno>
#include <cstdlib>

#include "internal/HalLocal.h"
#include "qvs_fs_path.h"
#include "paths.h"

// --- A folder standing in for a device ---

bool HalAccessWinForDevice::CreateShortcut(const ShortcutLink&, bool, const CQvsStringW&) { return true; }
bool HalAccessWinForDevice::DeleteShortcut(const ShortcutLink&, bool) { return true; }

CQvsStringW HalAccessWinForDevice::GetDeviceFolder() {
  std::lock_guard lock(m_mutex);
  if (m_deviceFolder.empty()) {
    const platform::paths::FolderResult temp = platform::paths::TempFolder();
    if (!temp) {
      hal_local::SetLastError(temp.error);
      return CQvsStringW();
    }
    std::string pattern = temp.path + "/device-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      hal_local::SetLastErrorFromErrno(errno);
      return CQvsStringW();
    }
    m_deviceFolder = pattern;
  }
  return hal_local::FromUtf8(m_deviceFolder);
}

CQvsStringW HalAccessWinForDevice::GetProgramPath(const CQvsStringW&) {
  const CQvsStringW folder = GetDeviceFolder();
  return folder.IsEmpty() ? folder : qvs_fs::JoinPath(folder, u"Program Files");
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
    if (ReadRegistryStringValue(kHalKeyLocalMachine, kCurrentVersionKey, kRegViewForce64, value, &text)) {
      if (path) *path = text;
      return true;
    }
  }
  return HalAccessWin32::GetSpecialFolderPath(csidl, path);
}

CQvsStringW HalAccessWin64Target::GetPredefinedInstallPath(bool forAllUsers) {
  if (forAllUsers) {
    CQvsStringW text;
    if (ReadRegistryStringValue(kHalKeyLocalMachine, kCurrentVersionKey, kRegViewForce64, u"ProgramFilesDir", &text)) {
      return text;
    }
  }
  return HalAccessWin32::GetPredefinedInstallPath(forAllUsers);
}
