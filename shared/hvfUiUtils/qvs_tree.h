// The kit's tree control with three-state check boxes: four state pictures (none, checked,
// unchecked, partial), items at least 48 pixels high, and the check rules of
// TriStateCheckModel. A click on an item's box or the space key first advances the shown
// state 1 -> 2 -> 3 -> 1, as a check-box tree does, and the kit's rules then run after it;
// a double-click neither expands nor collapses.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <memory>

#include "tri_state_check_model.h"

namespace hvf_ui {

class CQvsCheckTriStateTreeCtrl : public wxTreeCtrl, public TriStateTreeStore, public TriStateCheckModel {
 public:
  CQvsCheckTriStateTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  ~CQvsCheckTriStateTreeCtrl() override;

  // Builds the state pictures once (reported when called again).
  void InitStateImages();
  int CellHeight() const { return cellHeight_; }
  static TreeItem ToItem(const wxTreeItemId& id) { return reinterpret_cast<TreeItem>(id.GetID()); }
  static wxTreeItemId ToId(TreeItem item) { return wxTreeItemId(reinterpret_cast<void*>(item)); }

  // The tree's own toggle of an item's box followed by the kit's handling (as a click does).
  void ToggleByUser(TreeItem item);

  // TriStateTreeStore.
  TreeItem Parent(TreeItem item) const override;
  TreeItem FirstChild(TreeItem item) const override;
  TreeItem NextSibling(TreeItem item) const override;
  int StateImage(TreeItem item) const override;
  void SetStateImageIndex(TreeItem item, int state) override;
  void SelectItem(TreeItem item) override;
  TreeItem SelectedItem() const override;
  std::intptr_t ItemData(TreeItem item) const override;

 private:
  std::unique_ptr<wxImageList> images_;
  bool imagesReady_ = false;
  int cellHeight_ = 0;
};

}  // namespace hvf_ui
