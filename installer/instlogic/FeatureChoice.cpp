/*
 * Keeps the chosen features in order without duplicates, and resolves the component names through
 * which selecting one feature selects others from the same package.
 */
#include "FeatureChoice.h"

#include <algorithm>

namespace instlogic {

namespace {

// Searches depth first: a child's whole subtree comes before the next sibling, so with children A
// (holding Core) and Core, the one inside A is found.
Ref<Feature> FindPlainName(const Ref<Feature>& parent, const CQvsStringW& name) {
  for (int i = 0; i < parent->GetChildCount(); ++i) {
    const Ref<Feature> child = parent->GetChild(i);
    if (child->GetPlainName().CompareNoCase(name) == 0) return child;
    if (Ref<Feature> found = FindPlainName(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

Ref<Feature> FindFeatureByName(const PackageDescription& package, const CQvsStringW& name) {
  if (name.IsEmpty()) return nullptr;
  if (Ref<Feature> byPath = package.FindItemByPath(name)) return byPath;
  const Ref<Feature> root = package.GetFeatureRoot();
  return root ? FindPlainName(root, name) : nullptr;
}

void FeatureChoice::Seed(const std::vector<Ref<Feature>>& features) {
  // The list passed in must not be this object's own, which is emptied before it is read.
  m_made = true;
  m_features.clear();
  for (const Ref<Feature>& f : features) {
    if (!IsSelected(f.get())) m_features.push_back(f);
  }
}

bool FeatureChoice::IsSelected(const Feature* feature) const {
  return std::any_of(m_features.begin(), m_features.end(), [&](const Ref<Feature>& f) { return f.get() == feature; });
}

void FeatureChoice::Select(const Ref<Feature>& feature, const PackageDescription& package) {
  if (!feature || IsSelected(feature.get())) return;
  m_made = true;
  // Added before its components are followed, so two features that need each other end the
  // recursion at the check above.
  m_features.push_back(feature);
  for (int i = 0; i < feature->GetComponentFeatureCount(); ++i) {
    Select(FindFeatureByName(package, feature->GetComponentFeature(i)), package);
  }
}

void FeatureChoice::Deselect(const Feature* feature) {
  m_features.erase(std::remove_if(m_features.begin(), m_features.end(), [&](const Ref<Feature>& f) { return f.get() == feature; }),
                   m_features.end());
}

}  // namespace instlogic
