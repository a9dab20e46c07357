// Any byte string given to the installer's XML readers (the reader itself, the package
// description, the registry XML, the installer configuration) and to the font coverage parser is
// handled without reading outside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FontCoverage.h"
#include "InstallerConfiguration.h"
#include "PackageDescription.h"
#include "RegistryModel.h"
#include "XmlReader.h"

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
    model.LoadXml(bytes);
  }
  {
    InstallerConfiguration configuration;
    configuration.Load(bytes);
  }
  FontCoversText(bytes.data(), bytes.size(), u"Ab\u00e9\u20ac");
  return 0;
}
