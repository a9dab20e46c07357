// What the update server published for the product: version entries with their full installers
// and features, bootstrap (empty) installers, installer language packs. Filled by LoadXml from
// the bulletin document; every address in it is an absolute http(s) address.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Definition.h"
#include "PackageItem.h"
#include "VersionNumber.h"

struct FullInstallerRecord {
  int installerType = 0;
  int installerPlatform = 0;
  int platformMask = 0;
  CQvsStringW url;
  uint64_t size = 0;
  // SHA-1 of the installer file; a record without one is never started.
  CQvsStringW digest;
};

struct EmptyInstallerRecord {
  int revision = 0;
  int platform = 0;
  uint64_t size = 0;
  CQvsStringW digest;
  int64_t timestamp = 0;  // seconds
  CQvsStringW url;
  int updateMask = 0;
};

struct InstallerLanguageRecord {
  uint16_t localeId = 0;
  CQvsStringW digest;
  CQvsStringW url;
};

// The features of a version entry or of one of its merge projects.
struct BulletinFeatureContainer {
  std::vector<Ref<Feature>> features;
};

struct BulletinMergeProject : BulletinFeatureContainer {
  CQvsStringW name;
};

// One version entry of the bulletin.
class BulletinInstaller : public BulletinFeatureContainer {
 public:
  VersionNumber version;
  VersionNumber revision;
  CQvsStringW releaseNotes;
  std::vector<FullInstallerRecord> fullInstallers;
  std::vector<uint16_t> locales;
  DefinitionList definitions;  // installer variables and user folders
  std::vector<std::unique_ptr<BulletinMergeProject>> mergeProjects;

  const FullInstallerRecord& GetRevision(int index) const { return fullInstallers.at(static_cast<size_t>(index)); }
  int GetLocaleCount() const { return static_cast<int>(locales.size()); }
  uint16_t GetLocale(int index) const { return locales.at(static_cast<size_t>(index)); }
  // The full installer that best fits the running installer (platform and type) among those
  // built for the target platform; false when none is built for it.
  bool FindBestRevision(int installerPlatform, int installerType, int targetPlatform, int* index, bool* platformMatches) const;
};

class UpdateBulletin {
 public:
  // 0 all items, 1 only platform-independent items, 2 none.
  int platformFilterMode = 0;
  std::vector<std::unique_ptr<BulletinInstaller>> entries;
  std::vector<std::unique_ptr<EmptyInstallerRecord>> emptyInstallers;
  std::vector<std::unique_ptr<InstallerLanguageRecord>> languages;
  VersionNumber installerVersion;

  // Reads a bulletin found at `baseAddress` (relative addresses are resolved against it). With
  // `sortFeatures` each version's own features are ordered by name. True when the document was
  // read and holds at least one version entry.
  static bool LoadXml(const std::vector<uint8_t>& bytes, UpdateBulletin& bulletin, const CQvsStringW& baseAddress, bool sortFeatures);

  bool HasMultipleEntries() const { return entries.size() >= 2; }
  // The program entry; null when there is none.
  BulletinInstaller* GetFirstEntry() const { return entries.empty() ? nullptr : entries.front().get(); }
  // The first empty installer of that platform; null when none.
  const EmptyInstallerRecord* FindEntryById(int platform) const;
  int GetLanguageCount() const { return static_cast<int>(languages.size()); }
  const InstallerLanguageRecord& GetLanguage(int index) const { return *languages.at(static_cast<size_t>(index)); }
  // Download address of the first language pack of that locale; empty when none.
  CQvsStringW GetLanguageUrl(uint16_t localeId) const;
  CQvsStringW GetVersionText() const { return installerVersion.ToString(); }
  // The first entry after the program entry with a full installer for the target platform.
  BulletinInstaller* FindMatchingInstaller(int installerPlatform, int installerType, int targetPlatform) const;
};
