// The kit's tree control with three-state check boxes: four state pictures (none, checked,
// unchecked, partial), items at least 48 pixels high, and the check rules of
// TriStateCheckModel. A click on an item's box or the space key first advances the shown
// state 1 -> 2 -> 3 -> 1, as a check-box tree does, and the kit's rules then run after it;
// a double-click neither expands nor collapses.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <memory>

#include "dc.h"
#include "tri_state_check_model.h"

namespace hvf_ui {

// The expand mark drawn beside an item with children where the system's own expand buttons
// would not show (colour scheme 0): a horizontal bar, and for a collapsed item a vertical one.
struct ExpandMark {
  int left, right, y;          // the horizontal bar, [left, right) at y
  bool plus;                   // with the vertical bar
  int x, top, bottom;          // the vertical bar, [top, bottom) at x
};
ExpandMark ExpandMarkFor(int textLeft, int depth, int centreY, bool expanded);
// Draws the mark in colour 29 of the kit.
void DrawExpandMark(platform::ui::DrawContext& dc, const ExpandMark& mark);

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
  using wxTreeCtrl::SelectItem;
  void SelectItem(TreeItem item) override;
  TreeItem SelectedItem() const override;
  std::intptr_t ItemData(TreeItem item) const override;

 private:
  void OnPaint(wxPaintEvent& event);
  void DrawExpandMarks();

  std::unique_ptr<wxImageList> images_;
  bool imagesReady_ = false;
  int cellHeight_ = 0;
};

}  // namespace hvf_ui
