/*
 * Guards and copies the records a feature carries, and translates the environment-variable codes
 * to and from text. Reading a code never fails: unknown text gives Auto, Set or Replace, the same
 * values a new EnvironmentVar starts with.
 */
#include "ContentRecords.h"

#include "PathHelpers.h"

bool Shortcut::SetName(const CQvsStringW& name) {
  if (!IsSafePathComponent(name)) return false;
  // Changing "Tool" to "tool" therefore returns true but leaves the old spelling.
  if (m_name.CompareNoCase(name) != 0) m_name = name;
  return true;
}

bool FileExtension::AddArguments(int type, const CQvsStringW& text) {
  if (type == 0 || text.IsEmpty()) return false;
  SetArguments(type, text);
  return true;
}

void FileExtension::SetArguments(int type, const CQvsStringW& text) {
  if (text.IsEmpty()) {
    // Erasing rather than storing an empty text keeps HasArguments() truthful, as it only asks
    // whether the map has entries.
    m_arguments.erase(type);
  } else {
    m_arguments[type] = text;
  }
}

CQvsStringW FileExtension::GetArguments(int type) const {
  auto it = m_arguments.find(type);
  return it == m_arguments.end() ? CQvsStringW() : it->second;
}

bool FileAssociation::AddExtension(const Ref<FileExtension>& extension) {
  if (!extension) return false;
  m_extensions.push_back(extension);
  return true;
}

Ref<FileAssociation> FileAssociation::Clone() const {
  auto copy = std::make_shared<FileAssociation>();
  copy->m_progId = m_progId;
  copy->m_description = m_description;
  copy->m_iconPath = m_iconPath;
  // The list holds shared handles, so each extension is cloned; copying the handles would let a
  // change in the copy show in the original. No null check is needed because AddExtension refuses
  // null.
  for (const Ref<FileExtension>& e : m_extensions) copy->m_extensions.push_back(e->Clone());
  return copy;
}

int EnvVarTypeFromName(const CQvsStringW& name) {
  if (EqualsNoCase(name, u"System")) return 1;
  if (EqualsNoCase(name, u"User")) return 2;
  return 0;
}

CQvsStringW EnvVarTypeName(int type) { return type == 1 ? u"System" : type == 2 ? u"User" : u"Auto"; }

int EnvVarAddModeFromName(const CQvsStringW& name) {
  if (EqualsNoCase(name, u"Create")) return 0;
  if (EqualsNoCase(name, u"Remove")) return 2;
  return 1;
}

CQvsStringW EnvVarAddModeName(int mode) { return mode == 0 ? u"Create" : mode == 2 ? u"Remove" : u"Set"; }

int EnvVarPlacementFromName(const CQvsStringW& name) {
  if (EqualsNoCase(name, u"Append")) return 0;
  if (EqualsNoCase(name, u"Prefix")) return 1;
  return 2;
}

CQvsStringW EnvVarPlacementName(int placement) {
  return placement == 0 ? u"Append" : placement == 1 ? u"Prefix" : u"Replace";
}
