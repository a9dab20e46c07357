// Project settings of the packaged program: texts under small integer ids, with a parent level to
// fall back on. Every chain ends in one process-wide default level. Getters expand installer
// variables in what they return.
#pragma once

#include <map>

#include "InstTypes.h"
#include "VersionNumber.h"

enum ProjectSettingId {
  kSettingOutputFolder = 0,
  kSettingProgramName = 5,
  kSettingProgramShortName = 6,
  kSettingProgramUuid = 7,
  kSettingAuthor = 8,
  kSettingCopyright = 9,
  kSettingCabProvider = 10,
  kSettingCabProgramName = 11,
  kSettingBkGndTheme = 12,
  kSettingAllowWipe = 13,
  kSettingWipeExceptions = 14,
  kSettingWipeExtraFolders = 15,
  kSettingMergeProject = 16,
  kSettingProgramVersion = 17,
  kSettingPackageUuid = 18,
  kSettingLiveUpdateUrl = 19,
  kSettingLiveUpdateUrlDailyBuild = 20,
  kSettingRedistributablesOnline = 21,
  kSettingRedistributablesPrimaryUrl = 22,
  kSettingRedistributablesSecondaryUrl = 23,
  kSettingInstallFolderWindows = 24,
  kSettingInstallFolderMobile = 25,
  kSettingReleaseNotes = 26,
  kSettingDailyBuild = 27,
  kSettingRevisionNumber = 28,
  kSettingRevisionDate = 29,
  kSettingAllow32bitsOn64Os = 30,
  kSettingRequireAdminRights = 31,
  kSettingAvailablePlatforms = 32,
  kSettingInstallerAppIconPath = 33,
  kSettingTreatHm27AsKr310j = 34,
  kSettingOldMsiProductcode = 35,
  kSettingOldMobileCabProvider = 36,
  kSettingOldMobileCabProgramName = 37,
  kSettingOldIssFilePath = 38,
  kSettingOldMsiInstallerType = 39,
  kSettingMinOSVersion = 40,
  kSettingLaunchApp = 41,
  kSettingProgramsAndFeaturesName = 42,
  kSettingInstallerBannerVert = 51,
  kSettingUnknown = 52,
};

class ProjectSettings {
 public:
  // A null parent means the process-wide default level.
  explicit ProjectSettings(const ProjectSettings* parent = nullptr);

  // The process-wide defaults (no parent).
  static const ProjectSettings& Defaults();
  // Id 0-51 of a setting name (case-insensitive); 52 for an unknown name.
  static int IdFromName(const CQvsStringW& name);
  // Versions (17, 28) must parse with at most 3 parts; the revision date (29) must be valid.
  static bool IsValidValue(int id, const CQvsStringW& text);

  const ProjectSettings* GetParent() const { return m_parent; }
  void SetParent(const ProjectSettings* parent) { m_parent = parent; }

  // Stores the text at this level; false (nothing stored) when IsValidValue rejects it.
  bool SetValue(int id, const CQvsStringW& text);
  // The text of this level, else of the parents; empty when no level holds the id.
  CQvsStringW FindRawValue(int id) const;
  // FindRawValue with its installer variables expanded.
  CQvsStringW GetValue(int id) const;
  // The values of this level only.
  const std::map<int, CQvsStringW>& GetOwnValues() const { return m_values; }

  bool SetProgramName(const CQvsStringW& t) { return SetValue(kSettingProgramName, t); }
  bool SetAuthor(const CQvsStringW& t) { return SetValue(kSettingAuthor, t); }
  bool SetLiveUpdateUrl(const CQvsStringW& t) { return SetValue(kSettingLiveUpdateUrl, t); }
  // False when the text is no version.
  bool SetProgramVersion(const CQvsStringW& t);
  // False unless the text is a UUID (32 hex digits, optionally dashed 8-4-4-4-12 and in braces).
  bool SetProgramUuid(const CQvsStringW& t);
  bool SetBkGndTheme(int themeId);
  bool SetAvailablePlatforms(int mask);

  CQvsStringW GetProgramName() const { return GetValue(kSettingProgramName); }
  CQvsStringW GetProgramShortName() const { return GetValue(kSettingProgramShortName); }
  CQvsStringW GetProgramUuid() const { return GetValue(kSettingProgramUuid); }
  CQvsStringW GetAuthor() const { return GetValue(kSettingAuthor); }
  CQvsStringW GetCopyright() const { return GetValue(kSettingCopyright); }
  CQvsStringW GetCabProvider() const { return GetValue(kSettingCabProvider); }
  CQvsStringW GetCabProgramName() const { return GetValue(kSettingCabProgramName); }
  int GetBkGndThemeId() const;
  bool IsWipeAllowed() const { return GetValue(kSettingAllowWipe) != CQvsStringW(u"No"); }
  // WipeExceptions split at ";" with every "*" removed.
  CQvsStringArray GetWipeExceptionList() const;
  CQvsStringArray GetWipeExtraFolderList() const;
  bool IsMergeProject() const { return IsYes(kSettingMergeProject); }
  VersionNumber GetProgramVersion() const { return VersionNumber(GetValue(kSettingProgramVersion)); }
  CQvsStringW GetProgramVersionText() const { return GetValue(kSettingProgramVersion); }
  CQvsStringW GetLiveUpdateUrl() const { return GetValue(kSettingLiveUpdateUrl); }
  CQvsStringW GetRedistributablesPrimaryUrl() const { return GetValue(kSettingRedistributablesPrimaryUrl); }
  CQvsStringW GetRedistributablesSecondaryUrl() const { return GetValue(kSettingRedistributablesSecondaryUrl); }
  CQvsStringW GetInstallFolderWindows() const { return GetValue(kSettingInstallFolderWindows); }
  CQvsStringW GetInstallFolderMobile() const { return GetValue(kSettingInstallFolderMobile); }
  bool IsDailyBuild() const { return IsYes(kSettingDailyBuild); }
  VersionNumber GetRevisionNumber() const { return VersionNumber(GetValue(kSettingRevisionNumber)); }
  RevisionDate GetRevisionDate() const;
  bool Allows32bitsOn64Os() const { return IsYes(kSettingAllow32bitsOn64Os); }
  bool RequiresAdminRights() const { return IsYes(kSettingRequireAdminRights); }
  int GetAvailablePlatforms() const;
  bool TreatsHm27AsKr310j() const { return IsYes(kSettingTreatHm27AsKr310j); }
  CQvsStringW GetOldMsiProductcode() const { return GetValue(kSettingOldMsiProductcode); }
  CQvsStringW GetOldMobileCabProvider() const { return GetValue(kSettingOldMobileCabProvider); }
  CQvsStringW GetOldMobileCabProgramName() const { return GetValue(kSettingOldMobileCabProgramName); }
  int GetOldMsiInstallerKind() const { return ParseOldInstallerKind(GetValue(kSettingOldMsiInstallerType)); }
  int GetMinOSVersionId() const;
  CQvsStringW GetLaunchApp() const { return GetValue(kSettingLaunchApp); }
  CQvsStringW GetProgramsAndFeaturesName() const { return GetValue(kSettingProgramsAndFeaturesName); }
  // The first non-empty of OldMobileCabProvider, CabProvider, Author.
  CQvsStringW GetDeviceCabProvider() const;
  // The first non-empty of OldMobileCabProgramName, CabProgramName, ProgramName.
  CQvsStringW GetDeviceCabProgramName() const;

 private:
  struct DefaultsTag {};
  explicit ProjectSettings(DefaultsTag);
  bool IsYes(int id) const { return GetValue(id) == CQvsStringW(u"Yes"); }

  const ProjectSettings* m_parent;
  std::map<int, CQvsStringW> m_values;
};

// Walks the values of one level (not its parents) in id order. The first Next() stays on the
// first entry; Next() is false at the end.
class ProjectSettingsIterator {
 public:
  explicit ProjectSettingsIterator(const ProjectSettings& settings);
  bool Next();
  int GetId() const { return m_it->first; }
  // The raw text, not expanded.
  const CQvsStringW& GetValue() const { return m_it->second; }

 private:
  const std::map<int, CQvsStringW>& m_values;
  std::map<int, CQvsStringW>::const_iterator m_it;
  bool m_started = false;
};
