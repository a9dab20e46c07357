// The named items of a package description: features with their sub-features, redistributable
// records, requirements and custom actions.
#pragma once

#include <cstdint>

#include "ContentRecords.h"
#include "FolderNode.h"
#include "InstTypes.h"
#include "RegistryModel.h"

enum PackageItemKind { kItemFeature = 0, kItemRedistributable = 1, kItemRequirement = 2, kItemCustomAction = 3 };

class PackageItem {
 public:
  virtual ~PackageItem() = default;
  virtual int GetKind() const = 0;
  // Stores the name; true.
  virtual bool SetName(const CQvsStringW& name);
  // The Name (a feature answers its full path).
  virtual CQvsStringW GetName() const { return m_name; }

  // Copies every base field, the name through SetName.
  void CopyFrom(const PackageItem& other);
  const CQvsStringW& GetPlainName() const { return m_name; }
  // The Prompt when not empty, else the Name.
  CQvsStringW GetDisplayName() const { return m_prompt.IsEmpty() ? m_name : m_prompt; }
  const CQvsStringW& GetPrompt() const { return m_prompt; }
  void SetPrompt(const CQvsStringW& t) { m_prompt = t; }
  bool IsFullInst() const { return m_fullInst; }
  void SetFullInst(bool v) { m_fullInst = v; }
  int GetPlatforms() const { return m_platforms; }
  void SetPlatforms(int mask) { m_platforms = mask; }
  uint64_t GetRequiredSpace() const { return m_reqSpace; }
  void SetRequiredSpace(uint64_t v) { m_reqSpace = v; }
  uint64_t GetCompressedSize() const { return m_compressedSize; }
  void SetCompressedSize(uint64_t v) { m_compressedSize = v; }
  const CQvsStringW& GetUrl() const { return m_url; }
  void SetUrl(const CQvsStringW& t) { m_url = t; }
  const CQvsStringW& GetDigest() const { return m_digest; }
  void SetDigest(const CQvsStringW& t) { m_digest = t; }
  int64_t GetTimestamp() const { return m_timestamp; }
  void SetTimestamp(int64_t v) { m_timestamp = v; }
  const CQvsStringW& GetVersion() const { return m_version; }
  void SetVersion(const CQvsStringW& t) { m_version = t; }

 protected:
  CQvsStringW m_name;

 private:
  CQvsStringW m_prompt;
  bool m_fullInst = true;
  int m_platforms = -1;
  uint64_t m_reqSpace = 0;
  uint64_t m_compressedSize = 0;
  CQvsStringW m_url;
  CQvsStringW m_digest;
  int64_t m_timestamp = 0;
  CQvsStringW m_version;
};

// Prefix "_" Version "_" Digest ".lzma" with every "/" turned into "_"; the prefix is the full
// path of a feature (when asked), "ExtraData/Redist/" + Name for a redistributable, else the Name.
CQvsStringW GetPayloadArchiveName(const PackageItem& item, bool useFullPath);
CQvsStringW GetPayloadArchivePath(const CQvsStringW& folder, const PackageItem& item, bool useFullPath);
// Mode 0 accepts every item, 1 only items for every platform, others none.
bool PassesPlatformFilter(int mode, const PackageItem& item);
// "OnlyPlatformIndependent" 1, "Rejected" 2, anything else 0 (case-insensitive).
int PlatformFilterModeFromName(const CQvsStringW& name);

// A package item that owns a content tree (features and custom actions).
class ContentItem : public PackageItem {
 public:
  // One top-level folder "<TARGETDIR>".
  ContentItem();
  // A top-level folder that is no target folder, or a target folder holding anything.
  virtual bool HasContent() const;

  const Ref<FolderNode>& GetContentRoot() const { return m_root; }
  int GetRootFolderCount() const { return m_root->GetChildCount(); }
  // Throws std::out_of_range for a bad index.
  Ref<FolderNode> GetRootFolder(int index) const;
  void AddRootFolder(const Ref<FolderNode>& folder) { m_root->AddChild(folder); }
  void ClearContent() { m_root->RemoveAllChildren(); }
  int FindRootFolder(const CQvsStringW& name) const { return m_root->FindChild(name); }
  // False for an empty name; appended unless listed (exact).
  bool AddRedistName(const CQvsStringW& name);
  int GetRedistCount() const { return static_cast<int>(m_redists.size()); }
  // Throws std::out_of_range for a bad index.
  const CQvsStringW& GetRedistName(int index) const { return m_redists.at(static_cast<size_t>(index)); }
  int CountFiles() const;
  // A file node whose flags have bit 3 (8) set.
  bool HasFiles() const;
  // Base fields, clones of the other's top-level folders, then its redistributable names.
  void CopyFrom(const ContentItem& other);

 private:
  Ref<FolderNode> m_root;
  CQvsStringArray m_redists;
};

// Visibility modes and preselection codes.
int VisibilityModeFromName(const CQvsStringW& name);
CQvsStringW VisibilityModeName(int mode);
int PreselectionFromName(const CQvsStringW& name);
CQvsStringW PreselectionName(int code);
// Score of a candidate locale for a wanted one (LANGIDs); higher is better.
int LocaleMatchScore(uint16_t wanted, uint16_t candidate);

class Feature : public ContentItem {
 public:
  Feature() : m_registry(std::make_shared<RegistryModel>()) {}
  int GetKind() const override { return kItemFeature; }
  // False for an empty name or one a sibling has (case-insensitive); an equal name ignoring
  // case is kept as it is.
  bool SetName(const CQvsStringW& name) override;
  // The full path: the names of the named ancestors and this one, joined with "/".
  CQvsStringW GetName() const override;
  bool HasContent() const override;

  // With children: every child cloned and added too.
  Ref<Feature> Clone(bool withChildren) const;

  const CQvsStringW& GetDescription() const { return m_desc; }
  void SetDescription(const CQvsStringW& t) { m_desc = t; }
  int GetPreselection() const { return m_presel; }
  void SetPreselection(int v) { m_presel = v; }
  int GetVisibilityMode() const { return m_mode; }
  void SetVisibilityMode(int v) { m_mode = v; }
  bool IsInstallAsAdmin() const { return m_installAs; }
  void SetInstallAsAdmin(bool v) { m_installAs = v; }
  uint16_t GetLocaleId() const { return m_localeId; }
  void SetLocaleId(uint16_t v) { m_localeId = v; }
  bool HasLocaleId() const { return m_localeId != 0; }
  int GetUpdateState() const { return m_updateState; }
  void SetUpdateState(int v) { m_updateState = v; }
  bool AreFilesMissing() const { return m_filesMissing; }
  void SetFilesMissing(bool v) { m_filesMissing = v; }
  int GetTotalFiles() const { return m_totalFiles; }
  void SetTotalFiles(int v) { m_totalFiles = v; }
  uint64_t GetEqReqSpace() const { return m_eqReqSpace; }
  void SetEqReqSpace(uint64_t v) { m_eqReqSpace = v; }

  Feature* GetParent() const { return m_parent; }
  // False for an empty name or one a child already has (case-insensitive).
  bool AddChild(const Ref<Feature>& child);
  bool RemoveChild(const Feature* child);
  void RemoveAllChildren();
  // The first child of that name (case-insensitive), or null.
  Ref<Feature> FindChild(const CQvsStringW& name) const;
  Ref<Feature> GetChild(int index) const { return m_children.at(static_cast<size_t>(index)); }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  Ref<Feature> FindChildByLocale(uint16_t locale) const;
  // The exact locale, else the child with the best LocaleMatchScore (the first on a tie).
  Ref<Feature> FindBestChildForLocale(uint16_t locale) const;

  // Kept sorted (ordinal) without duplicates; false for an empty name.
  bool AddComponentFeature(const CQvsStringW& name);
  void ClearComponentFeatures() { m_components.clear(); }
  const CQvsStringW& GetComponentFeature(int i) const { return m_components.at(static_cast<size_t>(i)); }
  int GetComponentFeatureCount() const { return static_cast<int>(m_components.size()); }

  // Refuses a shortcut without a name.
  bool AddShortcut(const Ref<Shortcut>& s);
  void ClearShortcuts() { m_shortcuts.clear(); }
  Ref<Shortcut> GetShortcut(int i) const { return m_shortcuts.at(static_cast<size_t>(i)); }
  int GetShortcutCount() const { return static_cast<int>(m_shortcuts.size()); }
  void AddEnvironmentVar(const Ref<EnvironmentVar>& v) { if (v) m_envVars.push_back(v); }
  void ClearEnvironmentVars() { m_envVars.clear(); }
  Ref<EnvironmentVar> GetEnvironmentVar(int i) const { return m_envVars.at(static_cast<size_t>(i)); }
  int GetEnvironmentVarCount() const { return static_cast<int>(m_envVars.size()); }
  void AddFileAssociation(const Ref<FileAssociation>& a) { if (a) m_fileAssocs.push_back(a); }
  void ClearFileAssociations() { m_fileAssocs.clear(); }
  Ref<FileAssociation> GetFileAssociation(int i) const { return m_fileAssocs.at(static_cast<size_t>(i)); }
  int GetFileAssociationCount() const { return static_cast<int>(m_fileAssocs.size()); }
  void AddFeatureScript(const Ref<FeatureScript>& s) { if (s) m_scripts.push_back(s); }
  void ClearFeatureScripts() { m_scripts.clear(); }
  Ref<FeatureScript> GetFeatureScript(int i) const { return m_scripts.at(static_cast<size_t>(i)); }
  int GetFeatureScriptCount() const { return static_cast<int>(m_scripts.size()); }

  const Ref<RegistryModel>& GetRegistryModel() const { return m_registry; }
  bool HasRegistryEntries() const { return m_registry->HasEntries(); }

 private:
  CQvsStringW m_desc;
  int m_presel = 0;
  int m_mode = 1;
  bool m_installAs = false;
  uint16_t m_localeId = 0;
  int m_updateState = 0;
  bool m_filesMissing = false;
  CQvsStringArray m_components;
  std::vector<Ref<Shortcut>> m_shortcuts;
  std::vector<Ref<EnvironmentVar>> m_envVars;
  std::vector<Ref<FileAssociation>> m_fileAssocs;
  Ref<RegistryModel> m_registry;
  std::vector<Ref<FeatureScript>> m_scripts;
  Feature* m_parent = nullptr;
  std::vector<Ref<Feature>> m_children;
  int m_totalFiles = 0;
  uint64_t m_eqReqSpace = 0;
};

// Items that carry a script: requirements and redistributables (Win32 and Win64 by default).
class Scriptable : public PackageItem {
 public:
  Scriptable() { SetPlatforms(48); }
  virtual int GetDependencyCount() const { return 0; }
  // Reports a failed check and answers empty text in the base.
  virtual CQvsStringW GetDependency(int index) const;
  const CQvsStringW& GetScript() const { return m_script; }
  void SetScript(const CQvsStringW& t) { m_script = t; }

 private:
  CQvsStringW m_script;
};

class Requirement : public Scriptable {
 public:
  int GetKind() const override { return kItemRequirement; }
  // Reads an element "Requirement" whose "Parameter" children append their (non-empty) texts.
  bool LoadXml(const std::vector<uint8_t>& bytes);
  const CQvsStringArray& GetParameters() const { return m_parameters; }

 private:
  CQvsStringArray m_parameters;
};

class Redistributable : public Scriptable {
 public:
  int GetKind() const override { return kItemRedistributable; }
  int GetDependencyCount() const override { return static_cast<int>(m_dependencies.size()); }
  CQvsStringW GetDependency(int index) const override;
  // Appends a non-empty name.
  void AddDependency(const CQvsStringW& name);
  // The full name when set, else the display name.
  virtual CQvsStringW GetFullDisplayName() const;
  const CQvsStringW& GetFullName() const { return m_fullName; }
  void SetFullName(const CQvsStringW& t) { m_fullName = t; }
  const CQvsStringW& GetShortName() const { return m_shortName; }
  void SetShortName(const CQvsStringW& t) { m_shortName = t; }
  bool IsWebInstaller() const { return m_webInstaller; }
  void SetWebInstaller(bool v) { m_webInstaller = v; }

 private:
  CQvsStringArray m_dependencies;
  CQvsStringW m_fullName;
  CQvsStringW m_shortName;
  bool m_webInstaller = false;
};

// A program, script or action run at named trigger points of the installation.
class CustomAction : public ContentItem {
 public:
  int GetKind() const override { return kItemCustomAction; }
  int actionType = 1;       // 0 LaunchExecutable, 1 other, 2 FeatureScript
  int installerType = 2;    // 0 WindowsOnly, 1 ControllerOnly, 2 both (also when not given)
  int storeLocation = 0;    // 0 InsideInstaller, 1 elsewhere
  int executionMask = 15;
  CQvsStringW command;
  CQvsStringW param;
  int postInstallMode = 0;  // 0 DontShow, 1 show, 2 ShowChecked
  CQvsStringW postInstallText;
};

// Membership of the current user in the administrators (on this system: the superuser).
bool IsUserAdmin();
// The current user's login name; empty when unknown.
CQvsStringW GetCurrentUserName();
