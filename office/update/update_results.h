// What the installer's update check found, read from the two small XML files it writes:
// "update_info.xml" (the result of a check) and "_install.xml" (where the kept installer lies).
// Both are read without resolving any reference outside the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace office_update {

// Result codes of the readers.
inline constexpr uint32_t kReadOk = 0;
inline constexpr uint32_t kReadFailed = 0x80004005;  // missing file, element or attribute

struct NewVersionInfo {
  int32_t major = 0;
  int32_t minor = 0;
  std::u16string releaseNotes;
  // "major.minor".
  std::u16string GetVersionText() const;
};

// Change types of a feature update.
enum FeatureChangeType : int { kChangeOther = 0, kChangeNew = 2, kChangeNewInstalled = 3, kChangeNewKnown = 4 };

struct FeatureUpdate {
  std::u16string name;
  std::u16string description;
  int64_t timestamp = 0;  // seconds since 1970 (UTC); 0: none
  std::u16string digest;
  int changeType = kChangeOther;
};

class UpdateCheckResults {
 public:
  std::vector<NewVersionInfo> newVersions;
  std::vector<FeatureUpdate> featureUpdates;

  bool IsEmpty() const { return newVersions.empty() && featureUpdates.empty(); }
  // Appends what "update_info.xml" at `path` lists. On a failure the records read before it
  // stay appended and the code says why (kReadFailed for anything missing).
  uint32_t ReadUpdateInfo(const std::string& path);
};

// The text of "data/Path" in "_install.xml"; `*installerPath` is changed only on success.
uint32_t ReadInstallerPath(const std::string& path, std::u16string* installerPath);

// The text read as a signed 64-bit decimal; 0 when it is empty or not a number.
int64_t ParseTimestamp(const std::u16string& text);
// "5.2.1" gives 5 and 2: the non-empty parts between dots, each read like strtol with base 0
// (a leading "0x" is hexadecimal, a leading "0" octal); a missing part gives 0.
void SplitVersion(const std::u16string& text, int32_t* major, int32_t* minor);

}  // namespace office_update
