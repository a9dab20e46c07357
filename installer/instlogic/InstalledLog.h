// The installed-product log ("InstalledLog.xml"): what an installation put on its target, so
// that a later run can repair, update or remove exactly that.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "PackageItem.h"
#include "RegistryModel.h"
#include "VersionNumber.h"

namespace instlogic {

class InstalledLog {
 public:
  InstalledLog() { Reset(); }
  void Reset();
  // False for an empty buffer and for a document it cannot read; the features and pending paths
  // are replaced by what the document lists.
  bool Load(const std::vector<uint8_t>& bytes);
  void WriteXml(std::vector<uint8_t>* bytes) const;

  int GetFeatureCount() const { return static_cast<int>(m_features.size()); }
  Ref<Feature> GetFeature(int index) const { return m_features.at(static_cast<size_t>(index)); }
  Ref<Feature> FindFeature(const CQvsStringW& name) const;
  // A feature of the same name is replaced; the new one goes to the end.
  void AddFeature(const Ref<Feature>& feature);
  void RemoveFeature(const Ref<Feature>& feature);

  // The version of the installer that wrote the log read ("3.0" for a fresh log).
  const VersionNumber& GetWriterVersion() const { return m_writerVersion; }
  const CQvsStringW& GetProgramName() const { return m_programName; }
  void SetProgramName(const CQvsStringW& name) { m_programName = name; }
  const CQvsStringW& GetTargetDir() const { return m_targetDir; }
  void SetTargetDir(const CQvsStringW& dir) { m_targetDir = dir; }
  const VersionNumber& GetProgramVersion() const { return m_programVersion; }
  void SetProgramVersion(const VersionNumber& v) { m_programVersion = v; }
  void SetRevisionNumber(const VersionNumber& v) { m_revision = v; }
  bool IsDailyBuild() const { return m_dailyBuild; }
  void SetDailyBuild(bool on) { m_dailyBuild = on; }
  const CQvsStringW& GetOwner() const { return m_owner; }
  void SetOwner(const CQvsStringW& owner) { m_owner = owner; }
  bool IsInstalledForAllUsers() const { return m_allUsers; }
  void SetInstalledForAllUsers(bool on) { m_allUsers = on; }
  uint16_t GetLanguageId() const { return m_languageId; }
  const CQvsStringW& GetLanguageName() const { return m_languageName; }
  void SetLanguage(uint16_t id, const CQvsStringW& name) {
    m_languageId = id;
    m_languageName = name;
  }
  Ref<Feature> GetEula() const { return m_eula; }
  void SetEula(const Ref<Feature>& eula) { m_eula = eula; }
  const Ref<RegistryModel>& GetSharedRegistry() const { return m_sharedRegistry; }
  void AddPendingPath(const CQvsStringW& path) { m_pending.Add(path); }
  int GetPendingPathCount() const { return static_cast<int>(m_pending.size()); }
  const CQvsStringW& GetPendingPath(int index) const { return m_pending.at(static_cast<size_t>(index)); }
  void ClearPendingPaths() { m_pending.clear(); }
  void RemovePendingPath(int index) { m_pending.erase(m_pending.begin() + index); }

 private:
  friend class InstalledLogXmlHandler;
  VersionNumber m_writerVersion{CQvsStringW(u"3.0")};
  CQvsStringW m_programName;
  CQvsStringW m_targetDir;
  VersionNumber m_programVersion;
  VersionNumber m_revision;
  bool m_dailyBuild = false;
  std::vector<Ref<Feature>> m_features;
  Ref<RegistryModel> m_sharedRegistry;
  uint16_t m_languageId = 0;
  CQvsStringW m_languageName;
  Ref<Feature> m_eula;
  CQvsStringW m_owner;
  bool m_allUsers = false;
  CQvsStringArray m_pending;
};

}  // namespace instlogic
