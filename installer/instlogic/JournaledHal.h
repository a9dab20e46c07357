// The installation target as a run that keeps a journal sees it: every operation goes to the
// real target, and every change of the registry and of a shortcut is first recorded in the
// run's journal with what it replaces, so that a rollback (of this run, or by the next run after
// this one died) puts it back. Registry writes of the package's scripts and of every step of the
// engine are covered alike, whoever makes them.
//
// Every operation of HalAccess is forwarded here; one added to HalAccess must be forwarded too.
#pragma once

#include <map>
#include <mutex>

#include "HalAccess.h"
#include "InstallJournal.h"

namespace instlogic {

class JournaledHal : public HalAccess {
 public:
  // `journal` (not owned) outlives this object.
  JournaledHal(Ref<HalAccess> inner, InstallJournal& journal) : m_inner(std::move(inner)), m_journal(journal) {}
  const Ref<HalAccess>& GetInner() const { return m_inner; }

  // --- Recorded changes ---
  bool RegCreateKey(HalKey root, const CQvsStringW& path, int view, HalKey* key) override;
  bool RegOpenKey(HalKey root, const CQvsStringW& path, int view, int mode, HalKey* key) override;
  bool RegSetValue(HalKey key, const CQvsStringW& valueName, uint32_t type, const uint8_t* data, uint32_t size) override;
  bool RegDeleteKey(HalKey root, const CQvsStringW& path, int view) override;
  bool RegDeleteValue(HalKey key, const CQvsStringW& valueName) override;
  bool RegCloseKey(HalKey key) override;
  // A shortcut file already there is kept until the commit; a deleted one is moved aside.
  bool CreateShortcut(const ShortcutLink& shortcut, bool forAllUsers, const CQvsStringW& target) override;
  bool DeleteShortcut(const ShortcutLink& shortcut, bool forAllUsers) override;

  // --- Forwarded as they are ---
  bool CopyFile(const CQvsStringW& s, const CQvsStringW& t, bool f) override { return m_inner->CopyFile(s, t, f); }
  bool MoveFile(const CQvsStringW& s, const CQvsStringW& t) override { return m_inner->MoveFile(s, t); }
  bool MoveFileEx(const CQvsStringW& s, const CQvsStringW& t, uint32_t f) override { return m_inner->MoveFileEx(s, t, f); }
  bool DeleteFile(const CQvsStringW& p) override { return m_inner->DeleteFile(p); }
  bool GetFileInfo(HalHandle h, HalFileInformation* i) override { return m_inner->GetFileInfo(h, i); }
  bool GetFileSize(const CQvsStringW& p, uint64_t* s) override { return m_inner->GetFileSize(p, s); }
  bool GetFileVersion(const CQvsStringW& p, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) override {
    return m_inner->GetFileVersion(p, a, b, c, d);
  }
  bool GetFileTimes(const CQvsStringW& p, uint64_t* c, uint64_t* a, uint64_t* w) override { return m_inner->GetFileTimes(p, c, a, w); }
  bool GetFilesChecksums(const CQvsStringArray& p, std::vector<FileChecksumRecord>* r) override {
    return m_inner->GetFilesChecksums(p, r);
  }
  HalHandle OpenFileWithFlags(const CQvsStringW& p, uint32_t f, bool* c) override { return m_inner->OpenFileWithFlags(p, f, c); }
  HalHandle OpenFile(const CQvsStringW& p) override { return m_inner->OpenFile(p); }
  HalHandle CreateFile(const CQvsStringW& p) override { return m_inner->CreateFile(p); }
  int32_t ReadFile(HalHandle h, void* b, uint32_t c) override { return m_inner->ReadFile(h, b, c); }
  int32_t WriteFile(HalHandle h, const void* d, uint32_t c) override { return m_inner->WriteFile(h, d, c); }
  bool CloseFile(HalHandle h) override { return m_inner->CloseFile(h); }
  bool SeekFile(HalHandle h, int o, uint32_t l, uint32_t hi, uint64_t* p) override { return m_inner->SeekFile(h, o, l, hi, p); }
  bool SetFileForEveryone(const CQvsStringW& p, uint32_t* e) override { return m_inner->SetFileForEveryone(p, e); }
  bool FlushFile(HalHandle h) override { return m_inner->FlushFile(h); }
  bool MarkFileRunnable(HalHandle h) override { return m_inner->MarkFileRunnable(h); }
  bool GetLockingProcesses(const CQvsStringW& p, std::vector<LockingProcessInfo>* l) override {
    return m_inner->GetLockingProcesses(p, l);
  }
  bool RmStartSession(uint32_t* s) override { return m_inner->RmStartSession(s); }
  bool RmRegisterResources(uint32_t s, uint32_t c, const RmProcessId* p) override { return m_inner->RmRegisterResources(s, c, p); }
  bool RmShutdownApps(uint32_t s) override { return m_inner->RmShutdownApps(s); }
  bool RmRestartApps(uint32_t s) override { return m_inner->RmRestartApps(s); }
  bool RmEndSession(uint32_t s) override { return m_inner->RmEndSession(s); }
  bool CheckAccess(const CQvsStringW& p, uint32_t* m) override { return m_inner->CheckAccess(p, m); }
  bool CreateDirectory(const CQvsStringW& p) override { return m_inner->CreateDirectory(p); }
  bool RemoveDirectory(const CQvsStringW& p) override { return m_inner->RemoveDirectory(p); }
  bool CreateSymbolicLink(const CQvsStringW& l, const CQvsStringW& t, bool f) override { return m_inner->CreateSymbolicLink(l, t, f); }
  bool GetShortcutFile(const ShortcutLink& s, bool a, CQvsStringW* f, CQvsStringW* d) override {
    return m_inner->GetShortcutFile(s, a, f, d);
  }
  bool CreateFolderIterator(const CQvsStringW& f, std::shared_ptr<FolderIterator>* i) override {
    return m_inner->CreateFolderIterator(f, i);
  }
  bool Exists(const CQvsStringW& p, bool* f = nullptr) override { return m_inner->Exists(p, f); }
  bool OpenFolderForWalk(const CQvsStringW& p, std::unique_ptr<HalFolderHandle>* h, HalFolderEntry* e) override {
    return m_inner->OpenFolderForWalk(p, h, e);
  }
  int GetDrives(CQvsStringArray* d) override { return m_inner->GetDrives(d); }
  bool StartProcess(const CQvsStringW& p, const CQvsStringW& a, uint32_t f, HalProcessInformation* i) override {
    return m_inner->StartProcess(p, a, f, i);
  }
  bool WaitForProcess(const CQvsStringW& p, const CQvsStringW& a, uint32_t f, uint32_t* c) override {
    return m_inner->WaitForProcess(p, a, f, c);
  }
  bool CheckProcessActive(const CQvsStringW& p, bool* r) override { return m_inner->CheckProcessActive(p, r); }
  bool GetStoreInformation(const CQvsStringW& p, uint64_t* t, uint64_t* f) override { return m_inner->GetStoreInformation(p, t, f); }
  int32_t GetDeviceType(int32_t* t, bool r) override { return m_inner->GetDeviceType(t, r); }
  bool GetOSVersion(uint32_t* a, uint32_t* b, uint32_t* s, bool* v) override { return m_inner->GetOSVersion(a, b, s, v); }
  bool Is64bitOS() override { return m_inner->Is64bitOS(); }
  bool GetSpecialFolderPath(int c, CQvsStringW* p) override { return m_inner->GetSpecialFolderPath(c, p); }
  bool GetTempPath(CQvsStringW* p) override { return m_inner->GetTempPath(p); }
  CQvsStringW GetProgramPath(const CQvsStringW& s) override { return m_inner->GetProgramPath(s); }
  CQvsStringW GetPredefinedInstallPath(bool a) override { return m_inner->GetPredefinedInstallPath(a); }
  CQvsStringW GetInstallerPath() override { return m_inner->GetInstallerPath(); }
  uint32_t GetLastError() override { return m_inner->GetLastError(); }
  bool RegKeyIsEmpty(HalKey r, const CQvsStringW& p, int v, bool* e) override { return m_inner->RegKeyIsEmpty(r, p, v, e); }
  bool RegEnumKeys(HalKey k, uint32_t i, CQvsStringW* n, CQvsStringW* c) override { return m_inner->RegEnumKeys(k, i, n, c); }
  bool RegEnumValues(HalKey k, uint32_t i, CQvsStringW* n, uint32_t* t) override { return m_inner->RegEnumValues(k, i, n, t); }
  bool RegQueryValue(HalKey k, const CQvsStringW& n, uint32_t* t, uint8_t* d, uint32_t* s) override {
    return m_inner->RegQueryValue(k, n, t, d, s);
  }
  bool Reconnect() override { return m_inner->Reconnect(); }
  bool Reboot() override { return m_inner->Reboot(); }
  bool IsRemote() override { return m_inner->IsRemote(); }
  bool WriteIniKey(const CQvsStringW& f, const CQvsStringW& s, const CQvsStringW& k, const CQvsStringW& v) override {
    return m_inner->WriteIniKey(f, s, k, v);
  }
  int32_t IdentifyDevice(int32_t* t) override { return m_inner->IdentifyDevice(t); }
  // The registry helpers of HalAccess stay: they are built on the recorded operations above.

 private:
  struct KeyPlace {
    HalKey root = 0;  // a predefined root
    CQvsStringW path;
    int view = 0;
  };
  // The predefined root and full path of `key` (a root, or a key opened here) joined with `path`;
  // false for a handle this object did not open.
  bool Resolve(HalKey key, const CQvsStringW& path, KeyPlace* place);
  void Track(HalKey handle, const KeyPlace& place);
  // Records the value's earlier state; false when the journal refuses it.
  bool RecordValue(const KeyPlace& place, const CQvsStringW& name);

  Ref<HalAccess> m_inner;
  InstallJournal& m_journal;
  std::mutex m_lock;
  std::map<HalKey, KeyPlace> m_keys;
};

}  // namespace instlogic
