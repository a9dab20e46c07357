// `HalAccessWin32`: the system-operations interface carried out on the computer the installer
// runs on. The class keeps the name its callers know; on this system it works on:
//   files       platform/files (share modes between processes, Win32 error codes); file handles
//               are numbers of a process-wide table, so a handle works with any local object;
//   folders     POSIX folders; listing never goes through a symbolic link, and a link inside a
//               folder is listed as a file (deleting it removes the link, not what it points to);
//   registry    the registry store (platform/registry) with its 32-bit and 64-bit views;
//   processes   started from argument lists, never through a shell: a program given apart is
//               one path, whole; a single command text is split by the Windows command-line rules
//               (WindowsCommandLine.h), except that an unquoted program path with blanks is taken
//               whole when it names an existing file (the longest such prefix); waits have a time
//               limit; CheckProcessActive counts only our own and root's processes;
//   Restart Manager  simulated: the processes that hold a file are found through /proc, and a
//               session ends and restarts processes of the current user, each held by a process
//               descriptor before its start time and owner are checked;
//   special folders  a table of CSIDL numbers mapped onto the XDG folders and the system root
//               (platform/paths, moved by $HALCYRA_SYSTEM_ROOT);
//   shortcuts   freedesktop ".desktop" files where the links would go;
//   the system  GetOSVersion answers the Windows-equivalent version set in $HALCYRA_OS_VERSION
//               ("major.minor" or "major.minor.servicepack", default 10.0); Is64bitOS answers
//               for the machine; GetFileVersion answers no version (files here carry none).
#pragma once

#include "HalAccess.h"

class HalAccessWin32 : public HalAccess {
 public:
  HalAccessWin32();
  ~HalAccessWin32() override;

  bool CopyFile(const CQvsStringW& source, const CQvsStringW& target, bool failIfExists) override;
  bool MoveFile(const CQvsStringW& source, const CQvsStringW& target) override;
  bool MoveFileEx(const CQvsStringW& source, const CQvsStringW& target, uint32_t flags) override;
  bool DeleteFile(const CQvsStringW& path) override;
  bool GetFileInfo(HalHandle handle, HalFileInformation* info) override;
  bool GetFileSize(const CQvsStringW& path, uint64_t* size) override;
  bool GetFileVersion(const CQvsStringW& path, uint32_t* v1, uint32_t* v2, uint32_t* v3, uint32_t* v4) override;
  bool GetFileTimes(const CQvsStringW& path, uint64_t* creation, uint64_t* lastAccess, uint64_t* lastWrite) override;
  bool GetFilesChecksums(const CQvsStringArray& paths, std::vector<FileChecksumRecord>* records) override;
  bool GetLockingProcesses(const CQvsStringW& path, std::vector<LockingProcessInfo>* processes) override;
  bool RmStartSession(uint32_t* session) override;
  bool RmRegisterResources(uint32_t session, uint32_t count, const RmProcessId* processes) override;
  bool RmShutdownApps(uint32_t session) override;
  bool RmRestartApps(uint32_t session) override;
  bool RmEndSession(uint32_t session) override;
  bool CheckAccess(const CQvsStringW& path, uint32_t* grantedMask) override;
  bool CreateDirectory(const CQvsStringW& path) override;
  bool RemoveDirectory(const CQvsStringW& path) override;
  bool CreateSymbolicLink(const CQvsStringW& link, const CQvsStringW& target, bool targetIsFolder) override;
  HalHandle OpenFileWithFlags(const CQvsStringW& path, uint32_t flags, bool* created) override;
  HalHandle OpenFile(const CQvsStringW& path) override;
  HalHandle CreateFile(const CQvsStringW& path) override;
  int32_t ReadFile(HalHandle handle, void* buffer, uint32_t count) override;
  int32_t WriteFile(HalHandle handle, const void* data, uint32_t count) override;
  bool CloseFile(HalHandle handle) override;
  bool SeekFile(HalHandle handle, int origin, uint32_t offsetLow, uint32_t offsetHigh, uint64_t* position) override;
  bool SetFileForEveryone(const CQvsStringW& path, uint32_t* error) override;
  bool FlushFile(HalHandle handle) override;
  // Each read permission of the file gets its execute permission.
  bool MarkFileRunnable(HalHandle handle) override;
  bool CreateShortcut(const ShortcutLink& shortcut, bool forAllUsers, const CQvsStringW& target) override;
  bool DeleteShortcut(const ShortcutLink& shortcut, bool forAllUsers) override;
  bool GetShortcutFile(const ShortcutLink& shortcut, bool forAllUsers, CQvsStringW* file, CQvsStringW* folder) override;
  int GetDrives(CQvsStringArray* drives) override;
  bool StartProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t creationFlags,
                    HalProcessInformation* info) override;
  bool WaitForProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t creationFlags,
                      uint32_t* exitCode) override;
  bool CheckProcessActive(const CQvsStringW& programName, bool* running) override;
  bool GetStoreInformation(const CQvsStringW& path, uint64_t* totalBytes, uint64_t* freeBytes) override;
  bool GetOSVersion(uint32_t* major, uint32_t* minor, uint32_t* servicePackMajor, bool* isServer) override;
  bool Is64bitOS() override;
  bool GetSpecialFolderPath(int csidl, CQvsStringW* path) override;
  bool GetTempPath(CQvsStringW* path) override;
  CQvsStringW GetProgramPath(const CQvsStringW& storageName) override;
  CQvsStringW GetPredefinedInstallPath(bool forAllUsers) override;
  CQvsStringW GetInstallerPath() override;
  uint32_t GetLastError() override;
  bool CreateFolderIterator(const CQvsStringW& folder, std::shared_ptr<FolderIterator>* iterator) override;
  bool Exists(const CQvsStringW& path, bool* isFolder = nullptr) override;
  bool OpenFolderForWalk(const CQvsStringW& path, std::unique_ptr<HalFolderHandle>* parent,
                         HalFolderEntry* entry) override;
  bool RegCreateKey(HalKey root, const CQvsStringW& path, int view, HalKey* key) override;
  bool RegOpenKey(HalKey root, const CQvsStringW& path, int view, int mode, HalKey* key) override;
  bool RegKeyIsEmpty(HalKey root, const CQvsStringW& path, int view, bool* empty) override;
  bool RegEnumKeys(HalKey key, uint32_t index, CQvsStringW* name, CQvsStringW* className) override;
  bool RegEnumValues(HalKey key, uint32_t index, CQvsStringW* name, uint32_t* type) override;
  bool RegQueryValue(HalKey key, const CQvsStringW& valueName, uint32_t* type, uint8_t* data,
                     uint32_t* size) override;
  bool RegSetValue(HalKey key, const CQvsStringW& valueName, uint32_t type, const uint8_t* data,
                   uint32_t size) override;
  bool RegDeleteKey(HalKey root, const CQvsStringW& path, int view) override;
  bool RegDeleteValue(HalKey key, const CQvsStringW& valueName) override;
  bool RegCloseKey(HalKey key) override;
  bool Reconnect() override;
  bool Reboot() override;
  bool IsRemote() override;
  bool WriteIniKey(const CQvsStringW& file, const CQvsStringW& section, const CQvsStringW& key,
                   const CQvsStringW& value) override;
  int32_t IdentifyDevice(int32_t* type) override;

  // The registry access flags of a view: 0 for the default view and on a system that is not
  // 64-bit; KEY_WOW64_32KEY (512) for view 1, KEY_WOW64_64KEY (256) for view 2.
  virtual uint32_t GetRegistryViewFlags(int view);

  // How long WaitForProcess waits before it gives up (the process keeps running and the wait
  // fails with error 258). One hour unless set.
  void SetProcessWaitLimit(uint32_t milliseconds) { m_processWaitLimitMs = milliseconds; }

 private:
  uint32_t m_processWaitLimitMs = 60 * 60 * 1000;
};

// The environment variable that sets the Windows-equivalent version GetOSVersion answers.
inline constexpr const char* kOsVersionVariable = "HALCYRA_OS_VERSION";

// The command Reboot runs (an argument list, looked up on PATH).
inline constexpr const char* kRebootCommand[] = {"systemctl", "reboot"};

// Carries out the file moves and deletions that MoveFileEx deferred until the next restart (kept
// in the machine registry as on Windows: HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Session Manager", value "PendingFileRenameOperations", pairs
// of source and target, an empty target meaning delete). The installer calls it when it starts.
// True when every recorded operation was carried out (the value is then removed); operations that
// failed stay recorded. Each acts through the folders of its paths held by descriptor, and is
// refused (and logged) when a folder on a path is a link another user could have put there or a
// folder another user can change.
bool RunPendingFileRenameOperations();

// True for folders that tree deletion and wiping must refuse: "/", the home folder and its
// parents, the system's own folders (/bin, /boot, /dev, /etc, /lib..., /proc, /root, /run, /sbin,
// /sys, /usr, /var and the like), the system root with its program files and common application
// data folders, and the user's XDG base folders. Paths are compared after "\" becomes "/" and
// "." and ".." segments and doubled separators are resolved lexically.
bool IsProtectedFolder(const CQvsStringW& path);

// True when the path names a symbolic link (the link itself, not what it points to).
bool IsSymbolicLinkPath(const CQvsStringW& path);
