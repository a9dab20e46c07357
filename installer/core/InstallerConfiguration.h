// The record that says what kind of installer an executable is (full or web, for a PC or a
// controller, for which target platforms), stored as the archive entry "InstallerInfo", and the
// per-build-configuration record of a package.
#pragma once

#include <cstdint>
#include <vector>

#include "InstTypes.h"
#include "XmlReader.h"

class InstallerConfiguration {
 public:
  InstallerConfiguration() = default;
  virtual ~InstallerConfiguration() = default;
  // A 12-byte buffer is the older binary form (type, platform, target platform id, little
  // endian); anything else is the XML form. False for an empty buffer or a failed parse.
  bool Load(const std::vector<uint8_t>& bytes);

  int installerType = 0;      // 0 Full, 1 Web, 2 Both
  int installerPlatform = 0;  // 0 PC, 1 Controller, 3 All (2 for an unknown name)
  int targetPlatformMask = 0; // bit n for platform id n; -1 for all
};

class InstallerInfo : public InstallerConfiguration {
 public:
  int reserved1 = 0;
  int reserved2 = 0;
  CQvsStringW name;
  CQvsStringW overriddenInstallerName;
  bool includeOnlineFeatures = false;
  int redistInclusionMode = 0;  // 0 ByUser, 1 All, 2 None
};

// The XML form after the byte-order mark: one "InstallerConfiguration" element with
// InstallerType, InstallerPlat and TargetPlatMask. False when the document could not be written.
bool WriteInstallerConfiguration(const InstallerConfiguration& configuration, std::vector<uint8_t>* bytes);
// At least three attributes and a non-zero resulting mask.
bool ReadInstallerConfigurationAttributes(const XmlAttributeList& attributes, InstallerConfiguration& configuration);
// At least four attributes, the configuration attributes and a non-empty Name.
bool ReadBuildConfigurationAttributes(const XmlAttributeList& attributes, InstallerInfo& info);
