// The local system-operations object with a few answers replaced, so the model's helpers can be
// tested in a temporary folder: special folders, drives, device, OS version and registry values.
#pragma once

#include <map>

#include "HalAccessLocal.h"
#include "TestText.h"

class HalTestDouble : public HalAccessWin32 {
 public:
  bool GetSpecialFolderPath(int csidl, CQvsStringW* path) override {
    auto it = folders.find(csidl);
    // An id that is not in folders fails and leaves *path as it was.
    if (it == folders.end()) return false;
    *path = it->second;
    return true;
  }
  int GetDrives(CQvsStringArray* list) override {
    *list = drives;
    return static_cast<int>(drives.size());
  }
  // The answer is connected whatever deviceType holds; only the reported type can vary.
  int32_t IdentifyDevice(int32_t* type) override {
    *type = deviceType;
    return kDeviceConnected;
  }
  bool GetOSVersion(uint32_t* major, uint32_t* minor, uint32_t* sp, bool* server) override {
    *major = osMajor;
    *minor = 0;
    *sp = 0;
    *server = false;
    return true;
  }
  bool ReadRegistryDwordValue(HalKey, const CQvsStringW&, int, const CQvsStringW& name, uint32_t* value) override {
    // The lookup is by value name alone, so one entry answers under any root key and path; an
    // unknown name writes 0 and returns false.
    auto it = dwords.find(N(name));
    *value = it == dwords.end() ? 0 : it->second;
    return it != dwords.end();
  }
  bool ReadRegistryMultiStringValue(HalKey, const CQvsStringW& path, int, const CQvsStringW& name,
                                    CQvsStringArray* texts) override {
    // The count and the path are recorded before the lookup, so a failed read shows in both.
    ++multiStringReads;
    lastMultiStringPath = N(path);
    auto it = multiStrings.find(N(name));
    // Cleared before the early return, so a failed read does not leave texts from an earlier one.
    texts->clear();
    if (it == multiStrings.end()) return false;
    *texts = it->second;
    return true;
  }

  std::map<int, CQvsStringW> folders;
  CQvsStringArray drives;
  int32_t deviceType = kDeviceTypeWin32;
  uint32_t osMajor = 10;
  std::map<std::string, uint32_t> dwords;
  std::map<std::string, CQvsStringArray> multiStrings;
  int multiStringReads = 0;
  std::string lastMultiStringPath;
};
