/*
 * Adapts the generic wx list control to the kit: colours, column widths that fit their titles,
 * tall rows, check-box pictures and a touch-friendly multiple selection. Painting goes through a
 * process-wide renderer that asks the list which header column is pressed, while handlers hooked
 * onto the header window keep that value current. Selection menus are built and run by separate
 * methods that share the multi-select flag with the mouse handlers. Image lists belong to the
 * control and are only lent to wx, so they must be detached before they are freed.
 */
#include "qvs_list.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>

#include <algorithm>
#include <cstdlib>

#include "dc.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_layout.h"
#include "kit_wx.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "resources.h"

namespace hvf_ui {
namespace {

std::u16string Translated(const char16_t* text) { return std::u16string(Xlate(text).c_str()); }

constexpr int kDividerSlack = 4;  // pixels either side of a divider that count as on it

// The renderer is handed the list's inner header or rows window, so the kit list is looked for one
// level up. For other windows the cast gives null and the default look is used.
CQvsListCtrl* KitListOf(wxWindow* part) { return part ? dynamic_cast<CQvsListCtrl*>(part->GetParent()) : nullptr; }

// Draws the kit lists' header items and selected rows in the kit's colours; every other
// window keeps the desktop's look.
class KitListRenderer : public wxDelegateRendererNative {
 public:
  KitListRenderer() : wxDelegateRendererNative(wxRendererNative::GetDefault()) {}

  // For a kit list only the background, the right-hand divider and the label are drawn; the sort
  // arrow and a header bitmap are not.
  int DrawHeaderButton(wxWindow* win, wxDC& dc, const wxRect& rect, int flags, wxHeaderSortIconType sortArrow,
                       wxHeaderButtonParams* params) override {
    CQvsListCtrl* list = KitListOf(win);
    if (!list) return wxDelegateRendererNative::DrawHeaderButton(win, dc, rect, flags, sortArrow, params);
    const bool pressed = list->PressedHeaderColumn() >= 0 && list->HeaderColumnAt(rect.x + 1) == list->PressedHeaderColumn();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(QvsGetColor(pressed ? 7 : 6))));
    dc.DrawRectangle(rect);
    dc.SetPen(wxPen(ToWxColour(QvsGetColor(8))));
    dc.DrawLine(rect.GetRight(), rect.y + 2, rect.GetRight(), rect.GetBottom() - 1);
    if (params && !params->m_labelText.empty()) {
      dc.SetFont(params->m_labelFont.IsOk() ? params->m_labelFont : win->GetFont());
      dc.SetTextForeground(ToWxColour(QvsGetColor(8)));
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      dc.DrawLabel(params->m_labelText, rect.Deflate(4, 0), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    }
    return rect.width;
  }

  // The flags are ignored for kit lists, so a selected row looks the same with and without the
  // focus.
  void DrawItemSelectionRect(wxWindow* win, wxDC& dc, const wxRect& rect, int flags) override {
    if (!KitListOf(win)) {
      wxDelegateRendererNative::DrawItemSelectionRect(win, dc, rect, flags);
      return;
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(QvsGetColor(11))));
    dc.DrawRectangle(rect);
    dc.SetTextForeground(ToWxColour(QvsGetColor(12)));  // the row's text is drawn next
  }
};

// The renderer is global to the process, so the static initialiser sets it once, when the first
// kit list is created, however many lists follow.
void InstallKitListRenderer() {
  static const bool installed = [] {
    wxRendererNative::Set(new KitListRenderer);
    return true;
  }();
  (void)installed;
}

}  // namespace

// Negative widths are wx's autosize codes and must pass unchanged. Otherwise the title sets a
// minimum: with a title of 60 and padding of 12, a request for 50 gives 72 and a request for 100
// stays 100.
int RaisedColumnWidth(int requested, int titleWidth, int padding) {
  if (requested < 0) return requested;
  return std::max(requested, titleWidth + padding);
}

CQvsListCtrl::CQvsListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style) {
  InstallKitListRenderer();
  SetTextColour(ToWxColour(QvsGetColor(3)));
  SetBackgroundColour(ToWxColour(QvsGetColor(2)));
  wxItemAttr header;
  header.SetTextColour(ToWxColour(QvsGetColor(8)));
  header.SetBackgroundColour(ToWxColour(QvsGetColor(6)));
  SetHeaderAttr(header);
  ApplyTallRows();
  Bind(wxEVT_LIST_COL_BEGIN_DRAG, [this](wxListEvent& e) {
    if (lockHeader_) e.Veto();
    else e.Skip();
  });
  Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
    // Undoes the selection after the fact. Clearing the state selects nothing, so it does not
    // bring control back into this handler.
    if (!selectable_) SetItemState(e.GetIndex(), 0, wxLIST_STATE_SELECTED);
    e.Skip();
  });
  Bind(wxEVT_RIGHT_DOWN, &CQvsListCtrl::OnRightDown, this);
  Bind(wxEVT_LEFT_DOWN, &CQvsListCtrl::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CQvsListCtrl::OnLeftDouble, this);
  HookHeader();
}

// SetImageList does not take ownership, and the members are freed before the base class is
// destroyed. Detaching first keeps wx from being left with pointers to freed lists.
CQvsListCtrl::~CQvsListCtrl() {
  if (rowImages_ || checkImages_) {
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    SetImageList(nullptr, wxIMAGE_LIST_STATE);
  }
}

int CQvsListCtrl::TitleWidth(const wxString& title) const { return title.empty() ? 0 : GetTextExtent(title).x; }

// Works on a copy, since the caller's item is const. A column without a title, or without a width
// in its mask, goes through unchanged.
long CQvsListCtrl::DoInsertColumn(long col, const wxListItem& info) {
  wxListItem item(info);
  if (!item.GetText().empty() && (item.GetMask() & wxLIST_MASK_WIDTH))
    item.SetWidth(RaisedColumnWidth(item.GetWidth(), TitleWidth(item.GetText()), columnPadding_));
  return wxListCtrl::DoInsertColumn(col, item);
}

// A new title can widen the column but does not narrow it. If the caller gives no width, the
// present one is kept when it suffices: with a title of 50 and padding of 10, a column of 40 grows
// to 60 and one of 80 stays.
bool CQvsListCtrl::SetColumn(int col, const wxListItem& info) {
  wxListItem item(info);
  if ((item.GetMask() & wxLIST_MASK_TEXT) && !item.GetText().empty()) {
    const int need = TitleWidth(item.GetText()) + columnPadding_;
    if (item.GetMask() & wxLIST_MASK_WIDTH) {
      // RaisedColumnWidth adds the padding itself, so it is taken off here to avoid counting it
      // twice.
      item.SetWidth(RaisedColumnWidth(item.GetWidth(), need - columnPadding_, columnPadding_));
    } else if (GetColumnWidth(col) < need) {
      item.SetWidth(need);
      item.SetMask(item.GetMask() | wxLIST_MASK_WIDTH);
    }
  }
  return wxListCtrl::SetColumn(col, item);
}

bool CQvsListCtrl::SetColumnWidth(int col, int width) {
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT);
  GetColumn(col, column);
  // Calls the base class with the raised width; calling this override again would not end.
  if (width >= 0) return wxListCtrl::SetColumnWidth(col, RaisedColumnWidth(width, TitleWidth(column.GetText()), columnPadding_));
  if (!wxListCtrl::SetColumnWidth(col, width)) return false;
  // Autosizing to contents gets the kit's padding on top of the width wx has just found. Other
  // negative codes keep wx's result.
  if (width == wxLIST_AUTOSIZE) return wxListCtrl::SetColumnWidth(col, GetColumnWidth(col) + columnPadding_);
  return true;
}

bool CQvsListCtrl::Enable(bool enable) {
  const bool changed = wxListCtrl::Enable(enable);
  SetTextColour(ToWxColour(QvsGetColor(enable ? 3 : 29)));
  SetBackgroundColour(ToWxColour(QvsGetColor(enable ? 2 : 0)));
  Refresh();
  return changed;
}

// Clearing the state while walking is fine because each search starts after the item just cleared.
// Later selections are undone by the handler bound in the constructor.
void CQvsListCtrl::SetSelectable(bool selectable) {
  selectable_ = selectable;
  if (!selectable)
    for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
         i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
      SetItemState(i, 0, wxLIST_STATE_SELECTED);
}

// Leaves the mode and drops the whole selection with it, including an item selected before the
// mode began.
void CQvsListCtrl::ClearMultiSelect() {
  multiSelectMode_ = false;
  for (long i = 0; i < GetItemCount(); ++i) SetItemState(i, 0, wxLIST_STATE_SELECTED);
}

// Takes the first row as the measure for all. An empty list has no row to ask, so the dialog
// font's height plus one stands in.
int CQvsListCtrl::GetRowHeight() const {
  wxRect rect;
  if (GetItemCount() > 0 && GetItemRect(0, rect, wxLIST_RECT_BOUNDS)) return rect.height;
  wxClientDC dc(const_cast<CQvsListCtrl*>(this));
  dc.SetFont(ToWxFont(GetKitDialogFont()));
  return dc.GetCharHeight() + 1;
}

// Unlike SetColumnWidth, this ignores the title, so the column may end up narrower than its
// heading. An empty list leaves just the padding.
void CQvsListCtrl::SizeColumnToContents(int col) {
  int widest = 0;
  int image = 0;
  // The first picture stands for its list, and the widest of the three lists is used for items
  // that have an image.
  for (wxImageList* list : {GetImageList(wxIMAGE_LIST_NORMAL), GetImageList(wxIMAGE_LIST_SMALL),
                            GetImageList(wxIMAGE_LIST_STATE)}) {
    int w = 0, h = 0;
    if (list && list->GetImageCount() > 0 && list->GetSize(0, w, h)) image = std::max(image, w);
  }
  for (long i = 0; i < GetItemCount(); ++i) {
    wxListItem item;
    item.SetId(i);
    item.SetColumn(col);
    item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
    if (!GetItem(item)) continue;
    // With pictures 16 wide and padding 10, a text of 80 with an image counts as 96 and beats a
    // text of 90 without one, so the column becomes 106.
    widest = std::max(widest, GetTextExtent(item.GetText()).x + (item.GetImage() >= 0 ? image : 0));
  }
  wxListCtrl::SetColumnWidth(col, widest + columnPadding_);
}

// The generic list makes rows at least as high as its small images, so an empty picture one pixel
// wide and 48 high gives tall rows without visibly shifting the text. It applies only in layout 2
// without big check boxes, and only once.
void CQvsListCtrl::ApplyTallRows() {
  if (GetUiLayout() != 2 || bigCheckBoxes_) return;
  if (rowImages_) return;
  rowImages_ = std::make_unique<wxImageList>(1, 48, false, 1);
  wxBitmap cell(1, 48);
  {
    // The inner scope ends the memory DC before the bitmap is used, because a bitmap still
    // selected into a DC must not be added to an image list.
    wxMemoryDC dc(cell);
    dc.SetBackground(wxBrush(ToWxColour(QvsGetColor(2))));
    dc.Clear();
  }
  rowImages_->Add(cell);
  SetImageList(rowImages_.get(), wxIMAGE_LIST_SMALL);
  SetImageList(rowImages_.get(), wxIMAGE_LIST_STATE);
}

int CQvsListCtrl::SelectedCount() const { return GetSelectedItemCount(); }

// An index that matches no item, such as -1, clears the whole selection.
void CQvsListCtrl::SelectOnly(long item) {
  for (long i = 0; i < GetItemCount(); ++i)
    SetItemState(i, i == item ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

// FillContextMenu puts its entries first, and the selection commands follow after a separator.
// They are left out for single-selection lists and for fewer than two items, where they would have
// no use. With several items selected only the cancel command is added.
KitMenu CQvsListCtrl::BuildContextMenu() {
  KitMenu menu;
  FillContextMenu(menu);
  if (HasFlag(wxLC_SINGLE_SEL) || GetItemCount() < 2) return menu;
  if (!menu.items.empty()) menu.AppendSeparator();
  const int selected = SelectedCount();
  if (selected > 1) {
    menu.Append(kListCancelSelection, Translated(u"Cancel Selection"));
    return menu;
  }
  menu.Append(kListSelectAll, Translated(u"Select All"));
  if (selected == 1) menu.Append(kListSelectAllBelow, Translated(u"Select All Below"));
  menu.Append(kListSelectMultiple, Translated(u"Select Multiple"));
  // In multi-select mode with no item or one item selected, cancelling is still offered, as it is
  // the menu's way out of the mode.
  if (multiSelectMode_) {
    menu.AppendSeparator();
    menu.Append(kListCancelSelection, Translated(u"Cancel Selection"));
  }
  return menu;
}

void CQvsListCtrl::RunContextCommand(int command) {
  switch (command) {
    case kListSelectAll:
      multiSelectMode_ = true;
      for (long i = 0; i < GetItemCount(); ++i) SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      break;
    case kListSelectAllBelow: {
      // The first selected item is the anchor and stays selected: with five items and item 1
      // selected, items 1 to 4 end up selected. With nothing selected the mode is not entered.
      const long first = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
      if (first < 0) break;
      multiSelectMode_ = true;
      for (long i = first + 1; i < GetItemCount(); ++i) SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      break;
    }
    case kListSelectMultiple: multiSelectMode_ = true; break;
    case kListCancelSelection: ClearMultiSelect(); break;
    default:
      // Positive commands not handled above go to OnContextCommand; zero and negative results do
      // nothing.
      if (command > 0) OnContextCommand(command);
  }
}

void CQvsListCtrl::OnRightDown(wxMouseEvent& event) {
  if (!selectable_ || !selectionMenu_) {
    event.Skip();
    return;
  }
  // An existing selection of two or more is kept so that the command applies to the group.
  // Otherwise the item under the pointer becomes the only one selected, while a press on empty
  // space changes nothing.
  if (SelectedCount() < 2) {
    int flags = 0;
    const long item = HitTest(event.GetPosition(), flags);
    if (item >= 0) SelectOnly(item);
  }
  const KitMenu menu = BuildContextMenu();
  if (menu.items.empty()) return;
  const wxPoint at = ClientToScreen(event.GetPosition());
  RunContextCommand(QvsTrackPopupMenu(menu, kTpmReturnCmd, at.x, at.y, this));
}

// In multi-select mode a tap flips one item and the event is not skipped, since wx's own handling
// would drop the rest of the selection. A tap beside the items is swallowed too, which keeps the
// selection.
void CQvsListCtrl::OnLeftDown(wxMouseEvent& event) {
  if (!(multiSelectMode_ && selectable_ && tapTogglesSelection_)) {
    event.Skip();
    return;
  }
  int flags = 0;
  const long item = HitTest(event.GetPosition(), flags);
  if (item < 0) return;
  const bool selected = GetItemState(item, wxLIST_STATE_SELECTED) != 0;
  SetItemState(item, selected ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// A double-click ends multi-select mode and narrows the selection to the item hit. The event is
// then skipped so that wx still handles the double-click.
void CQvsListCtrl::OnLeftDouble(wxMouseEvent& event) {
  if (multiSelectMode_ && selectable_ && tapTogglesSelection_) {
    ClearMultiSelect();
    int flags = 0;
    const long item = HitTest(event.GetPosition(), flags);
    if (item >= 0) SelectOnly(item);
  }
  event.Skip();
}

wxWindow* CQvsListCtrl::HeaderWindow() const {
  // The generic list's header part, found among the children by its address (the header
  // class is private to wx).
  for (wxWindow* child : GetChildren())
    if (m_headerWin && static_cast<const void*>(child) == static_cast<const void*>(m_headerWin)) return child;
  return nullptr;
}

// The first child that is not the header is taken as the rows part. In a list without a header
// that is simply the first child.
wxWindow* CQvsListCtrl::RowsWindow() const {
  wxWindow* header = HeaderWindow();
  for (wxWindow* child : GetChildren())
    if (child != header) return child;
  return nullptr;
}

// Adds the scroll offset to x, then walks the columns' right edges. With widths 100 and 50, x 99
// is in column 0, 100 in column 1, and 150 gives -1. For dividers, 96 to 104 gives 0, 146 to 154
// gives 1, and anything else -1. Where narrow columns bring dividers close together, the left one
// wins.
int CQvsListCtrl::ColumnAt(int x, bool onDivider) const {
  int unscrolled = x;
  CalcUnscrolledPosition(x, 0, &unscrolled, nullptr);
  int right = 0;
  for (int col = 0; col < GetColumnCount(); ++col) {
    right += GetColumnWidth(col);
    if (onDivider ? std::abs(unscrolled - right) <= kDividerSlack : unscrolled < right) return col;
  }
  return -1;
}

int CQvsListCtrl::HeaderColumnAt(int x) const { return ColumnAt(x, false); }

int CQvsListCtrl::DividerAt(int x) const { return ColumnAt(x, true); }

void CQvsListCtrl::HookHeader() {
  wxWindow* header = HeaderWindow();
  // A list style without a header has nothing to hook.
  if (!header) return;
  // Repaints only on a real change; the renderer reads pressedColumn_ during that repaint.
  auto press = [this, header](int column) {
    if (pressedColumn_ == column) return;
    pressedColumn_ = column;
    header->Refresh();
  };
  header->Bind(wxEVT_LEFT_DOWN, [this, press](wxMouseEvent& e) {
    // Returning without Skip keeps the press from wx, so no resizing starts and no column is shown
    // as pressed.
    if (lockHeader_ && DividerAt(e.GetX()) >= 0) return;  // no resizing of a locked header
    press(HeaderColumnAt(e.GetX()));
    e.Skip();
  });
  header->Bind(wxEVT_LEFT_UP, [press](wxMouseEvent& e) {
    press(-1);
    e.Skip();
  });
  // A button released outside the header may not be reported to it, so leaving the window also
  // ends the pressed look.
  header->Bind(wxEVT_LEAVE_WINDOW, [press](wxMouseEvent& e) {
    press(-1);
    e.Skip();
  });
  // A locked header keeps its cursor: the resize cursor never shows over its dividers.
  header->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    if (!lockHeader_) e.Skip();
  });
  header->Bind(wxEVT_SET_CURSOR, [this](wxSetCursorEvent& e) {
    if (!lockHeader_) e.Skip();
  });
  // A double-click on a divider sizes the column before it to its contents.
  header->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
    const int column = DividerAt(e.GetX());
    if (column < 0) {
      e.Skip();
      return;
    }
    if (lockHeader_) return;
    e.Skip();
    // Delayed until wx has finished with the double-click, so that its own handling cannot
    // override the new width.
    CallAfter([this, column] { SizeColumnToContents(column); });
  });
}

// The text colour doubles as the record that IsItemCut reads, so both must use the same colour
// index. Giving the item another text colour elsewhere makes it count as not cut. Indexes outside
// the list are ignored.
void CQvsListCtrl::SetItemCut(long item, bool cut) {
  if (item < 0 || item >= GetItemCount()) return;
  SetItemState(item, cut ? wxLIST_STATE_CUT : 0, wxLIST_STATE_CUT);
  SetItemTextColour(item, ToWxColour(QvsGetColor(cut ? 29 : 3)));
}

bool CQvsListCtrl::IsItemCut(long item) const {
  return item >= 0 && item < GetItemCount() && GetItemTextColour(item) == ToWxColour(QvsGetColor(29));
}

// Builds the pictures once; later calls return at once, even with a different withBlank.
void CQvsListCtrl::SetCheckBoxImages(bool withBlank) {
  if (checkImages_) return;
  const int layout = GetUiLayout();
  wxBitmap unchecked, checked;
  if (bigCheckBoxes_) {
    unchecked = LoadKitBitmap(platform::ui::ResourceId(static_cast<std::uint32_t>(LayoutBitmap(kBmpListUnchecked, layout))));
    checked = LoadKitBitmap(platform::ui::ResourceId(static_cast<std::uint32_t>(LayoutBitmap(kBmpListChecked, layout))));
  } else {
    unchecked = LoadKitBitmap(platform::ui::ResourceId(static_cast<std::uint32_t>(CheckStateBitmapId(0, layout))));
    checked = LoadKitBitmap(platform::ui::ResourceId(static_cast<std::uint32_t>(CheckStateBitmapId(kGlyphChecked, layout))));
    const int width = checked.GetWidth();
    // The cell is as high as a row, or 4 pixels more than the picture if that is greater: a row of
    // 20 and a picture of 18 give 22, a row of 48 stays 48. Both pictures get the same cell, as an
    // image list needs one size.
    const int height = std::max(GetRowHeight(), checked.GetHeight() + 4);
    unchecked = CenterBitmapInCell(unchecked, width, height);
    checked = CenterBitmapInCell(checked, width, height);
  }
  // On failure checkImages_ stays empty, so a later call tries again.
  if (!unchecked.IsOk() || !checked.IsOk()) {
    QVS_DBGCHK("SetCheckBoxImages: no check-box pictures");
    return;
  }
  checkImages_ = std::make_unique<wxImageList>(checked.GetWidth(), checked.GetHeight(), false, 1);
  // The order fixes the indexes callers must use. With a blank, 0 is empty, 1 checked and 2
  // unchecked, as ordinary item images; without it, 0 is unchecked and 1 checked, as state images.
  // Either list replaces the tall-row picture set for the same purpose.
  if (withBlank) {
    checkImages_->Add(CenterBitmapInCell(wxBitmap(), checked.GetWidth(), checked.GetHeight()));
    checkImages_->Add(checked);
    checkImages_->Add(unchecked);
    SetImageList(checkImages_.get(), wxIMAGE_LIST_SMALL);
  } else {
    checkImages_->Add(unchecked);
    checkImages_->Add(checked);
    SetImageList(checkImages_.get(), wxIMAGE_LIST_STATE);
  }
}

}  // namespace hvf_ui
