// The feature page: builds the tree of the package's features, applies the preselection, and
// keeps the chosen features consistent with what each feature needs (its component features).
#pragma once

#include <utility>
#include <vector>

#include "PageLogic.h"

namespace instlogic {

// What the feature page is told; all calls come on the thread that called the logic.
class FeaturesPageSink {
 public:
  virtual ~FeaturesPageSink() = default;
  virtual void ClearFeatureTree() = 0;
  // `parent` is null for a top-level item.
  virtual void AddFeatureItem(const Ref<Feature>& parent, const Ref<Feature>& feature, bool checked) = 0;
  virtual void ExpandFeatureItem(const Ref<Feature>& feature, bool expand) = 0;
  virtual void FeatureTreeComplete() = 0;
  virtual void SetFeatureItemChecked(const Ref<Feature>& feature, bool selected) = 0;
};

struct FeatureItemState {
  CQvsStringW text;
  bool needsDownload = false;
  bool unavailable = false;
  bool adminBlocked = false;
};

class PageFeatureSelectionLogic : public PageLogic {
 public:
  // Allows installing from the page and runs the "FEATSEL-ENTER" actions.
  explicit PageFeatureSelectionLogic(InstallerController& controller);
  bool CanGoNext() override { return Controller().IsInstallOnFeatSelEnabled(); }
  bool CanGoBack() override { return true; }
  void OnLeave() override;

  void SetObserver(FeaturesPageSink* observer) { m_observer = observer; }
  // Rebuilds the tree and the dependencies, and applies the preselection.
  void Refresh();
  // The item's text and marks; the answer is whether the feature needs administrator rights
  // the user does not have.
  bool GetTreeItemState(const Ref<Feature>& feature, FeatureItemState* state) const;
  // Whether the feature can be installed in this run (a payload feature: it has a source; any
  // other: some child can, or it has no children).
  bool IsFeatureAvailable(const Feature& feature) const;
  bool NeedsDownload(const Feature& feature) const;
  // The features a check-box change would change, without changing anything.
  std::vector<Ref<Feature>> OnTreeItemChanged(const Ref<Feature>& feature, bool checked) const;
  // Applies a change with everything it pulls along, and runs the "FEATSEL-CHANGE" actions.
  void ChangeFeatureSelection(const Ref<Feature>& feature, bool selected);

  // The count of redistributables the selection needs that are not installed.
  int CollectRequiredRedists();
  // Adds the redistributables page after the current one when some are missing, else removes
  // it; true when it is in the sequence.
  bool RefreshRedistPage();

  const std::vector<Ref<Feature>>& GetFollowers() const { return m_followers; }
  const Ref<Feature>& GetLanguageFeature() const { return m_languageFeature; }

 private:
  void Visit(const Ref<Feature>& root, const Ref<Feature>& parent, const Ref<Feature>& child);
  void Change(const Ref<Feature>& feature, bool selected, std::vector<const Feature*>& active);
  // The features reached from `feature` along the dependencies: what it needs (forward) or what
  // needs it (backward).
  std::vector<Ref<Feature>> Closure(const Ref<Feature>& feature, bool forward) const;
  bool IsShownInTree(const Feature& feature) const;
  bool HasPayloadSource(const Feature& feature) const;

  FeaturesPageSink* m_observer = nullptr;
  std::vector<Ref<Feature>> m_followers;
  std::vector<std::pair<Ref<Feature>, Ref<Feature>>> m_dependencies;  // {feature, feature it needs}
  Ref<Feature> m_languageFeature;
};

}  // namespace instlogic
