// The choices of a run ("PreviousSettings.xml" in the product data folder), kept so that a later
// run (elevated, resumed, from a configuration file, an update) takes them up without asking.
#pragma once

#include <cstdint>
#include <vector>

#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

class PreviousSettings {
 public:
  explicit PreviousSettings(Ref<HalAccess> hal) : m_hal(std::move(hal)) {}

  uint16_t language = 1033;
  bool wipeOldInstallation = false;
  bool forAnyone = false;
  CQvsStringW targetFolder;
  bool useOnlineFeature = true;
  bool updatesSearched = false;  // not saved
  int wizardMode = 1;
  int startingPage = 1;
  int targetPlatform = 1201;  // unknown

  void AddFeature(const CQvsStringW& name) { m_features.push_back(name); }
  int GetFeatureCount() const { return static_cast<int>(m_features.size()); }
  const CQvsStringW& GetFeature(int index) const { return m_features.at(static_cast<size_t>(index)); }

  void WriteXml(std::vector<uint8_t>* bytes) const;
  // False for a document that does not parse (a Destination with fewer than three attributes, a
  // RebootInfo without attributes or with a Revision other than 40); members read before the
  // failure keep their new values.
  bool Parse(const std::vector<uint8_t>& bytes);
  // Written beside and renamed; readable by everyone, writable by its owner only.
  bool Save(const CQvsStringW& path) const;
  // False with *formatError false when the file cannot be read, true when it does not parse.
  bool Load(const CQvsStringW& path, bool* formatError);

 private:
  Ref<HalAccess> m_hal;
  std::vector<CQvsStringW> m_features;
};

}  // namespace instlogic
