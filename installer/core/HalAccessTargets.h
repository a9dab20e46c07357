// Two variants of the local system-operations implementation that serve as the installation
// target when it is not simply this computer.
#pragma once

#include <mutex>
#include <string>

#include "HalAccessLocal.h"

// A folder on this computer stands in for a controller, so that a controller installation can be
// run and inspected without a device. The folder is a new private folder ("device-XXXXXX" in the
// temporary folder, mode 0700), made when first needed and kept afterwards for inspection; what
// the package places in the device's program folder lands in its "Program Files" sub-folder.
// Shortcuts are not made.
class HalAccessWinForDevice : public HalAccessWin32 {
 public:
  bool CreateShortcut(const ShortcutLink& shortcut, bool forAllUsers, const CQvsStringW& target) override;
  bool DeleteShortcut(const ShortcutLink& shortcut, bool forAllUsers) override;
  // "<device folder>/Program Files"; the storage name is ignored. Empty when the private folder
  // cannot be made (GetLastError tells why).
  CQvsStringW GetProgramPath(const CQvsStringW& storageName) override;

  // The private folder standing in for the device; empty when it cannot be made.
  CQvsStringW GetDeviceFolder();

 private:
  std::mutex m_mutex;
  std::string m_deviceFolder;
};

// The 64-bit Windows target: answers as a 64-bit system and reads the program folders of the
// 64-bit view from the registry (HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows\CurrentVersion",
// values "ProgramFilesDir" and "CommonFilesDir"), falling back to the local folders.
class HalAccessWin64Target : public HalAccessWin32 {
 public:
  bool Is64bitOS() override;
  bool GetSpecialFolderPath(int csidl, CQvsStringW* path) override;
  CQvsStringW GetPredefinedInstallPath(bool forAllUsers) override;
};
