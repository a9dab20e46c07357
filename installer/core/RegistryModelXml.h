// The XML form of a registry model: "Registry" with one element per root that has entries,
// "Key" (Name, Flag, DefaultValue) and "Value" (Name, Format, Data).
#pragma once

#include "RegistryModel.h"
#include "XmlReader.h"
#include "XmlWriter.h"

// Writes nothing when the model has no entries.
void WriteRegistryModelXml(XmlWriter& writer, const RegistryModel& model);

// Reads roots, keys and values into a model; accepts and ignores every other element name, so
// other readers can embed it.
class RegistryModelReader : public XmlElementHandler {
 public:
  void SetTarget(RegistryModel* model) {
    m_context.target = model;
    m_context.parents.clear();
  }
  RegistryModel* GetTarget() const { return m_context.target; }
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override;
  bool OnEndElement(const XmlTextRange& name) override;

 private:
  XmlHandlerContext<RegistryModel, RegistryKeyNode> m_context;
};
