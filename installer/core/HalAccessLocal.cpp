// The local system-operations implementation: registry, special folders and facts of the system.
// Files and folders are in HalLocalFiles.cpp, processes and the Restart Manager in
// HalLocalProcesses.cpp, shortcuts in HalLocalShortcuts.cpp.
#include "HalAccessLocal.h"

#include <mntent.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "internal/HalLocal.h"
#include "qvs_fs_path.h"
#include "IniFile.h"
#include "files.h"
#include "paths.h"
#include "qvs_log.h"
#include "registry.h"
#include "utf.h"

namespace reg = platform::registry;
namespace paths = platform::paths;
using hal_local::FromUtf8;
using hal_local::SetLastError;
using platform::WinError;

namespace {

// Key paths go through here before they reach the registry store, so callers may write either
// separator: "Software/Vendor" becomes "Software\Vendor". Value names are passed on without it,
// because a slash can be a real character in a value name.
std::u16string RegistryPath(const CQvsStringW& path) {
  std::u16string text(path.View());
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

// Turns a WinError into the bool the interface returns. The error is stored on success too, so a
// later success overwrites an earlier failure; a caller must read GetLastError before its next
// call.
bool Report(WinError error) {
  SetLastError(error);
  return error == platform::kErrorSuccess;
}

std::string XdgData(const char* sub) { return paths::XdgBaseFolder(paths::XdgBase::kData) + "/" + sub; }

// The folder of a CSIDL number on this system: the user's folders are XDG folders, the machine's
// folders lie under the system root. Empty for a number without a folder here.
std::string SpecialFolder(int csidl) {
  const std::string root = paths::SystemRoot();
  switch (csidl) {
    case 0:   // desktop
    case 16:  // desktop folder
      return paths::UserFolderPath(paths::UserFolder::kDesktop);
    // The start menu and its programs folder share one folder here, as do the two common ones
    // below.
    case 2:   // start-menu programs
    case 11:  // start menu
      return XdgData("applications");
    case 5:  // documents
      return paths::UserFolderPath(paths::UserFolder::kDocuments);
    case 7:  // start-up programs
      return paths::XdgBaseFolder(paths::XdgBase::kConfig) + "/autostart";
    case 13: return paths::UserFolderPath(paths::UserFolder::kMusic);
    case 14: return paths::UserFolderPath(paths::UserFolder::kVideos);
    case 20: return XdgData("fonts");
    case 21: return paths::UserFolderPath(paths::UserFolder::kTemplates);
    case 22:  // common start menu
    case 23:  // common programs
      return root + "/applications";
    case 24: return root + "/autostart";
    case 25: return root + "/common-desktop";
    // Roaming and local data are one folder here, so a file written under one number is also found
    // under the other, and equal names collide.
    case 26:  // roaming application data
    case 28:  // local application data
      return paths::XdgBaseFolder(paths::XdgBase::kData);
    case 32: return paths::XdgBaseFolder(paths::XdgBase::kCache);
    case 35: return paths::CommonAppDataFolder();
    case 36: return root + "/windows";
    case 37: return root + "/windows/system32";
    case 38:  // program files
    case 42:  // 32-bit program files: one folder for both here
      return paths::ProgramFilesFolder();
    case 39: return paths::UserFolderPath(paths::UserFolder::kPictures);
    case 40: return paths::HomeFolder();
    case 41: return root + "/windows/syswow64";
    case 43:  // common program files
    case 44:
      return paths::ProgramFilesFolder() + "/common-files";
    case 45: return root + "/common-templates";
    case 46: return root + "/common-documents";
    default: return {};
  }
}

}  // namespace

HalAccessWin32::HalAccessWin32() = default;
HalAccessWin32::~HalAccessWin32() = default;

uint32_t HalAccessWin32::GetLastError() { return hal_local::LastError(); }

// --- System and folders ---

int HalAccessWin32::GetDrives(CQvsStringArray* drives) {
  // A null list is the only case that gives -1; otherwise the result is the number of entries in
  // the list.
  if (!drives) return -1;
  drives->clear();
  // The root is entered before the mount table is read, so the list has at least "/" even when the
  // table cannot be opened.
  std::vector<std::string> roots = {"/"};
  if (FILE* table = ::setmntent("/proc/self/mounts", "r")) {
    struct mntent entry{};
    // The strings of an entry point into this buffer and are overwritten by the next getmntent_r
    // call, which is why they are copied into std::string at once.
    char buffer[4096];
    while (::getmntent_r(table, &entry, buffer, sizeof buffer)) {
      const std::string device = entry.mnt_fsname;
      const std::string dir = entry.mnt_dir;
      // Fixed drives: file systems on a block device, not the read-only images of loop devices.
      if (device.rfind("/dev/", 0) != 0 || device.rfind("/dev/loop", 0) == 0) continue;
      // Every root ends in one slash: "/mnt/data" becomes "/mnt/data/", while "/" stays as it is
      // and so matches the entry added first.
      roots.push_back(dir.size() > 1 && dir.back() != '/' ? dir + "/" : dir);
    }
    ::endmntent(table);
  }
  // A folder can occur more than once in the mount table. The set drops repeats, while the loop
  // over the vector keeps the order, with "/" first.
  std::set<std::string> seen;
  for (const std::string& root : roots) {
    if (seen.insert(root).second) drives->Add(FromUtf8(root));
  }
  return static_cast<int>(drives->size());
}

// On failure neither output is written. Either pointer may be null when the caller wants just one
// of the numbers.
bool HalAccessWin32::GetStoreInformation(const CQvsStringW& path, uint64_t* totalBytes, uint64_t* freeBytes) {
  platform::files::FreeSpace space;
  if (!Report(platform::files::GetFreeSpace(hal_local::PosixPath(path), &space))) return false;
  if (totalBytes) *totalBytes = space.total;
  if (freeBytes) *freeBytes = space.available;
  return true;
}

bool HalAccessWin32::GetOSVersion(uint32_t* major, uint32_t* minor, uint32_t* servicePackMajor, bool* isServer) {
  // These defaults stand when the variable is unset or empty; an empty setting is not an error.
  uint32_t parts[3] = {10, 0, 0};
  bool ok = true;
  const char* setting = std::getenv(kOsVersionVariable);
  if (setting && *setting) {
    // "major.minor" or "major.minor.servicepack", decimal numbers.
    parts[0] = parts[1] = parts[2] = 0;
    // Counts the parts read so far. For "6.1" the first pass stores 6 and steps over the dot, the
    // second stores 1 and stops at the end of the text, leaving count at 2 and the service pack at
    // 0.
    int count = 0;
    const char* p = setting;
    while (ok && count < 3) {
      if (*p < '0' || *p > '9') {
        ok = false;
        break;
      }
      // The digit loop stops as soon as the value passes 0xFFFF, so it cannot exceed 65535 * 10 +
      // 9 = 655359 and a long run of digits cannot overflow.
      uint64_t value = 0;
      while (*p >= '0' && *p <= '9' && value <= 0xFFFF) value = value * 10 + (*p++ - '0');
      if (value > 0xFFFF) ok = false;
      parts[count++] = static_cast<uint32_t>(value);
      if (*p == '\0') break;
      if (*p++ != '.') ok = false;
    }
    if (*p != '\0' || count < 2) ok = false;
  }
  // A malformed setting yields 0.0.0, not the default or a half-read version. The outputs are
  // written in this case as well, so the caller must look at the result.
  if (!ok) parts[0] = parts[1] = parts[2] = 0;
  if (major) *major = parts[0];
  if (minor) *minor = parts[1];
  if (servicePackMajor) *servicePackMajor = parts[2];
  if (isServer) *isServer = false;
  SetLastError(ok ? platform::kErrorSuccess : platform::kErrorInvalidParameter);
  return ok;
}

bool HalAccessWin32::Is64bitOS() {
  struct utsname name{};
  // If uname fails, the pointer size of this process decides instead.
  if (::uname(&name) != 0) return sizeof(void*) == 8;
  const std::string machine = name.machine;
  // "x86_64", "aarch64" and "ppc64le" contain "64"; "s390x" is a 64-bit machine whose name does
  // not, so it is named separately.
  return machine.find("64") != std::string::npos || machine == "s390x";
}

bool HalAccessWin32::GetSpecialFolderPath(int csidl, CQvsStringW* path) {
  if (path) path->Empty();
  // For example 0x8023 & 0xFF is 0x23, or 35, the common application data folder. The flags are
  // dropped without being acted on, so no folder is created here.
  const std::string folder = SpecialFolder(csidl & 0xFF);  // the high byte holds flags
  if (folder.empty()) {
    SetLastError(platform::kErrorFileNotFound);
    return false;
  }
  CQvsStringW text = FromUtf8(folder);
  // The path is handed out with a closing separator, so callers can append a name directly. One
  // that already ends in either kind of slash gets no second one.
  if (!text.IsEmpty() && text.GetAt(text.GetLength() - 1) != u'/' && text.GetAt(text.GetLength() - 1) != u'\\') {
    text += u'/';
  }
  if (path) *path = text;
  return true;
}

// The output is emptied first and stays empty on failure; on success it ends in "/". The reason
// for a refusal goes to the log because the caller gets just the error code.
bool HalAccessWin32::GetTempPath(CQvsStringW* path) {
  if (path) path->Empty();
  const paths::FolderResult temp = paths::TempFolder();
  if (!temp) QvsLogPrintfA("The temporary folder is refused: %s", temp.reason.c_str());
  if (!Report(temp.error)) return false;
  if (path) *path = FromUtf8(temp.path + "/");
  return true;
}

// The storage name has no influence here. If the lookup fails the returned string is empty, since
// GetSpecialFolderPath clears its output first.
CQvsStringW HalAccessWin32::GetProgramPath(const CQvsStringW&) {
  CQvsStringW path;
  GetSpecialFolderPath(kCsidlProgramFiles, &path);
  return path;
}

CQvsStringW HalAccessWin32::GetPredefinedInstallPath(bool forAllUsers) {
  if (forAllUsers) return GetProgramPath(CQvsStringW());
  CQvsStringW path;
  GetSpecialFolderPath(kCsidlAppData, &path);
  return path;
}

CQvsStringW HalAccessWin32::GetInstallerPath() {
  CQvsStringW base;
  // The fallback keeps the result from becoming a relative path when the folder lookup fails.
  if (!GetSpecialFolderPath(kCsidlCommonAppData, &base)) base = u"C:/";
  return qvs_fs::JoinPath(base, u"Quorvane\\_QuorvaneSuperInstaller");
}

int32_t HalAccessWin32::IdentifyDevice(int32_t* type) {
  int32_t kind = kDeviceTypeWin32;
  if (Is64bitOS()) {
    kind = kDeviceTypeWin64;
    CQvsStringW family;
    // The registry value comes first; the firmware file is read just when that read fails. A
    // registry value that names another family is therefore final.
    if (!ReadRegistryStringValue(kHalKeyLocalMachine, u"HARDWARE\\DESCRIPTION\\System\\BIOS", kRegViewDefault,
                                 u"SystemFamily", &family)) {
      // The firmware's own record of the same fact.
      std::ifstream in("/sys/class/dmi/id/product_family");
      std::string line;
      if (in && std::getline(in, line)) family = FromUtf8(line);
    }
    // Compares the first seven characters, so a longer family name such as "KT-7400 B" matches
    // too. The test is made on 64-bit systems only.
    if (family.Left(7) == u"KT-7400") kind = kDeviceTypeTabletController;
  }
  if (type) *type = kind;
  return kDeviceConnected;
}

bool HalAccessWin32::Reconnect() { return true; }
bool HalAccessWin32::IsRemote() { return false; }

bool HalAccessWin32::WriteIniKey(const CQvsStringW& file, const CQvsStringW& section, const CQvsStringW& key,
                                 const CQvsStringW& value) {
  return Report(WriteIniValue(hal_local::PosixPath(file), section.View(), key.View(), value.View()));
}

// --- Registry ---

uint32_t HalAccessWin32::GetRegistryViewFlags(int view) {
  // An unknown view number ends at the last return and is treated like the default view.
  if (view == kRegViewDefault || !Is64bitOS()) return 0;
  if (view == kRegViewForce32) return reg::KEY_WOW64_32KEY;
  if (view == kRegViewForce64) return reg::KEY_WOW64_64KEY;
  return 0;
}

// On success the caller owns the handle and must give it to RegCloseKey. With a null `key` the
// call just makes sure that the key exists, and the handle is closed at once so it does not leak.
bool HalAccessWin32::RegCreateKey(HalKey root, const CQvsStringW& path, int view, HalKey* key) {
  reg::HKEY result{};
  if (!Report(reg::RegCreateKeyEx(reg::HKEY{root}, RegistryPath(path), reg::KEY_WRITE | GetRegistryViewFlags(view),
                                  &result))) {
    return false;
  }
  if (key) *key = result.value;
  else reg::RegCloseKey(result);
  return true;
}

bool HalAccessWin32::RegOpenKey(HalKey root, const CQvsStringW& path, int view, int mode, HalKey* key) {
  // Any mode other than kRegModeWrite opens the key for reading.
  const reg::REGSAM access = (mode == kRegModeWrite ? 0x2001F : reg::KEY_READ) | GetRegistryViewFlags(view);
  reg::HKEY result{};
  if (!Report(reg::RegOpenKeyEx(reg::HKEY{root}, RegistryPath(path), access, &result))) return false;
  if (key) *key = result.value;
  else reg::RegCloseKey(result);
  return true;
}

// A key is empty when it has neither subkeys nor values. A key that cannot be opened makes the
// call fail and leaves `empty` unwritten, so a missing key is not reported as an empty one.
bool HalAccessWin32::RegKeyIsEmpty(HalKey root, const CQvsStringW& path, int view, bool* empty) {
  HalKey key = 0;
  if (!RegOpenKey(root, path, view, kRegModeReadOnly, &key)) return false;
  reg::KeyInfo info;
  const bool ok = Report(reg::RegQueryInfoKey(reg::HKEY{key}, &info));
  if (ok && empty) *empty = info.sub_keys == 0 && info.values == 0;
  // Closed through the registry function, not the member RegCloseKey, whose Report would replace
  // the error of the query.
  reg::RegCloseKey(reg::HKEY{key});
  return ok;
}

// Callers count `index` up from 0 until the call returns false. The outputs are cleared first, so
// no name from an earlier round survives a failure.
bool HalAccessWin32::RegEnumKeys(HalKey key, uint32_t index, CQvsStringW* name, CQvsStringW* className) {
  if (name) name->Empty();
  if (className) className->Empty();  // the store keeps no key classes
  std::u16string text;
  if (!Report(reg::RegEnumKeyEx(reg::HKEY{key}, index, &text))) return false;
  if (name) *name = CQvsStringW(std::u16string_view(text));
  return true;
}

bool HalAccessWin32::RegEnumValues(HalKey key, uint32_t index, CQvsStringW* name, uint32_t* type) {
  if (name) name->Empty();
  if (type) *type = 0;
  // Just the name and type are collected; the data pointers are passed as null, and RegQueryValue
  // fetches the content by name.
  std::u16string text;
  uint32_t kind = 0;
  // Every failure ends the enumeration (a bad handle must not keep a caller's loop going).
  if (!Report(reg::RegEnumValue(reg::HKEY{key}, index, &text, &kind, nullptr, nullptr))) return false;
  if (name) *name = CQvsStringW(std::u16string_view(text));
  if (type) *type = kind;
  return true;
}

bool HalAccessWin32::RegQueryValue(HalKey key, const CQvsStringW& valueName, uint32_t* type, uint8_t* data,
                                   uint32_t* size) {
  return Report(reg::RegQueryValueEx(reg::HKEY{key}, valueName.View(), type, data, size));
}

bool HalAccessWin32::RegSetValue(HalKey key, const CQvsStringW& valueName, uint32_t type, const uint8_t* data,
                                 uint32_t size) {
  return Report(reg::RegSetValueEx(reg::HKEY{key}, valueName.View(), type, data, size));
}

bool HalAccessWin32::RegDeleteKey(HalKey root, const CQvsStringW& path, int view) {
  // A key asked for in one view is deleted in that view only, never in the other one instead.
  const uint32_t flags = GetRegistryViewFlags(view);
  const std::u16string keyPath = RegistryPath(path);
  // Without view flags, for the default view or a system that is not 64-bit, the plain delete is
  // used.
  return Report(flags ? reg::RegDeleteKeyEx(reg::HKEY{root}, keyPath, flags)
                      : reg::RegDeleteKey(reg::HKEY{root}, keyPath));
}

bool HalAccessWin32::RegDeleteValue(HalKey key, const CQvsStringW& valueName) {
  return Report(reg::RegDeleteValue(reg::HKEY{key}, valueName.View()));
}

// Closing also sets the last error, so after a failed registry call read GetLastError before
// closing the key.
bool HalAccessWin32::RegCloseKey(HalKey key) { return Report(reg::RegCloseKey(reg::HKEY{key})); }
