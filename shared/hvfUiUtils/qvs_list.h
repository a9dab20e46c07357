// The kit's report list: kit colours (selected rows in colours 12 on 11, cut ones in 29, a
// header in 8 on 6, 7 while pressed), column widths that never cut a column's title, a
// right-click selection menu with a multi-select mode for touch use, tall rows on large
// screens, a header that can be locked, and a list that can refuse every selection.
#pragma once

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <memory>

#include "qvs_menu.h"

namespace hvf_ui {

// Selection-menu commands.
inline constexpr int kListSelectAll = 10;
inline constexpr int kListSelectAllBelow = 11;
inline constexpr int kListSelectMultiple = 12;
inline constexpr int kListCancelSelection = 13;

// The width a column needs to show its title: the requested width raised to the title's
// width + padding (automatic widths, negative, are left alone).
int RaisedColumnWidth(int requested, int titleWidth, int padding);

class CQvsListCtrl : public wxListCtrl {
 public:
  CQvsListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style = wxLC_REPORT);
  ~CQvsListCtrl() override;

  bool SetColumn(int col, const wxListItem& item) override;
  bool SetColumnWidth(int col, int width) override;
  bool Enable(bool enable = true) override;

  void SetColumnPadding(int padding) { columnPadding_ = padding; }
  int ColumnPadding() const { return columnPadding_; }
  void SetSelectable(bool selectable);
  bool Selectable() const { return selectable_; }
  void SetSelectionMenu(bool on) { selectionMenu_ = on; }
  void SetTapTogglesSelection(bool on) { tapTogglesSelection_ = on; }
  void SetLockHeader(bool locked) { lockHeader_ = locked; }
  bool HeaderLocked() const { return lockHeader_; }
  void SetBigCheckBoxes(bool big) { bigCheckBoxes_ = big; }

  // Check-box pictures for the rows (nothing when they exist already): with `withBlank` a
  // small image list of a blank cell, the checked and the unchecked box; otherwise a state
  // image list of the unchecked and the checked box. Big check boxes (SetBigCheckBoxes) take
  // the kit's list check boxes as they are; the others are centred into cells as high as a row.
  void SetCheckBoxImages(bool withBlank);
  wxImageList* CheckImages() const { return checkImages_.get(); }

  // Items in the cut state are drawn in the disabled text colour.
  void SetItemCut(long item, bool cut);
  bool IsItemCut(long item) const;

  // The header column under `x` (header coordinates), -1 for none; the header column drawn
  // pressed now.
  int HeaderColumnAt(int x) const;
  int PressedHeaderColumn() const { return pressedColumn_; }
  // The parts of the list: the header strip (null without one) and the window of the rows.
  wxWindow* HeaderWindow() const;
  wxWindow* RowsWindow() const;

  bool MultiSelectMode() const { return multiSelectMode_; }
  // Multi-select mode off and every item deselected.
  void ClearMultiSelect();
  // The height of a row (the first item's bounds; without items the kit font's height + 1).
  int GetRowHeight() const;
  // Sizes the column to its widest item text + padding (+ the widest image for items with one).
  void SizeColumnToContents(int col);
  // Rows 48 pixels high in the large-screen layout (unless big check boxes are used).
  void ApplyTallRows();

  // The right-click menu as it would be offered now: the owner's items, then the selection
  // items.
  KitMenu BuildContextMenu();
  // Carries out a command of the right-click menu.
  void RunContextCommand(int command);

 protected:
  long DoInsertColumn(long col, const wxListItem& info) override;
  // Lets a subclass add its own items to the right-click menu.
  virtual void FillContextMenu(KitMenu& menu) { (void)menu; }
  virtual void OnContextCommand(int command) { (void)command; }

 private:
  int TitleWidth(const wxString& title) const;
  int SelectedCount() const;
  void SelectOnly(long item);
  void OnRightDown(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDouble(wxMouseEvent& event);
  void HookHeader();
  // The column under `x` (header coordinates), or with `onDivider` the column whose right
  // divider is under it; -1 for none.
  int ColumnAt(int x, bool onDivider) const;
  int DividerAt(int x) const;

  std::unique_ptr<wxImageList> checkImages_;
  int pressedColumn_ = -1;

  std::unique_ptr<wxImageList> rowImages_;
  bool multiSelectMode_ = false;
  bool tapTogglesSelection_ = true;
  bool selectionMenu_ = true;
  bool lockHeader_ = false;
  bool selectable_ = true;
  bool bigCheckBoxes_ = false;
  int columnPadding_ = 30;
};

// The file dialog's list.
class COpenFileListCtrl : public CQvsListCtrl {
 public:
  using CQvsListCtrl::CQvsListCtrl;
};

}  // namespace hvf_ui
