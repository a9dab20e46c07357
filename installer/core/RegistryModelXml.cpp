/*
 * Converts a RegistryModel to XML and back. Writing recurses through the tree, while reading is
 * driven by parser events: RegistryModelReader keeps the currently open root and keys on a stack,
 * adds each new node to the top one and pops at the matching end tag. The element and attribute
 * names and the flag and format words must stay the same on both sides. The reader's target must
 * be set before a root element arrives.
 */
#include "RegistryModelXml.h"

namespace {

// A number outside the enum is written as Automatic, which is also what the reader makes of an
// unknown word.
const char16_t* FlagName(int flag) {
  return flag == kRegKeyPersistent ? u"Persistent" : flag == kRegKeySystemReadOnly ? u"SystemReadOnly" : u"Automatic";
}

const char16_t* FormatName(int format) {
  return format == kRegFormatDword ? u"Dword" : format == kRegFormatExpand ? u"Expand" : u"String";
}

// Children are written in their stored order, so reading them back with AddChild restores it.
void WriteChildren(XmlWriter& writer, const RegistryKeyNode& key) {
  for (int i = 0; i < key.GetChildCount(); ++i) {
    const Ref<RegistryNode> child = key.GetChild(i);
    if (child->IsValue()) {
      const auto& value = static_cast<const RegistryValueNode&>(*child);
      writer.StartElement("Value");
      writer.WriteAttribute("Name", value.GetName());
      writer.WriteAttribute("Format", FormatName(value.GetFormat()));
      writer.WriteAttribute("Data", value.GetData());
      writer.EndElement("Value");
    } else {
      const auto& sub = static_cast<const RegistryKeyNode&>(*child);
      writer.StartElement("Key");
      writer.WriteAttribute("Name", sub.GetName());
      writer.WriteAttribute("Flag", FlagName(sub.GetFlag()));
      // The default value is not among the children, so it travels as an attribute of its key.
      if (sub.GetDefaultValue()) writer.WriteAttribute("DefaultValue", sub.GetDefaultValue()->GetData());
      WriteChildren(writer, sub);
      writer.EndElement("Key");
    }
  }
}

// The index found here is used directly for GetRoot; -1 means the element is no root.
int RootIndexOf(const XmlTextRange& name) {
  for (int i = 0; i < 4; ++i) {
    if (name.EqualsNoCase(RegistryModel::RootName(i))) return i;
  }
  return -1;
}

}  // namespace

// A model without entries writes nothing at all, and a root without children gets no element.
void WriteRegistryModelXml(XmlWriter& writer, const RegistryModel& model) {
  if (!model.HasEntries()) return;
  writer.StartElement("Registry");
  for (int i = 0; i < 4; ++i) {
    if (!model.RootHasEntries(i)) continue;
    writer.StartElement(RegistryModel::RootName(i));
    WriteChildren(writer, *model.GetRoot(i));
    writer.EndElement(RegistryModel::RootName(i));
  }
  writer.EndElement("Registry");
}

bool RegistryModelReader::OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes,
                                         const CQvsStringW&) {
  auto& stack = m_context.parents;
  const int root = RootIndexOf(name);
  if (root >= 0) {
    // A root is accepted only when no root or key is open, and only with a target to fill.
    if (!stack.empty() || !m_context.target) return false;
    stack.push_back(m_context.target->GetRoot(root));
    return true;
  }
  if (name.EqualsNoCase("Key")) {
    // Checks only the number of attributes; a missing Name would leave the key name empty.
    if (attributes.size() < 2 || stack.empty()) return false;
    CQvsStringW keyName, flagText, defaultValue;
    for (const XmlAttribute& a : attributes) {
      if (a.name.EqualsNoCase("Name")) keyName = a.value;
      else if (a.name.EqualsNoCase("Flag")) flagText = a.value;
      else if (a.name.EqualsNoCase("DefaultValue")) defaultValue = a.value;
    }
    const int flag = flagText == CQvsStringW(u"SystemReadOnly") ? kRegKeySystemReadOnly
                     : flagText == CQvsStringW(u"Persistent")   ? kRegKeyPersistent
                                                                : kRegKeyAutomatic;
    auto key = std::make_shared<RegistryKeyNode>(keyName, flag);
    // An empty DefaultValue is treated like a missing one, so no default node is created.
    if (!defaultValue.IsEmpty()) key->SetDefaultValue(defaultValue);
    stack.back()->AddChild(key);
    // Pushed after being added, so that the elements nested in this one go under the new key.
    stack.push_back(key);
    return true;
  }
  if (name.EqualsNoCase("Value")) {
    // The writer gives a value exactly these three attributes: Name, Format and Data.
    if (attributes.size() != 3 || stack.empty()) return false;
    CQvsStringW valueName, formatText, data;
    for (const XmlAttribute& a : attributes) {
      if (a.name.EqualsNoCase("Name")) valueName = a.value;
      else if (a.name.EqualsNoCase("Format")) formatText = a.value;
      else if (a.name.EqualsNoCase("Data")) data = a.value;
    }
    // The words are compared exactly, and any word other than String or Expand is read as Dword.
    const int format = formatText == CQvsStringW(u"String")   ? kRegFormatString
                       : formatText == CQvsStringW(u"Expand") ? kRegFormatExpand
                                                              : kRegFormatDword;
    // Nothing is pushed, since a value has no children. A SystemReadOnly key refuses the value and
    // reading goes on.
    stack.back()->AddChild(std::make_shared<RegistryValueNode>(valueName, format, data));
    return true;
  }
  // Other elements, the enclosing Registry among them, pass through without touching the stack.
  return true;
}

// Pops for exactly the elements that push: roots and keys. For a root holding one key the stack
// grows to 1 and 2, then returns to 1 and 0. An end tag with nothing open is refused.
bool RegistryModelReader::OnEndElement(const XmlTextRange& name) {
  if (RootIndexOf(name) >= 0 || name.EqualsNoCase("Key")) {
    if (m_context.parents.empty()) return false;
    m_context.parents.pop_back();
  }
  return true;
}
