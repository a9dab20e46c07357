/*
 * Puts a test package together in memory and hands it to the archive writer as one list of
 * entries. The description XML is generated first and then edited as plain text, feature by
 * feature, so the searches depend on the exact spelling PackageXml gives its elements. Entries
 * follow in the order description, configuration, feature payloads, extra entries. A failed text
 * edit or configuration returns false before the archive is written.
 */
#include "VersionedPackage.h"

#include "InstallerConfiguration.h"
#include "ResourceArchive.h"

namespace installertest {

using namespace testpackage;

bool WriteVersionedPackage(const std::filesystem::path& file, const std::string& version,
                           const std::vector<FeaturePayload>& features, const std::string& packageXml,
                           const std::vector<ExtraEntry>& extraEntries, int platformMask) {
  std::vector<std::string> names;
  for (const FeaturePayload& f : features) names.push_back(f.name);
  std::string xml = PackageXml("Halcyra Survey", names, kSurveyUuid, version, version);
  for (const FeaturePayload& f : features) {
    if (f.reqSpace != 0) {
      // The search starts at the feature's own element, so an earlier feature's attribute is not
      // taken. The 12 below is the length of ReqSpace="0"; a need of 500 turns it into
      // ReqSpace="500".
      const size_t space = xml.find("ReqSpace=\"0\"", xml.find("<Feature Name=\"" + f.name + "\""));
      if (space == std::string::npos) return false;
      xml.replace(space, 12, "ReqSpace=\"" + std::to_string(f.reqSpace) + "\"");
    }
    if (f.innerXml.empty()) continue;
    const size_t start = xml.find("<Feature Name=\"" + f.name + "\"");
    const size_t end = xml.find("/>", start);
    if (start == std::string::npos || end == std::string::npos) return false;
    // Opens the self-closing element: the two characters "/>" become ">", the inner elements and a
    // closing tag.
    xml.replace(end, 2, ">" + f.innerXml + "</Feature>");
  }
  if (!packageXml.empty()) xml.insert(xml.rfind("</data>"), packageXml);
  const std::vector<uint8_t> data(xml.begin(), xml.end());
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = platformMask;
  std::vector<uint8_t> info;
  if (!WriteInstallerConfiguration(configuration, &info)) return false;
  std::vector<Entry> entries = {{u"Data", instlogic::kEntryZlib, EncodeZlib(data), data.size()},
                                {u"InstallerInfo", instlogic::kEntryStored, info, info.size()}};
  for (const FeaturePayload& f : features) {
    uint64_t size = 0;
    const std::vector<uint8_t> payload = BuildPayload(f.nodes, &size);
    // BuildPayload has set the size by now, which is why the payload is built before its entry.
    // The name is widened character by character, which fits ASCII feature names: "Core" becomes
    // "Feature/Core".
    entries.push_back({u"Feature/" + std::u16string(f.name.begin(), f.name.end()), instlogic::kEntryLzma,
                       EncodeLzmaAlone(payload, true), size});
  }
  for (const ExtraEntry& e : extraEntries) {
    const std::vector<uint8_t> bytes(e.bytes.begin(), e.bytes.end());
    entries.push_back({e.name, instlogic::kEntryStored, bytes, bytes.size()});
  }
  return WriteArchive(file, entries);
}

}  // namespace installertest
