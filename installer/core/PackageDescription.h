// The in-memory package: what the installer carries and how to install it.
#pragma once

#include <map>
#include <string>

#include "Banner.h"
#include "Definition.h"
#include "InstallerConfiguration.h"
#include "PackageItem.h"
#include "ProjectSettings.h"

// The settings and requirements of one platform; the settings inherit the package's.
class PlatformConfig {
 public:
  PlatformConfig(int platformId, const ProjectSettings* baseSettings) : m_id(platformId), m_settings(baseSettings) {}
  PlatformConfig(const PlatformConfig&) = delete;
  PlatformConfig& operator=(const PlatformConfig&) = delete;
  int GetPlatformId() const { return m_id; }
  ProjectSettings& GetSettings() { return m_settings; }
  const ProjectSettings& GetSettings() const { return m_settings; }
  // False for an empty name; otherwise stores or replaces the parameter.
  bool AddRequirement(const CQvsStringW& name, const CQvsStringW& parameter);
  // Clear the list and append the names, or the parameters, in name (ordinal) order.
  void GetRequirementNames(CQvsStringArray* names) const;
  void GetRequirementParams(CQvsStringArray* params) const;

 private:
  int m_id;
  ProjectSettings m_settings;
  std::map<std::u16string, CQvsStringW> m_requirements;
};

// A language feature template: which language features a package has and how to install them.
class LanguageTemplate {
 public:
  // Matches the file-name part of `name` against the file-name part of the pattern.
  bool Match(const CQvsStringW& name, uint16_t* locale) const;
  bool IsMain() const { return isMain; }
  void SetMain(bool v) { isMain = v; }

  CQvsStringW featureName;
  CQvsStringW pattern;
  int iniGeneration = 0;
  bool isMain = false;
  int installMode = 0;  // 0 SelLanguageOnly, 1 UserSelectOthers, 2 InstallAll
  CQvsStringW installScript;
  CQvsStringW uninstallScript;
};

// Matches a name against a language pattern: "%d"/"%D" read a decimal locale id, "%5" a culture
// code of the language table, "*x" skips to the next "x"; other characters compare without
// regard to case. Both texts must be consumed completely.
bool MatchLanguagePattern(const CQvsStringW& name, const CQvsStringW& pattern, uint16_t* locale);

class PackageDescription {
 public:
  PackageDescription();
  PackageDescription(const PackageDescription&) = delete;
  PackageDescription& operator=(const PackageDescription&) = delete;
  virtual ~PackageDescription() = default;

  // Parses the package description XML into this model. False for an empty buffer or a failed
  // parse (the model then holds whatever was read). `includeFiles` (may be null) receives the
  // IncludeFile names on success.
  bool Load(const std::vector<uint8_t>& bytes, CQvsStringArray* includeFiles = nullptr);

  ProjectSettings& GetSettings() { return m_settings; }
  const ProjectSettings& GetSettings() const { return m_settings; }
  const Ref<Feature>& GetRoot() const { return m_root; }
  Ref<Feature> GetFeatureRoot() const { return m_root->FindChild(u"Feature"); }
  Ref<Feature> GetExtraDataRoot() const { return m_root->FindChild(u"ExtraData"); }
  Ref<Feature> GetEulaItem() const;
  // "feature/Tools/Viewer": each part looked up among the children (case-insensitive).
  Ref<Feature> FindItemByPath(const CQvsStringW& path) const;

  Ref<CustomAction> FindCustomAction(const CQvsStringW& name) const;
  void AddCustomAction(const Ref<CustomAction>& a) { m_customActions.push_back(a); }
  int GetCustomActionCount() const { return static_cast<int>(m_customActions.size()); }
  Ref<CustomAction> GetCustomAction(int i) const { return m_customActions.at(static_cast<size_t>(i)); }

  void AddLanguageTemplate(const Ref<LanguageTemplate>& t) { m_languageTemplates.push_back(t); }
  int GetLanguageTemplateCount() const { return static_cast<int>(m_languageTemplates.size()); }
  Ref<LanguageTemplate> GetLanguageTemplate(int i) const { return m_languageTemplates.at(static_cast<size_t>(i)); }
  void AddBanner(const Ref<Banner>& b) { m_banners.push_back(b); }
  int GetBannerCount() const { return static_cast<int>(m_banners.size()); }
  Ref<Banner> GetBanner(int i) const { return m_banners.at(static_cast<size_t>(i)); }
  int GetBannerInterval() const { return m_bannerInterval; }
  void SetBannerInterval(int ms) { m_bannerInterval = ms; }
  void AddBuildConfiguration(const Ref<InstallerInfo>& c) { m_buildConfigs.push_back(c); }
  int GetBuildConfigurationCount() const { return static_cast<int>(m_buildConfigs.size()); }
  Ref<InstallerInfo> GetBuildConfiguration(int i) const { return m_buildConfigs.at(static_cast<size_t>(i)); }
  DefinitionList& GetDefinitions() { return m_definitions; }
  const DefinitionList& GetDefinitions() const { return m_definitions; }

  int GetPlatformConfigCount() const { return static_cast<int>(m_platforms.size()); }
  Ref<PlatformConfig> GetPlatformConfig(int i) const { return m_platforms.at(static_cast<size_t>(i)); }
  int FindPlatformConfigIndex(int platformId) const;
  Ref<PlatformConfig> GetOrCreatePlatformConfig(int platformId);

  const CQvsStringW& GetCustomActionSequenceText() const { return m_sequence; }
  void SetCustomActionSequence(const CQvsStringW& text) { m_sequence = text; }
  // The names listed for a trigger ("[TRIGGER]a,b;"); true when any.
  bool GetCustomActionSequence(const CQvsStringW& trigger, CQvsStringArray* names) const;
  bool GetAllSequencedCustomActions(CQvsStringArray* names) const;

  // Further descriptions whose language templates count as this package's own (not owned).
  void AddLinkedDescription(const PackageDescription* other) { m_linked.push_back(other); }
  void CollectLanguageTemplates(std::vector<Ref<LanguageTemplate>>* list) const;
  Ref<LanguageTemplate> GetMainLanguageTemplate() const;
  Ref<Feature> GetSelectedLanguageFeature() const;

  // Takes over the other's sequence text, banner interval, platform settings and requirements,
  // settings and definitions; returns the number of definitions.
  int CopyFrom(const PackageDescription& other);

 private:
  ProjectSettings m_settings;
  Ref<Feature> m_root;
  std::vector<Ref<PlatformConfig>> m_platforms;
  std::vector<Ref<LanguageTemplate>> m_languageTemplates;
  std::vector<Ref<CustomAction>> m_customActions;
  std::vector<Ref<Banner>> m_banners;
  std::vector<Ref<InstallerInfo>> m_buildConfigs;
  DefinitionList m_definitions;
  CQvsStringW m_sequence;
  int m_bannerInterval = 15000;
  std::vector<const PackageDescription*> m_linked;
};
