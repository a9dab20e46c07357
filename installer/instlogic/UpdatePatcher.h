// What the update server offers, applied to the package: the parsed bulletin marks package
// features the server publishes in a newer form as changed and adds features the package does
// not know. The update questions of a run (a newer program version, feature updates, a newer full
// installer) and the result file "update_info.xml" of the update check are answered here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "InstalledLog.h"
#include "PackageDescription.h"
#include "UpdateBulletin.h"

namespace instlogic {

// Update state of a package feature.
enum FeatureUpdateState : int { kFeatureUnchanged = 0, kFeatureChanged = 1, kFeatureNew = 2 };

class UpdatePatcher {
 public:
  // The bulletin's relative addresses resolve against `baseAddress` (the bulletin's own address).
  UpdatePatcher(PackageDescription& package, const CQvsStringW& baseAddress);

  // Replaces the bulletin by the one in `bytes`; false when they hold no readable bulletin.
  bool ParseBulletin(const std::vector<uint8_t>& bytes);
  // The bulletin has a program entry.
  bool HasOnlineData() const { return m_bulletin && m_bulletin->GetFirstEntry() != nullptr; }
  // Adds the features the package lacks (update state 2) and, with `useOnlineFeatures`, copies
  // newer records over package features (update state 1). False without a program entry.
  bool ApplyBulletin(bool useOnlineFeatures);
  const UpdateBulletin* GetBulletin() const { return m_bulletin.get(); }
  // The document last parsed (empty when it did not parse), as a later run keeps it.
  const std::vector<uint8_t>& GetBulletinBytes() const { return m_bytes; }

 private:
  PackageDescription& m_package;
  CQvsStringW m_baseAddress;
  std::unique_ptr<UpdateBulletin> m_bulletin;
  std::vector<uint8_t> m_bytes;
};

// A bulletin whose address does not end in ".xml" travels compressed: LZMA-alone bytes followed
// by the 20-byte SHA-1 of those bytes. Replaces `bytes` by the checked and unpacked document;
// false when the digest does not match or the bytes do not unpack. ".xml" is taken as it is.
bool UnwrapBulletin(const CQvsStringW& address, std::vector<uint8_t>* bytes);

// The full installer the running installer would update to.
struct AvailableUpdate {
  const BulletinInstaller* entry = nullptr;
  int revision = 0;
  // The revision fits the running installer's platform and type exactly.
  bool mayBeOffered = false;
};

// A later version entry (the bulletin lists at least two) with a full installer for the target
// platform; false when there is none.
bool FindAvailableUpdate(const UpdateBulletin& bulletin, int installerPlatform, int installerType, int targetPlatform,
                         AvailableUpdate* update);

// The version entry is newer than the package's program version and lists the installed language
// (any language when the installation recorded none).
bool IsNewerProgramVersion(const AvailableUpdate& update, const PackageDescription& package, uint16_t installedLanguage);

// Whether a package feature marked by ApplyBulletin replaces an installed feature of the same
// name. Marked features that replace nothing installed are set back to unchanged.
bool HasFeatureUpdates(PackageDescription& package, const InstalledLog& installed);

// The features below "Feature" that the bulletin added (update state 2) and that a run without a
// user installs: preselected or required.
std::vector<Ref<Feature>> GetNewPreselectedFeatures(PackageDescription& package);
// The document "update_info.xml": an optional newer version ("newversion", with
// installerPresent="No" when the installer revision does not fit exactly), then one "feature"
// record per marked feature below "Feature", the installer's own record when `installerUpdate`,
// then those below "ExtraData". `now` stamps the installer's record.
std::vector<uint8_t> BuildUpdateInfo(const PackageDescription& package, const InstalledLog& installed,
                                     const AvailableUpdate* newerVersion, bool installerUpdate, int64_t now);

}  // namespace instlogic
