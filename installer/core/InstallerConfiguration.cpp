/*
 * Converts the installer's type record between bytes and fields, and reads the longer build record
 * that extends it. Loading decodes the short binary form directly; other input goes through an XML
 * reader, whose handler gives the attributes to the same function the build record starts with.
 * The attribute readers collect values in locals and store them after their checks.
 */
#include "InstallerConfiguration.h"

#include "Platforms.h"
#include "XmlWriter.h"

namespace {

// Assembling single bytes makes the result independent of the host's byte order and of alignment.
// The casts come before the shifts so that a high top byte does not land in a signed int. Bytes 01
// 02 00 00 give 513.
uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

class ConfigurationHandler : public XmlElementHandler {
 public:
  explicit ConfigurationHandler(InstallerConfiguration& c) : m_config(c) {}
  bool OnStartElement(const XmlTextRange&, const XmlAttributeList& attributes, const CQvsStringW&) override {
    // The element's name is not checked, so the attributes alone decide whether the record is
    // accepted.
    return ReadInstallerConfigurationAttributes(attributes, m_config);
  }
  bool OnEndElement(const XmlTextRange&) override { return true; }

 private:
  InstallerConfiguration& m_config;
};

}  // namespace

bool InstallerConfiguration::Load(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  // The size alone picks the form, which works because XML with three attributes cannot fit in 12
  // bytes.
  if (bytes.size() == 12) {
    installerType = static_cast<int>(LittleEndian32(bytes.data()));
    installerPlatform = static_cast<int>(LittleEndian32(bytes.data() + 4));
    // The binary form holds one platform id, so it is turned into a mask here.
    targetPlatformMask = PlatformToMask(static_cast<int>(LittleEndian32(bytes.data() + 8)));
    return true;
  }
  ConfigurationHandler handler(*this);
  XmlReader reader;
  return reader.SetInput(bytes.data(), bytes.size()) && reader.Parse(handler);
}

bool WriteInstallerConfiguration(const InstallerConfiguration& configuration, std::vector<uint8_t>* bytes) {
  VectorByteStream stream(*bytes);
  XmlWriter writer(stream, true);
  writer.StartElement("InstallerConfiguration");
  writer.WriteAttribute("InstallerType", InstallerTypeName(configuration.installerType));
  writer.WriteAttribute("InstallerPlat", InstallerPlatformName(configuration.installerPlatform));
  writer.WriteAttribute("TargetPlatMask", PlatformMaskNames(configuration.targetPlatformMask));
  writer.EndElement("InstallerConfiguration");
  // The writer calls above are not checked one by one; success is judged by the flush.
  return writer.Flush();
}

bool ReadInstallerConfigurationAttributes(const XmlAttributeList& attributes, InstallerConfiguration& configuration) {
  if (attributes.size() < 3) return false;
  // The mask starts at -1, so a record that names no target means all platforms. It becomes 0 when
  // the given names yield no platform, and that is refused below. If both target attributes occur,
  // the later one counts.
  int type = 0, platform = 0, mask = -1;
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("InstallerType")) type = InstallerTypeFromName(a.value);
    else if (a.name.EqualsNoCase("InstallerPlat")) platform = InstallerPlatformFromName(a.value);
    else if (a.name.EqualsNoCase("TargetPlatMask")) mask = PlatformMaskFromList(a.value);
    else if (a.name.EqualsNoCase("TargetPlat")) mask = PlatformToMask(PlatformFromName(a.value));
  }
  if (mask == 0) return false;
  configuration.installerType = type;
  configuration.installerPlatform = platform;
  configuration.targetPlatformMask = mask;
  return true;
}

bool ReadBuildConfigurationAttributes(const XmlAttributeList& attributes, InstallerInfo& info) {
  if (attributes.size() < 4 || !ReadInstallerConfigurationAttributes(attributes, info)) return false;
  CQvsStringW name, overridden;
  bool online = false;
  int redist = 0;
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("Name")) name = a.value;
    else if (a.name.EqualsNoCase("OverriddenInstallerName")) overridden = a.value;
    else if (a.name.EqualsNoCase("IncludeOnlineFeatures")) online = true;
    else if (a.name.EqualsNoCase("RedistInclMode")) {
      if (EqualsNoCase(a.value, u"All")) redist = 1;
      else if (EqualsNoCase(a.value, u"None")) redist = 2;
      else redist = 0;
    }
  }
  // On this return the inherited type, platform and mask are already stored, while the fields
  // below keep their old values.
  if (name.IsEmpty()) return false;
  info.name = name;
  info.overriddenInstallerName = overridden;
  info.includeOnlineFeatures = online;
  info.redistInclusionMode = redist;
  return true;
}
