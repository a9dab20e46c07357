// A system-access object that does nothing and answers every call with failure (or nothing):
// scripts run against it reach no file, key or process of the machine.
#pragma once

#include "HalAccess.h"

// Parameters are left unnamed throughout, so no argument is read and nothing is written through an
// out-pointer. The class adds no fields, so no call affects a later one and the answers do not
// depend on order. Bodies return {}, which means false for bool, zero for the integer types and a
// default-constructed string, except for the three calls that open or create a file, which return
// kHalNoHandle.
class DenyAllHal : public HalAccess {
 public:
  bool CopyFile(const CQvsStringW&, const CQvsStringW&, bool) override { return {}; }
  bool MoveFile(const CQvsStringW&, const CQvsStringW&) override { return {}; }
  bool MoveFileEx(const CQvsStringW&, const CQvsStringW&, uint32_t) override { return {}; }
  bool DeleteFile(const CQvsStringW&) override { return {}; }
  // The structure keeps whatever the caller had in it, so code run against this object must check
  // the result before using the data.
  bool GetFileInfo(HalHandle, HalFileInformation*) override { return {}; }
  bool GetFileSize(const CQvsStringW&, uint64_t*) override { return {}; }
  bool GetFileVersion(const CQvsStringW&, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override { return {}; }
  bool GetFileTimes(const CQvsStringW&, uint64_t*, uint64_t*, uint64_t*) override { return {}; }
  bool GetFilesChecksums(const CQvsStringArray&, std::vector<FileChecksumRecord>*) override { return {}; }
  // The bool behind the pointer is not set either; the handle alone tells the caller that nothing
  // was opened.
  HalHandle OpenFileWithFlags(const CQvsStringW&, uint32_t, bool*) override { return kHalNoHandle; }
  HalHandle OpenFile(const CQvsStringW&) override { return kHalNoHandle; }
  HalHandle CreateFile(const CQvsStringW&) override { return kHalNoHandle; }
  // Zero rather than a negative number, with the buffer untouched: a read loop that stops at a
  // count of zero stops at once.
  int32_t ReadFile(HalHandle, void*, uint32_t) override { return {}; }
  int32_t WriteFile(HalHandle, const void*, uint32_t) override { return {}; }
  bool CloseFile(HalHandle) override { return {}; }
  bool SeekFile(HalHandle, int, uint32_t, uint32_t, uint64_t*) override { return {}; }
  bool SetFileForEveryone(const CQvsStringW&, uint32_t*) override { return {}; }
  bool CreateDirectory(const CQvsStringW&) override { return {}; }
  bool RemoveDirectory(const CQvsStringW&) override { return {}; }
  bool CreateShortcut(const ShortcutLink&, bool, const CQvsStringW&) override { return {}; }
  bool DeleteShortcut(const ShortcutLink&, bool) override { return {}; }
  bool CreateFolderIterator(const CQvsStringW&, std::shared_ptr<FolderIterator>*) override { return {}; }
  // False says that the query failed, not that the path is absent: that answer would go through
  // the pointer, which is not written.
  bool Exists(const CQvsStringW&, bool*) override { return {}; }
  int GetDrives(CQvsStringArray*) override { return {}; }
  bool StartProcess(const CQvsStringW&, const CQvsStringW&, uint32_t, HalProcessInformation*) override { return {}; }
  bool WaitForProcess(const CQvsStringW&, const CQvsStringW&, uint32_t, uint32_t*) override { return {}; }
  bool CheckProcessActive(const CQvsStringW&, bool*) override { return {}; }
  bool GetStoreInformation(const CQvsStringW&, uint64_t*, uint64_t*) override { return {}; }
  bool GetOSVersion(uint32_t*, uint32_t*, uint32_t*, bool*) override { return {}; }
  // Here the return value is itself the answer, so a caller is told that the system is not 64-bit.
  bool Is64bitOS() override { return {}; }
  bool GetSpecialFolderPath(int, CQvsStringW*) override { return {}; }
  bool GetTempPath(CQvsStringW*) override { return {}; }
  CQvsStringW GetProgramPath(const CQvsStringW&) override { return {}; }
  CQvsStringW GetPredefinedInstallPath(bool) override { return {}; }
  CQvsStringW GetInstallerPath() override { return {}; }
  // Zero even straight after a failed call, so the caller gets no reason for the failure.
  uint32_t GetLastError() override { return {}; }
  bool RegCreateKey(HalKey, const CQvsStringW&, int, HalKey*) override { return {}; }
  bool RegOpenKey(HalKey, const CQvsStringW&, int, int, HalKey*) override { return {}; }
  bool RegKeyIsEmpty(HalKey, const CQvsStringW&, int, bool*) override { return {}; }
  // False from the first index on, so a loop that lists keys until failure never runs its body.
  bool RegEnumKeys(HalKey, uint32_t, CQvsStringW*, CQvsStringW*) override { return {}; }
  bool RegEnumValues(HalKey, uint32_t, CQvsStringW*, uint32_t*) override { return {}; }
  bool RegQueryValue(HalKey, const CQvsStringW&, uint32_t*, uint8_t*, uint32_t*) override { return {}; }
  bool RegSetValue(HalKey, const CQvsStringW&, uint32_t, const uint8_t*, uint32_t) override { return {}; }
  bool RegDeleteKey(HalKey, const CQvsStringW&, int) override { return {}; }
  bool RegDeleteValue(HalKey, const CQvsStringW&) override { return {}; }
  bool RegCloseKey(HalKey) override { return {}; }
  bool Reconnect() override { return {}; }
  bool Reboot() override { return {}; }
  bool IsRemote() override { return {}; }
  int32_t IdentifyDevice(int32_t*) override { return {}; }
};
