// The features chosen for a run, in the order they were chosen. The feature page changes it; the
// engine installs what it holds once a page has made it.
#pragma once

#include <vector>

#include "PackageDescription.h"

namespace instlogic {

// A feature named by a component reference: its path below the package root ("Feature/Core"),
// else the first feature of that plain name below the feature root (case-insensitive); null
// when there is none.
Ref<Feature> FindFeatureByName(const PackageDescription& package, const CQvsStringW& name);

class FeatureChoice {
 public:
  // True once a page started the choice (seeded from the run's decisions).
  bool IsMade() const { return m_made; }
  void Seed(const std::vector<Ref<Feature>>& features);
  bool IsSelected(const Feature* feature) const;
  // Adds the feature and, recursively, each component feature it needs that is not yet chosen.
  void Select(const Ref<Feature>& feature, const PackageDescription& package);
  // Removes the feature only.
  void Deselect(const Feature* feature);
  void Clear() { m_features.clear(); }
  const std::vector<Ref<Feature>>& GetFeatures() const { return m_features; }

 private:
  bool m_made = false;
  std::vector<Ref<Feature>> m_features;
};

}  // namespace instlogic
