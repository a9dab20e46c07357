/*
 * Stores payload sources in a multimap under the lower-case feature name, so that every call finds
 * the same records whatever the case of the name it is given.
 */
#include "FeatureSelection.h"

#include <algorithm>

namespace instlogic {

std::u16string FeatureSelection::Fold(const CQvsStringW& name) {
  CQvsStringW folded(name);
  folded.MakeLower();
  return std::u16string(folded.View());
}

void FeatureSelection::Add(const CQvsStringW& name, int kind, const CQvsStringW& path, uint64_t size) {
  const std::u16string key = Fold(name);
  const auto range = m_sources.equal_range(key);
  // The path is compared exactly, so records that differ only in size, kind or path stay side by
  // side.
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.kind == kind && it->second.path.Compare(path.c_str()) == 0 && it->second.size == size) return;
  }
  m_sources.emplace(key, FeatureSource{kind, path, size});
}

void FeatureSelection::Remove(const CQvsStringW& name) { m_sources.erase(Fold(name)); }

bool FeatureSelection::Contains(const CQvsStringW& name) const { return m_sources.count(Fold(name)) != 0; }

bool FeatureSelection::GetSources(const CQvsStringW& name, std::vector<FeatureSource>* sources) const {
  sources->clear();
  const auto range = m_sources.equal_range(Fold(name));
  for (auto it = range.first; it != range.second; ++it) sources->push_back(it->second);
  // Equal keys keep their insertion order in the multimap and the sort is stable: kinds added as
  // 3, 5, 3 come out as 5, 3, 3.
  std::stable_sort(sources->begin(), sources->end(), [](const FeatureSource& a, const FeatureSource& b) { return a.kind > b.kind; });
  return !sources->empty();
}

}  // namespace instlogic
