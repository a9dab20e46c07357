// Records, feature by feature, what an installation really placed on the target, and hands the
// records to the installed-product log at the end.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "InstalledLog.h"
#include "PackageItem.h"

namespace instlogic {

class InstalledFeatureRecorder {
 public:
  explicit InstalledFeatureRecorder(InstalledLog& log) : m_log(log) {}
  // Makes the feature's record current, creating it on first use.
  void GetFeature(const Ref<Feature>& feature);
  // Paths with "\" or "/"; each part becomes a node of the current record's tree.
  void AddFolderPath(const CQvsStringW& path);
  void AddFilePath(const CQvsStringW& path, int flags);
  void AddBytes(uint64_t count);
  void AddRegistry(const RegistryModel& model);
  void AddShortcut(const Ref<Shortcut>& shortcut);
  // The current record's copy (null when none is current).
  Ref<Feature> GetCurrentRecord() const;
  uint64_t GetCurrentBytes() const;
  // Each package feature's required space becomes its byte count; the records go to the log.
  void Commit();

 private:
  struct Record {
    Ref<Feature> feature;
    Ref<Feature> copy;
    uint64_t bytes = 0;
  };
  void AddPath(const CQvsStringW& path, bool isFolder, int flags);

  InstalledLog& m_log;
  std::map<std::u16string, Record> m_records;
  Record* m_current = nullptr;
};

}  // namespace instlogic
