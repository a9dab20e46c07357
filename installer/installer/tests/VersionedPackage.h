// Packages of one product in several versions for the installer's run tests: features with
// payload trees and extra package-description elements (shortcuts, environment variables, file
// associations), written with our archive writer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TestPackage.h"

namespace installertest {

inline constexpr char kSurveyUuid[] = "{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}";

struct FeaturePayload {
  std::string name;
  std::vector<testpackage::Node> nodes;
  std::string innerXml;  // elements inside the feature's element
  uint64_t reqSpace = 0;  // the space the feature says it needs
};

struct ExtraEntry {
  std::u16string name;
  std::string bytes;
};

// "Halcyra Survey" `version` with these features, installing into "<PROGRAM_FILES>\Halcyra
// Survey"; `packageXml` is put before the end of the description's root element. The installer
// configuration names the target platforms of `platformMask` (Win32 and Win64 by default).
bool WriteVersionedPackage(const std::filesystem::path& file, const std::string& version,
                           const std::vector<FeaturePayload>& features, const std::string& packageXml = {},
                           const std::vector<ExtraEntry>& extraEntries = {}, int platformMask = 48);

}  // namespace installertest
