// Two variants of the local system-operations implementation that serve as the installation
// target when it is not simply this computer.
#pragma once

#include <mutex>
#include <string>

#include "HalAccessLocal.h"

// A folder on this computer stands in for a controller, so that a controller installation can be
// run and inspected without a device. The folder is "device" in the per-user temporary folder, the
// same for every run so that a later run finds what an earlier one installed; it is made private
// (mode 0700, owned by the user, not a link) when first needed and kept afterwards; what
// the package places in the device's program folder lands in its "Program Files" sub-folder.
// Shortcuts are not made. Like a controller it has:
//   - its own registry: the hive file "registry.db" in the device folder, whose top keys
//     "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT" and "HKEY_USERS" stand for the
//     roots; views do not apply;
//   - its own folders: "Windows" (special folder 36, with "Start Menu/Programs" for 2 and 11),
//     "Program Files" (38) and "Temp" (the temporary folder), and the controller's shared
//     installer folder (see GetInstallerPath), so that a controller installation's product data
//     never meets a computer installation's of the same product;
//   - the controller's package tools: starting "wceload.exe" or "unload.exe" runs the device
//     package stand-in of DeviceCab.h on the device folder, before StartProcess returns (the
//     answer then holds no process).
// Device paths are this computer's paths inside the device folder.
class HalAccessWinForDevice : public HalAccessWin32 {
 public:
  // `deviceType` 0 answers IdentifyDevice as this computer does; any other is the controller's
  // type, reported as connected.
  explicit HalAccessWinForDevice(int32_t deviceType = 0) : m_deviceType(deviceType) {}
  ~HalAccessWinForDevice() override;

  int32_t IdentifyDevice(int32_t* type) override;
  bool GetSpecialFolderPath(int csidl, CQvsStringW* path) override;
  bool GetTempPath(CQvsStringW* path) override;
  bool RegCreateKey(HalKey root, const CQvsStringW& path, int view, HalKey* key) override;
  bool RegOpenKey(HalKey root, const CQvsStringW& path, int view, int mode, HalKey* key) override;
  bool RegDeleteKey(HalKey root, const CQvsStringW& path, int view) override;
  bool StartProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t creationFlags,
                    HalProcessInformation* info) override;

  bool CreateShortcut(const ShortcutLink& shortcut, bool forAllUsers, const CQvsStringW& target) override;
  bool DeleteShortcut(const ShortcutLink& shortcut, bool forAllUsers) override;
  // A controller's shortcut is several files of its own kinds: none to name here.
  bool GetShortcutFile(const ShortcutLink&, bool, CQvsStringW*, CQvsStringW*) override { return false; }
  // "<device folder>/Program Files"; the storage name is ignored. Empty when the device folder
  // cannot be made or is refused (GetLastError tells why).
  CQvsStringW GetProgramPath(const CQvsStringW& storageName) override;
  // As on a controller: "/SystemCF/Installer" (device type 5), "/HardDisk/Installer" (type 20),
  // else the Windows folder, joined with "_QuorvaneSuperInstaller", inside the device folder.
  CQvsStringW GetInstallerPath() override;

  // The folder standing in for the device; empty when it cannot be made or is refused (a link, a
  // folder of another user or open to others: GetLastError is kErrorAccessDenied).
  CQvsStringW GetDeviceFolder();
  // A device path ("\Windows\a.txt" or "/Windows/a.txt") as a path inside the device folder;
  // empty when a part of it is "." or ".." (it would leave the folder) or the folder cannot be made.
  CQvsStringW DevicePath(const CQvsStringW& devicePath);

 private:
  CQvsStringW GetDeviceFolderLocked();
  // The key below the device's registry that stands for a root, or a real key handle as it is.
  bool MapRegistryRoot(HalKey root, const CQvsStringW& path, HalKey* base, std::u16string* subPath);

  const int32_t m_deviceType;
  std::mutex m_mutex;
  std::string m_deviceFolder;
  uint32_t m_hive = 0;  // the device registry's root handle, opened when first needed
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
