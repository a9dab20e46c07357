/*
 * Looks a value up from the most specific key to the most general and stops at the first hit, even
 * when its text is empty.
 */
#include "Definition.h"

#include "Platforms.h"

bool Definition::Lookup(int platform, CQvsStringW* value) const {
  auto take = [&](int key) {
    auto it = m_values.find(key);
    if (it == m_values.end()) return false;
    *value = it->second;
    return true;
  };
  value->Empty();
  if (take(platform)) return true;
  if (platform == kPlatformAll) return false;
  // Only single platforms belong to a group; a lookup for 1100 or 1200 itself goes straight on to
  // 1000.
  if (platform >= 0 && platform <= 8) {
    if (take(IsWindowsPlatform(platform) ? kPlatformWindows : kPlatformControllers)) return true;
  }
  return take(kPlatformAll);
}

CQvsStringW Definition::GetValue(int platform) const {
  CQvsStringW value;
  Lookup(platform, &value);
  return value;
}

Ref<Definition> DefinitionList::Find(const CQvsStringW& name) const {
  for (const Ref<Definition>& d : m_items) {
    if (d->GetName().CompareNoCase(name) == 0) return d;
  }
  return nullptr;
}
