// The features page: the package's features in a tree with three-state check boxes, the
// selected feature's description and warning, and the space required against the space free.
#pragma once

#include <map>
#include <vector>

#include "InstTypes.h"
#include "PackageItem.h"
#include "PageFeatureSelectionLogic.h"
#include "qvs_tree.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageFeatures;

// The feature tree: the kit's three-state tree whose rules come from the page's logic.
class CFeatureTreeCtrl : public hvf_ui::CQvsCheckTriStateTreeCtrl {
 public:
  CFeatureTreeCtrl(CPageFeatures& page, wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  bool IsItemForcedUnchecked(hvf_ui::TreeItem item) override;
  bool CanChangeCheck(hvf_ui::TreeItem item) override;
  int QueryCheckChange(hvf_ui::TreeItem item, int proposed) override;
  void OnCheckChanged(hvf_ui::TreeItem item, int state) override;

 private:
  CPageFeatures& page_;
};

class CPageFeatures : public CWizardPage, private instlogic::FeaturesPageSink {
 public:
  CPageFeatures(instlogic::PageFeatureSelectionLogic& logic, CInstallerWizardDlg& wizard);
  ~CPageFeatures() override;

  std::u16string GetTitleText() override;
  std::u16string GetNextText() override;
  bool IsNextEnabled() override { return logic_.CanGoNext(); }
  bool OnWizardNext() override { return logic_.CheckDiskSpace(); }
  void OnShown() override;
  bool OnInitDialog() override;
  void SetLogicAttached(bool attached) override;

  // The feature of a tree item (null for none).
  ::Ref<Feature> FeatureOf(hvf_ui::TreeItem item) const;
  // Unavailable in this run, or needing rights the user lacks: shown unchecked and greyed.
  bool IsDimmed(const ::Ref<Feature>& feature) const;
  bool IsRequired(const ::Ref<Feature>& feature) const;
  // Before a change by the user: 0 lets it happen, 1 or 2 keeps the item as it was.
  int AskCheckChange(const ::Ref<Feature>& feature, bool checked);
  // After a change by the user.
  void CheckChanged(const ::Ref<Feature>& feature, bool checked);

 private:
  void ClearFeatureTree() override;
  void AddFeatureItem(const ::Ref<Feature>& parent, const ::Ref<Feature>& feature, bool checked) override;
  void ExpandFeatureItem(const ::Ref<Feature>& feature, bool expand) override;
  void FeatureTreeComplete() override;
  void SetFeatureItemChecked(const ::Ref<Feature>& feature, bool selected) override;
  void OnSelectionChanged();
  void RefreshSpace();

  instlogic::PageFeatureSelectionLogic& logic_;
  CFeatureTreeCtrl* tree_ = nullptr;
  std::map<const Feature*, wxTreeItemId> items_;
  std::map<hvf_ui::TreeItem, ::Ref<Feature>> features_;
  bool ready_ = false;
};

}  // namespace installer::wizard
