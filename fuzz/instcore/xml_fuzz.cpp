// Any byte string given to the installer's XML readers (the reader itself, the package
// description, the registry XML, the installer configuration) and to the font coverage parser is
// handled without reading outside the input. What the registry and configuration readers accept is
// written with the XML writer and read back: the second reading writes the same document again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FontCoverage.h"
#include "InstallerConfiguration.h"
#include "PackageDescription.h"
#include "RegistryModel.h"
#include "RegistryModelXml.h"
#include "XmlReader.h"
#include "XmlWriter.h"

namespace {

// Touches every name and value the reader hands over.
class TouchAll : public XmlElementHandler {
 public:
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override {
    sum += Touch(name) + static_cast<size_t>(text.GetLength());
    for (const XmlAttribute& a : attributes) sum += Touch(a.name) + static_cast<size_t>(a.value.GetLength());
    return true;
  }
  bool OnEndElement(const XmlTextRange& name) override {
    sum += Touch(name);
    return true;
  }
  size_t sum = 0;

 private:
  static size_t Touch(const XmlTextRange& r) {
    size_t s = 0;
    for (const char* p = r.begin; p < r.end; ++p) s += static_cast<unsigned char>(*p);
    return s;
  }
};

std::vector<uint8_t> WriteRegistry(const RegistryModel& model) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter writer(stream, true);
  writer.StartElement("root");
  WriteRegistryModelXml(writer, model);
  writer.EndElement("root");
  if (!writer.Flush()) std::abort();
  return bytes;
}

// Written, read back and written again: both writes must give the same document.
void RegistryRoundTrip(const RegistryModel& model) {
  const std::vector<uint8_t> first = WriteRegistry(model);
  RegistryModel back;
  if (!back.LoadXml(first)) std::abort();
  if (WriteRegistry(back) != first) std::abort();
}

void ConfigurationRoundTrip(const InstallerConfiguration& configuration) {
  std::vector<uint8_t> first, second;
  if (!WriteInstallerConfiguration(configuration, &first)) std::abort();
  InstallerConfiguration back;
  if (!back.Load(first)) std::abort();
  if (!WriteInstallerConfiguration(back, &second) || second != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  {
    XmlReader reader;
    TouchAll handler;
    reader.SetInput(bytes.data(), bytes.size());
    reader.Parse(handler);
  }
  {
    PackageDescription package;
    CQvsStringArray includes;
    package.Load(bytes, &includes);
    CQvsStringArray names;
    package.GetAllSequencedCustomActions(&names);
  }
  {
    RegistryModel model;
    if (model.LoadXml(bytes)) RegistryRoundTrip(model);
  }
  {
    InstallerConfiguration configuration;
    // A document without the configuration element loads as a configuration of no platform,
    // which no reader accepts; only what the attributes could give is written back.
    if (configuration.Load(bytes) && configuration.targetPlatformMask != 0) ConfigurationRoundTrip(configuration);
  }
  FontCoversText(bytes.data(), bytes.size(), u"Ab\u00e9\u20ac");
  return 0;
}
