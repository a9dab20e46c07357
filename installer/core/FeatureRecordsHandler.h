// Reads a feature's environment-variable, feature-script and file-association elements into the
// feature the caller points it at; other elements are not its business (it answers "not mine").
#pragma once

#include "ContentRecords.h"
#include "PackageItem.h"
#include "XmlReader.h"

class FeatureRecordsHandler {
 public:
  void SetFeature(Feature* feature) { m_feature = feature; }
  // *handled tells whether the element was one of these; the result is false when it was one of
  // them and could not be taken (no feature, an association or extension out of place).
  bool Start(const XmlTextRange& name, const XmlAttributeList& attributes, bool* handled);
  bool End(const XmlTextRange& name, bool* handled);

 private:
  Feature* m_feature = nullptr;
  Ref<FileAssociation> m_association;
  Ref<FileExtension> m_extension;
};

// An element handler that reads only these records into one feature.
class FeatureRecordsXmlHandler : public XmlElementHandler {
 public:
  explicit FeatureRecordsXmlHandler(Feature* feature) { m_records.SetFeature(feature); }
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW&) override {
    bool handled = false;
    return m_records.Start(name, attributes, &handled);
  }
  bool OnEndElement(const XmlTextRange& name) override {
    bool handled = false;
    return m_records.End(name, &handled);
  }

 private:
  FeatureRecordsHandler m_records;
};
