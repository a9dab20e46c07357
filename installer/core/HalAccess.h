// The system-operations interface of the installer: every change the installer makes to a system,
// and every fact it asks of one, goes through a `HalAccess`. The installer holds two: `HalIn`, the
// computer it runs on, and `HalOut`, the installation target. Implementations: `HalAccessWin32`
// (this computer, HalAccessLocal.h), its target variants (HalAccessTargets.h) and the remote
// controller.
//
// Operations report failure by their result (false, -1, a status) and never throw; out arguments
// are emptied or zeroed where a comment says so. Paths and names are UTF-16 texts in which "\" and
// "/" both separate folders. Boolean results are true on success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"
#include "qvs_formats.h"
#include "qvs_fs_file.h"
#include "qvs_string.h"

using qvs_text::CQvsStringW;

// A file handle of a HalAccess; -1 is "no handle".
using HalHandle = int32_t;
inline constexpr HalHandle kHalNoHandle = -1;

// A registry key handle: one of the four roots below, or a key opened by RegCreateKey/RegOpenKey,
// which the caller closes with RegCloseKey.
using HalKey = uint32_t;
inline constexpr HalKey kHalKeyClassesRoot = 0x80000000u;
inline constexpr HalKey kHalKeyCurrentUser = 0x80000001u;
inline constexpr HalKey kHalKeyLocalMachine = 0x80000002u;
inline constexpr HalKey kHalKeyUsers = 0x80000003u;

// Registry views and key open modes (the script constants DEFAULT, FORCE_32, FORCE_64, READ_ONLY,
// WRITE carry these numbers).
inline constexpr int kRegViewDefault = 0;
inline constexpr int kRegViewForce32 = 1;
inline constexpr int kRegViewForce64 = 2;
inline constexpr int kRegModeReadOnly = 0;
inline constexpr int kRegModeWrite = 1;

// Registry value types used by the generic helpers.
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegMultiSz = 7;

// Device status.
inline constexpr int32_t kDeviceConnected = 0;
inline constexpr int32_t kDeviceNotFound = 1;
inline constexpr int32_t kDeviceAccessDenied = 2;

// Device types the local implementation answers (2-20 and 24-26 name controller models).
inline constexpr int32_t kDeviceTypeWin32 = 21;
inline constexpr int32_t kDeviceTypeWin64 = 22;
inline constexpr int32_t kDeviceTypeTabletController = 23;

// Special folders (CSIDL numbers) the installer asks for.
inline constexpr int kCsidlPrograms = 2;
inline constexpr int kCsidlDesktopDirectory = 16;
inline constexpr int kCsidlCommonPrograms = 23;
inline constexpr int kCsidlCommonDesktopDirectory = 25;
inline constexpr int kCsidlAppData = 26;
inline constexpr int kCsidlCommonAppData = 35;
inline constexpr int kCsidlWindows = 36;
inline constexpr int kCsidlSystem = 37;
inline constexpr int kCsidlProgramFiles = 38;
inline constexpr int kCsidlSystemX86 = 41;
inline constexpr int kCsidlProgramFilesCommon = 43;

// Flag word of OpenFileWithFlags. Creation (exactly one): 1 open existing, 2 create new,
// 4 open always, 8 create always, 0x10 truncate existing (needs write). Access: 0x20 read,
// 0x40 write, 0x4000 write attributes. Sharing: others may read and write unless 0x100 (deny
// reading) or 0x200 (deny writing); 0x8000 lets others delete. Attributes: 0x400 asynchronous,
// 0x800 temporary, 0x1000 hidden, 0x2000 delete on close, 0x20000 backup semantics.
inline constexpr uint32_t kHalOpenExisting = 0x1;
inline constexpr uint32_t kHalCreateNew = 0x2;
inline constexpr uint32_t kHalOpenAlways = 0x4;
inline constexpr uint32_t kHalCreateAlways = 0x8;
inline constexpr uint32_t kHalTruncateExisting = 0x10;
inline constexpr uint32_t kHalAccessRead = 0x20;
inline constexpr uint32_t kHalAccessWrite = 0x40;
inline constexpr uint32_t kHalDenyRead = 0x100;
inline constexpr uint32_t kHalDenyWrite = 0x200;
inline constexpr uint32_t kHalAsynchronous = 0x400;
inline constexpr uint32_t kHalTemporary = 0x800;
inline constexpr uint32_t kHalHidden = 0x1000;
inline constexpr uint32_t kHalDeleteOnClose = 0x2000;
inline constexpr uint32_t kHalWriteAttributes = 0x4000;
inline constexpr uint32_t kHalShareDelete = 0x8000;
inline constexpr uint32_t kHalBackupSemantics = 0x20000;

// Move flags of MoveFileEx are platform::files::MoveFlags (the Windows MOVEFILE_* bits).

// What GetFileInfo tells about an open file: the utility library's record (times in seconds
// since 1970-01-01 UTC).
using HalFileInformation = QvsFileInfo;

// One process that holds a file. The start time is a FILETIME (100 ns units since 1601).
struct LockingProcessInfo {
  uint32_t processId = 0;
  uint64_t startTime = 0;
  CQvsStringW appName;
  CQvsStringW imagePath;  // may stay empty
};

// A process as the restart session knows it: its id and start time (FILETIME), so that a process
// that took over a reused id is not mistaken for it.
struct RmProcessId {
  uint32_t processId = 0;
  uint64_t startTime = 0;
};

// GetFilesChecksums: the installer's Adler-32 of the whole file and the low 32 bits of its size.
struct FileChecksumRecord {
  uint32_t checksum = 0;
  uint32_t size = 0;
};

// A shortcut to create or delete: the link position (1 start-menu programs, 0 desktop), its name,
// its target, the start-menu folder below the programs folder, and an icon.
struct ShortcutLink {
  int linkPos = 0;
  CQvsStringW name;
  CQvsStringW linkedTo;
  CQvsStringW folderName;
  CQvsStringW iconPath;
};

inline constexpr int kLinkPosDesktop = 0;
inline constexpr int kLinkPosStartMenu = 1;

// A started process. Dropping it (or Close) neither waits for nor ends the process.
struct HalProcessInformation {
  platform::process::Process process;
  uint32_t processId = 0;
  uint32_t threadId = 0;
  void Close() {
    process = platform::process::Process();
    processId = threadId = 0;
  }
};

// Lists the entries directly inside one folder, files and folders, not recursive. It stands on
// the first entry when handed out.
class FolderIterator {
 public:
  virtual ~FolderIterator() = default;
  // Moves to the next entry; false when none is left.
  virtual bool Next() = 0;
  // File name (without folder), size and kind of the current entry.
  virtual CQvsStringW GetName() const = 0;
  virtual uint64_t GetSize() const = 0;
  virtual bool IsFolder() const = 0;
};

// One entry of a folder held by a HalFolderHandle.
struct HalFolderEntry {
  CQvsStringW name;       // the entry's name, for showing and matching
  std::string diskName;   // the name exactly as the disk holds it (local implementation only)
  uint64_t size = 0;
  bool isFolder = false;  // a real folder; a symbolic link is listed as a file
};

// A folder held open for a tree walk: entries are listed, entered and removed relative to it, so a
// walk never re-reads a path and never goes through a folder swapped for a link meanwhile.
class HalFolderHandle {
 public:
  virtual ~HalFolderHandle() = default;
  // The entries other than "." and "..", in name order; false when the folder cannot be listed.
  virtual bool List(std::vector<HalFolderEntry>* entries) = 0;
  // The sub-folder `entry`; null when it is no real folder now (a link put in its place included)
  // or cannot be opened.
  virtual std::unique_ptr<HalFolderHandle> Enter(const HalFolderEntry& entry) = 0;
  // Deletes the file or link `entry`; missing counts as deleted.
  virtual bool DeleteFile(const HalFolderEntry& entry) = 0;
  // Removes the empty sub-folder `entry`.
  virtual bool RemoveFolder(const HalFolderEntry& entry) = 0;
  // True when this folder is one a tree deletion must refuse (compared by what it is, not by the
  // path that led to it). False by default.
  virtual bool IsProtected() { return false; }
};

class HalAccess {
 public:
  HalAccess() = default;
  HalAccess(const HalAccess&) = delete;
  HalAccess& operator=(const HalAccess&) = delete;
  virtual ~HalAccess() = default;

  // --- Files and file handles ---

  // Copies a file; with failIfExists an existing target is an error (80). The local system copies
  // with platform::files::CopyFile: atomic, never through a link, 32 while a holder of the target
  // does not share write or delete, the source's mode less group and other write.
  virtual bool CopyFile(const CQvsStringW& source, const CQvsStringW& target, bool failIfExists) = 0;
  virtual bool MoveFile(const CQvsStringW& source, const CQvsStringW& target) = 0;
  // Moves with platform::files::kMove* flags; an empty target with kMoveDelayUntilReboot deletes the
  // source at the next restart.
  virtual bool MoveFileEx(const CQvsStringW& source, const CQvsStringW& target, uint32_t flags) = 0;
  // Deletes a file; a file or folder that does not exist counts as deleted.
  virtual bool DeleteFile(const CQvsStringW& path) = 0;
  // Facts about an open file; false for handle -1.
  virtual bool GetFileInfo(HalHandle handle, HalFileInformation* info) = 0;
  // The size of the file at `path`; false with size UINT64_MAX when there is none.
  virtual bool GetFileSize(const CQvsStringW& path, uint64_t* size) = 0;
  // The four parts of the file's product version; false with all four 0 when it has none.
  virtual bool GetFileVersion(const CQvsStringW& path, uint32_t* v1, uint32_t* v2, uint32_t* v3, uint32_t* v4) = 0;
  // Creation, last-access and last-write times as FILETIMEs, truncated to whole seconds; any
  // pointer may be null.
  virtual bool GetFileTimes(const CQvsStringW& path, uint64_t* creation, uint64_t* lastAccess,
                            uint64_t* lastWrite) = 0;
  // One record per path; from the first path that cannot be opened on, records are {0, 0}.
  // False for an empty list.
  virtual bool GetFilesChecksums(const CQvsStringArray& paths, std::vector<FileChecksumRecord>* records) = 0;

  // Handle of the file opened with a kHal* flag word, or -1; `created` (may be null) tells
  // whether a new file was made.
  virtual HalHandle OpenFileWithFlags(const CQvsStringW& path, uint32_t flags, bool* created) = 0;
  // Opens an existing file for reading (flag word 0x21).
  virtual HalHandle OpenFile(const CQvsStringW& path) = 0;
  // Creates the file, or truncates an existing one, for writing (flag word 0x48).
  virtual HalHandle CreateFile(const CQvsStringW& path) = 0;
  // Bytes read (0 at the end of the file), or -1 on error and for handle -1.
  virtual int32_t ReadFile(HalHandle handle, void* buffer, uint32_t count) = 0;
  // Bytes written, or -1 on error and for handle -1.
  virtual int32_t WriteFile(HalHandle handle, const void* data, uint32_t count) = 0;
  virtual bool CloseFile(HalHandle handle) = 0;
  // Moves the position: origin 0 begin, 1 current, 2 end; the offset in two halves (a signed
  // 64-bit value); `position` (may be null) receives the new position.
  virtual bool SeekFile(HalHandle handle, int origin, uint32_t offsetLow, uint32_t offsetHigh, uint64_t* position) = 0;
  // Lets every user use the file; `error` (may be null) receives the failure's code.
  virtual bool SetFileForEveryone(const CQvsStringW& path, uint32_t* error) = 0;
  // Makes what was written through the handle durable; true by default (nothing to do).
  virtual bool FlushFile(HalHandle handle);
  // Lets everyone who may read the open file run it (a program); false by default.
  virtual bool MarkFileRunnable(HalHandle handle);

  // --- Restart Manager ---

  // The processes that hold the file; the default empties the list and fails.
  virtual bool GetLockingProcesses(const CQvsStringW& path, std::vector<LockingProcessInfo>* processes);
  virtual bool RmStartSession(uint32_t* session);
  virtual bool RmRegisterResources(uint32_t session, uint32_t count, const RmProcessId* processes);
  virtual bool RmShutdownApps(uint32_t session);
  virtual bool RmRestartApps(uint32_t session);
  virtual bool RmEndSession(uint32_t session);
  // The access rights the current user has to the path (Win32 access mask); mask 0 and false
  // by default.
  virtual bool CheckAccess(const CQvsStringW& path, uint32_t* grantedMask);

  // --- Folders, links and shortcuts ---

  // Creates one folder level.
  virtual bool CreateDirectory(const CQvsStringW& path) = 0;
  // Removes an empty folder.
  virtual bool RemoveDirectory(const CQvsStringW& path) = 0;
  // False by default.
  virtual bool CreateSymbolicLink(const CQvsStringW& link, const CQvsStringW& target, bool targetIsFolder);
  virtual bool CreateShortcut(const ShortcutLink& shortcut, bool forAllUsers, const CQvsStringW& target) = 0;
  virtual bool DeleteShortcut(const ShortcutLink& shortcut, bool forAllUsers) = 0;
  // The file that CreateShortcut writes for the shortcut, and the start-menu folder it makes for
  // it (empty when none); false when shortcuts are no files here (the default).
  virtual bool GetShortcutFile(const ShortcutLink& shortcut, bool forAllUsers, CQvsStringW* file, CQvsStringW* folder);
  // The iterator stands on the first entry; false (and a null iterator) when the folder has
  // none or cannot be listed.
  virtual bool CreateFolderIterator(const CQvsStringW& folder, std::shared_ptr<FolderIterator>* iterator) = 0;
  // True when the path exists; `isFolder` (may be null) tells whether it is a folder.
  virtual bool Exists(const CQvsStringW& path, bool* isFolder = nullptr) = 0;
  // Opens the folder that holds the last component of `path` for a tree walk and describes that
  // component in `entry`; false when the folder cannot be opened or the path has no last name.
  // The default walks by path through the operations above; the local implementation holds each
  // level by descriptor and never enters a link.
  virtual bool OpenFolderForWalk(const CQvsStringW& path, std::unique_ptr<HalFolderHandle>* parent,
                                 HalFolderEntry* entry);

  // --- Processes and the system ---

  // The roots of the fixed drives (the list is emptied first); their count, or -1.
  virtual int GetDrives(CQvsStringArray* drives) = 0;
  // Starts a program: with both texts given the command line is program + " " + arguments,
  // otherwise the non-empty one. `info` receives the process.
  virtual bool StartProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t creationFlags,
                            HalProcessInformation* info) = 0;
  // Starts a program and waits for it to end; `exitCode` receives its exit code. False when it
  // could not be started (the exit code is then untouched).
  virtual bool WaitForProcess(const CQvsStringW& program, const CQvsStringW& arguments, uint32_t creationFlags,
                              uint32_t* exitCode) = 0;
  // Whether a process of that program file name runs (names compared without case).
  virtual bool CheckProcessActive(const CQvsStringW& programName, bool* running) = 0;
  // Total bytes of the volume holding the path and the bytes the caller may still use.
  virtual bool GetStoreInformation(const CQvsStringW& path, uint64_t* totalBytes, uint64_t* freeBytes) = 0;
  // The device type (0 unless connected), from a cache that the first call or `refresh` fills
  // through IdentifyDevice; answers the device status.
  virtual int32_t GetDeviceType(int32_t* type, bool refresh);
  // Windows-equivalent version of the system; all zero/false and false when unknown.
  virtual bool GetOSVersion(uint32_t* major, uint32_t* minor, uint32_t* servicePackMajor, bool* isServer) = 0;
  virtual bool Is64bitOS() = 0;
  // The special folder of a CSIDL number.
  virtual bool GetSpecialFolderPath(int csidl, CQvsStringW* path) = 0;
  virtual bool GetTempPath(CQvsStringW* path) = 0;
  // Where programs go on the target (the storage name matters on controllers only).
  virtual CQvsStringW GetProgramPath(const CQvsStringW& storageName) = 0;
  virtual CQvsStringW GetPredefinedInstallPath(bool forAllUsers) = 0;
  // The shared installer folder of the target.
  virtual CQvsStringW GetInstallerPath() = 0;
  // The error code of the last failed operation on the calling thread.
  virtual uint32_t GetLastError() = 0;

  // --- Registry (root, path with "\" or "/", view, mode as above) ---

  virtual bool RegCreateKey(HalKey root, const CQvsStringW& path, int view, HalKey* key) = 0;
  virtual bool RegOpenKey(HalKey root, const CQvsStringW& path, int view, int mode, HalKey* key) = 0;
  // Whether the key has neither sub-keys nor values; false when it cannot be opened.
  virtual bool RegKeyIsEmpty(HalKey root, const CQvsStringW& path, int view, bool* empty) = 0;
  virtual bool RegEnumKeys(HalKey key, uint32_t index, CQvsStringW* name, CQvsStringW* className) = 0;
  // False only past the last value.
  virtual bool RegEnumValues(HalKey key, uint32_t index, CQvsStringW* name, uint32_t* type) = 0;
  // `data` may be null to ask for type and size; `size` is the buffer size in and the value's
  // size out.
  virtual bool RegQueryValue(HalKey key, const CQvsStringW& valueName, uint32_t* type, uint8_t* data,
                             uint32_t* size) = 0;
  virtual bool RegSetValue(HalKey key, const CQvsStringW& valueName, uint32_t type, const uint8_t* data,
                           uint32_t size) = 0;
  // Deletes a key without sub-keys.
  virtual bool RegDeleteKey(HalKey root, const CQvsStringW& path, int view) = 0;
  virtual bool RegDeleteValue(HalKey key, const CQvsStringW& valueName) = 0;
  virtual bool RegCloseKey(HalKey key) = 0;

  virtual bool Reconnect() = 0;
  // Asks the system to restart.
  virtual bool Reboot() = 0;
  virtual bool IsRemote() = 0;

  // Generic registry helpers, built on the operations above.
  // A REG_SZ or REG_EXPAND_SZ value up to its first NUL; the text is emptied first.
  virtual bool ReadRegistryStringValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                       CQvsStringW* text);
  // A REG_DWORD value; 0 first.
  virtual bool ReadRegistryDwordValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                      uint32_t* value);
  // Creates the key when needed; REG_EXPAND_SZ when expandable, else REG_SZ.
  virtual bool WriteRegistryStringValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                        const CQvsStringW& text, bool expandable);
  virtual bool WriteRegistryDwordValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                       uint32_t value);
  // The texts of a REG_MULTI_SZ value up to the first empty one; the list is emptied first.
  virtual bool ReadRegistryMultiStringValue(HalKey root, const CQvsStringW& path, int view,
                                            const CQvsStringW& name, CQvsStringArray* texts);
  // Sets a key of an ini file; false by default.
  virtual bool WriteIniKey(const CQvsStringW& file, const CQvsStringW& section, const CQvsStringW& key,
                           const CQvsStringW& value);
  virtual bool QueryRegistryValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                  uint32_t* type, uint8_t* data, uint32_t* size);
  virtual bool SetRegistryValue(HalKey root, const CQvsStringW& path, int view, const CQvsStringW& name,
                                uint32_t type, const uint8_t* data, uint32_t size);
  // Finds out what the system is; answers the device status.
  virtual int32_t IdentifyDevice(int32_t* type) = 0;

 protected:
  int32_t m_deviceType = 0;  // 0: not identified yet
  int32_t m_deviceStatus = kDeviceNotFound;
};
