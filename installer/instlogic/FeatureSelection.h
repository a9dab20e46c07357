// Where each feature's payload comes from in this run: an archive entry, a download, a local
// file. The installation engine takes a feature's source from here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

enum FeatureSourceKind : int {
  kSourceDownload = 2,      // path: the address
  kSourceLocalLzma = 3,     // path: a finished download
  kSourceLocalLzmaAlt = 4,  // read like 3
  kSourceArchiveEntry = 5,  // path: the entry name
  kSourceLocalContent = 6,  // the feature's items name local files
};

struct FeatureSource {
  int kind = 0;
  CQvsStringW path;
  uint64_t size = 0;
};

class FeatureSelection {
 public:
  // Names compare without regard to case; an identical record is not added twice.
  void Add(const CQvsStringW& name, int kind, const CQvsStringW& path, uint64_t size);
  bool Contains(const CQvsStringW& name) const;
  // Drops every record of the name.
  void Remove(const CQvsStringW& name);
  // The records of the name, highest kind first (stable); false when there are none.
  bool GetSources(const CQvsStringW& name, std::vector<FeatureSource>* sources) const;

 private:
  static std::u16string Fold(const CQvsStringW& name);
  std::multimap<std::u16string, FeatureSource> m_sources;
};

}  // namespace instlogic
