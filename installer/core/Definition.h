// User-defined installer variables and user folders of a package: a named value per platform.
#pragma once

#include <map>

#include "InstTypes.h"

class Definition {
 public:
  Definition() = default;
  explicit Definition(const CQvsStringW& name) : m_name(name) {}

  const CQvsStringW& GetName() const { return m_name; }
  void SetName(const CQvsStringW& name) { m_name = name; }
  // Stores the value for a platform id (0-8) or group (1000 All, 1100 Windows, 1200 Controllers).
  void SetValue(int platform, const CQvsStringW& text) { m_values[platform] = text; }
  void ClearValues() { m_values.clear(); }
  // The value for a platform: its own id; for ids 0-8 its group (1100 for Win32 and Win64, else
  // 1200); then 1000. Id 1000 itself only matches 1000. False when nothing matches.
  bool Lookup(int platform, CQvsStringW* value) const;
  // Lookup() with the empty text when nothing matches.
  CQvsStringW GetValue(int platform) const;
  Ref<Definition> Clone() const { return std::make_shared<Definition>(*this); }

 private:
  CQvsStringW m_name;
  std::map<int, CQvsStringW> m_values;
};

class DefinitionList {
 public:
  void Add(const Ref<Definition>& definition) { m_items.push_back(definition); }
  // The first definition of that name (case-insensitive), or null.
  Ref<Definition> Find(const CQvsStringW& name) const;
  int GetCount() const { return static_cast<int>(m_items.size()); }
  Ref<Definition> Get(int index) const { return m_items.at(static_cast<size_t>(index)); }
  void Clear() { m_items.clear(); }

 private:
  std::vector<Ref<Definition>> m_items;
};
