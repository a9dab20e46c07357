/*
 * Holds registry entries in memory as four fixed roots with trees of keys and values below them.
 * Trees are filled by AddChild, either directly, by copying another model or by LoadXml, which
 * lets RegistryModelReader add the nodes as the XML is parsed. Parents own their children through
 * shared references, while a child points back with a plain pointer that is valid only as long as
 * the parent lives. The root index 0-3 means the same in the name table, the XML code and the key
 * conversions.
 */
#include "RegistryModel.h"

#include <algorithm>
#include <string>

#include <boost/lexical_cast.hpp>

#include "RegistryModelXml.h"
#include "XmlReader.h"
#include "qvs_log.h"

namespace {
// The position is the root index. The fourth is no real registry root; RegistryRootToHkey resolves
// it to the machine or the current user.
constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USER_DEP"};
}  // namespace

uint32_t RegistryValueNode::GetNumericData() const {
  std::string narrow;
  // Characters beyond ASCII become "?", which makes the conversion fail. A plain cast would turn
  // U+0131 into the digit "1".
  for (char16_t c : m_data.View()) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return boost::lexical_cast<uint32_t>(narrow);
}

// On a bad number the output is set to 0, so the caller never sees an old value there.
bool RegistryValueNode::TryGetNumericData(uint32_t* value) const {
  try {
    *value = GetNumericData();
    return true;
  } catch (const boost::bad_lexical_cast&) {
    *value = 0;
    DbgChk(__FILE__, __LINE__, "registry value data is no 32-bit number");
    return false;
  }
}

Ref<RegistryNode> RegistryKeyNode::FindChild(const CQvsStringW& name, int kind) const {
  for (const Ref<RegistryNode>& child : m_children) {
    if (child->GetName() != name) continue;
    // A key and a value may share a name, so the search goes on after a match of the wrong kind.
    // For kind 0 the left side is false and equals IsValue() only for keys; for kind 1 it is true
    // and matches only values.
    if (kind == 2 || (kind == 1) == child->IsValue()) return child;
  }
  return nullptr;
}

// Names are not checked for duplicates; FindChild then returns the one added first. The parent
// pointer is overwritten, so a node should sit under one key at a time. Subkeys are accepted even
// when this key is SystemReadOnly.
bool RegistryKeyNode::AddChild(const Ref<RegistryNode>& child) {
  if (!child) return false;
  if (m_flag == kRegKeySystemReadOnly && child->IsValue()) return false;
  child->m_parent = this;
  m_children.push_back(child);
  return true;
}

// Compares by identity, not by name; a node that is not a child is ignored.
void RegistryKeyNode::RemoveChild(const RegistryNode* child) {
  auto it = std::find_if(m_children.begin(), m_children.end(), [&](const Ref<RegistryNode>& c) { return c.get() == child; });
  if (it != m_children.end()) m_children.erase(it);
}

Ref<RegistryNode> RegistryKeyNode::GetChild(int index) const {
  // Tested while still signed, since a negative index would become a huge number in the cast.
  if (index < 0 || index >= GetChildCount()) throw std::out_of_range("registry key: child index");
  return m_children[static_cast<size_t>(index)];
}

// The copy has no parent until it is added somewhere. Flag and default value are copied even when
// deep is false, and the default gets its own node, so changing one key's default leaves the
// other's alone.
Ref<RegistryKeyNode> RegistryKeyNode::Clone(bool deep) const {
  auto copy = std::make_shared<RegistryKeyNode>(m_name, m_flag);
  if (m_default) copy->SetDefaultValue(m_default->GetData());
  if (deep) {
    for (const Ref<RegistryNode>& child : m_children) {
      if (child->IsValue()) {
        copy->AddChild(std::static_pointer_cast<RegistryValueNode>(child)->Clone());
      } else {
        copy->AddChild(std::static_pointer_cast<RegistryKeyNode>(child)->Clone(true));
      }
    }
  }
  return copy;
}

// Recurses upwards; the root gives an empty text, so its name is left out. For HKEY_LOCAL_MACHINE,
// Software, Demo the steps give "", "Software" and "Software\Demo". A key that was never added to
// a parent also gives an empty path.
CQvsStringW RegistryKeyNode::GetFullPath() const {
  if (!m_parent) return CQvsStringW();
  const CQvsStringW above = m_parent->GetFullPath();
  if (above.IsEmpty()) return m_name;
  CQvsStringW path;
  path.Format(u"%s\\%s", above.c_str(), m_name.c_str());
  return path;
}

// The default node is kept apart from m_children, so it is not counted by GetChildCount or found
// by FindChild. Later calls change the same node, and references from GetDefaultValue see the new
// data.
void RegistryKeyNode::SetDefaultValue(const CQvsStringW& data) {
  if (!m_default) {
    m_default = std::make_shared<RegistryValueNode>(u"(Default)", kRegFormatString, CQvsStringW());
    m_default->m_parent = this;
  }
  m_default->SetData(data);
}

RegistryModel::RegistryModel() {
  for (const char* name : kRootNames) m_roots.push_back(std::make_shared<RegistryKeyNode>(CQvsStringW(name, 65001)));
}

const char* RegistryModel::RootName(int index) { return index >= 0 && index < 4 ? kRootNames[index] : ""; }

bool RegistryModel::HasEntries() const {
  for (int i = 0; i < 4; ++i) {
    if (RootHasEntries(i)) return true;
  }
  return false;
}

void RegistryModel::Clear() {
  // The root nodes themselves stay, so references from GetRoot remain usable.
  for (const Ref<RegistryKeyNode>& root : m_roots) root->RemoveAllChildren();
}

void RegistryModel::CopyFrom(const RegistryModel& other) {
  // Without this test, copying a model onto itself would clear the source before reading it.
  if (&other == this) return;
  Clear();
  for (int i = 0; i < 4; ++i) {
    const Ref<RegistryKeyNode>& from = other.m_roots[static_cast<size_t>(i)];
    for (int c = 0; c < from->GetChildCount(); ++c) {
      const Ref<RegistryNode> child = from->GetChild(c);
      if (child->IsValue()) {
        m_roots[static_cast<size_t>(i)]->AddChild(std::static_pointer_cast<RegistryValueNode>(child)->Clone());
      } else {
        m_roots[static_cast<size_t>(i)]->AddChild(std::static_pointer_cast<RegistryKeyNode>(child)->Clone(true));
      }
    }
  }
}

// For "Software\Demo" the first "\" is at 8, so the first part is characters 0-7 and the next
// search starts at 9; finding no further "\" makes "Demo" the last part. A leading, doubled or
// trailing "\" yields an empty part and thus null.
Ref<RegistryKeyNode> RegistryModel::FindKey(int rootIndex, const CQvsStringW& path) const {
  if (rootIndex < 0 || rootIndex > 3 || path.IsEmpty()) return nullptr;
  Ref<RegistryKeyNode> key = m_roots[static_cast<size_t>(rootIndex)];
  int start = 0;
  for (;;) {
    const int slash = path.Find(u'\\', start);
    const CQvsStringW part = slash < 0 ? path.Mid(start) : path.Mid(start, slash - start);
    // An empty part names no key.
    if (part.IsEmpty()) return nullptr;
    Ref<RegistryNode> child = key->FindChild(part, 0);
    if (!child) return nullptr;
    key = std::static_pointer_cast<RegistryKeyNode>(child);
    if (slash < 0) return key;
    start = slash + 1;
  }
}

// An empty buffer leaves the model as it was. After that the old content is gone, and a failed
// parse leaves the entries read up to that point.
bool RegistryModel::LoadXml(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  Clear();
  RegistryModelReader handler;
  handler.SetTarget(this);
  XmlReader reader;
  if (!reader.SetInput(bytes.data(), bytes.size())) return false;
  return reader.Parse(handler);
}

uint32_t RegistryRootToHkey(int rootIndex, bool forAllUsers) {
  switch (rootIndex) {
    case 0: return 0x80000000u;
    case 1: return 0x80000001u;
    case 2: return 0x80000002u;
    case 3: return forAllUsers ? 0x80000002u : 0x80000001u;
    default: return 0;
  }
}

int HkeyToRegistryRoot(uint32_t hkey) {
  switch (hkey) {
    case 0x80000000u: return 0;
    case 0x80000001u: return 1;
    case 0x80000002u: return 2;
    // 5 is outside the root range, so FindKey returns null for it and RootName an empty text. Root
    // 3 is never returned, because its key is the same as that of root 1 or 2.
    default: return 5;
  }
}
