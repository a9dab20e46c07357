/*
 * Builds a feature's records from XML start and end events. Variables and scripts are complete in
 * their attributes and join the feature at once, while an association and its current extension
 * wait in members until their end tags, because child elements still add to them. SetFeature
 * therefore has to come before the first record, and the feature must outlive the last end tag.
 */
#include "FeatureRecordsHandler.h"

#include "FeatureRecordsXml.h"

bool FeatureRecordsHandler::Start(const XmlTextRange& name, const XmlAttributeList& attributes, bool* handled) {
  *handled = true;
  if (name.EqualsNoCase("EnvironmentVar")) {
    if (!m_feature) return false;
    auto v = std::make_shared<EnvironmentVar>();
    ReadEnvironmentVarAttributes(attributes, *v);
    m_feature->AddEnvironmentVar(v);
    return true;
  }
  if (name.EqualsNoCase("FeatureScript")) {
    if (!m_feature) return false;
    auto s = std::make_shared<FeatureScript>();
    ReadFeatureScriptAttributes(attributes, *s);
    m_feature->AddFeatureScript(s);
    return true;
  }
  if (name.EqualsNoCase("FileAssociation")) {
    // Only one association can be open at a time; a nested one is refused.
    if (!m_feature || m_association) return false;
    m_association = std::make_shared<FileAssociation>();
    return ReadFileAssociationAttributes(attributes, *m_association);
  }
  if (name.EqualsNoCase("FileExtension")) {
    if (!m_association || m_extension) return false;
    m_extension = std::make_shared<FileExtension>();
    return ReadFileExtensionAttributes(attributes, *m_extension);
  }
  if (name.EqualsNoCase("FileAction")) {
    if (!m_extension) return false;
    int type = 0;
    CQvsStringW arguments;
    if (!ReadFileActionAttributes(attributes, &type, &arguments)) return false;
    m_extension->AddArguments(type, arguments);
    return true;
  }
  *handled = false;
  return true;
}

bool FeatureRecordsHandler::End(const XmlTextRange& name, bool* handled) {
  *handled = true;
  if (name.EqualsNoCase("FileExtension")) {
    if (!m_association || !m_extension) return false;
    m_association->AddExtension(m_extension);
    // Frees the slot, since Start refuses the next extension while one is held.
    m_extension.reset();
    return true;
  }
  if (name.EqualsNoCase("FileAssociation")) {
    if (!m_association || !m_feature) return false;
    m_feature->AddFileAssociation(m_association);
    m_association.reset();
    return true;
  }
  *handled = false;
  return true;
}
