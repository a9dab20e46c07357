/*
 * Joins a wxWidgets tree to the three-state check rules. The control is both the view and the
 * store those rules work on: they read and set items through the TriStateTreeStore methods, with
 * TreeItem numbers converted to and from wx ids. A click or the space key advances the shown state
 * at once and queues OnToggleRequest for later. The state number doubles as the index into the
 * picture list, which InitStateImages must have built for boxes to show.
 */
#include "qvs_tree.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "dc.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_layout.h"
#include "kit_wx.h"
#include "qvs_log.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

// Item data: the tree's item data as a number (set by the owner with SetItemData of this
// class); kept in a small wxTreeItemData.
class NumberData : public wxTreeItemData {
 public:
  explicit NumberData(std::intptr_t value) : value(value) {}
  std::intptr_t value;
};

}  // namespace

// Splits the space left of the text, less 34, evenly over the item's levels and centres the mark
// half a level before the text. With textLeft 98, depth 1 and centreY 20, u is 32, x is 82 and a
// is 4: the bar covers [43, 52) and the upright stands at 47 over [16, 25), both 9 pixels long.
ExpandMark ExpandMarkFor(int textLeft, int depth, int centreY, bool expanded) {
  const int u = (textLeft - 34) / (depth + 1);
  const int x = textLeft - u / 2;
  const int a = u / 8;
  return ExpandMark{x - a - 35, x + a - 34, centreY, !expanded, x - 35, centreY - a, centreY + a + 1};
}

void DrawExpandMark(platform::ui::DrawContext& dc, const ExpandMark& mark) {
  const platform::ui::ColorRef ink = QvsGetColor(29);
  dc.FillRect(platform::ui::Rect{mark.left, mark.y, mark.right, mark.y + 1}, ink);
  if (mark.plus) dc.FillRect(platform::ui::Rect{mark.x, mark.top, mark.x + 1, mark.bottom}, ink);
}

CQvsCheckTriStateTreeCtrl::CQvsCheckTriStateTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxTreeCtrl(parent, id, pos, size, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SIMPLE),
      TriStateCheckModel(static_cast<TriStateTreeStore&>(*this)) {
  InitStateImages();
  SetOwner(parent ? platform::ui::HandleOf(parent) : platform::ui::WindowHandle::kNull);
  Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this](wxTreeEvent& e) { ToggleByUser(ToItem(e.GetItem())); });
  // Space is not skipped, so the tree's own key handling does not act on it as well; other keys
  // must be skipped to keep navigation working.
  Bind(wxEVT_TREE_KEY_DOWN, [this](wxTreeEvent& e) {
    if (e.GetKeyCode() == WXK_SPACE && GetSelection().IsOk()) {
      ToggleByUser(ToItem(GetSelection()));
    } else {
      e.Skip();
    }
  });
  // Handled: a double-click neither expands nor collapses.
  Bind(wxEVT_TREE_ITEM_ACTIVATED, [](wxTreeEvent&) {});
  Bind(wxEVT_PAINT, &CQvsCheckTriStateTreeCtrl::OnPaint, this);
}

void CQvsCheckTriStateTreeCtrl::OnPaint(wxPaintEvent& event) {
  wxTreeCtrl::OnPaint(event);
  // On a black background (colour scheme 0) the theme's expand buttons do not show.
  if (QvsGetColor(2) == 0) DrawExpandMarks();
}

void CQvsCheckTriStateTreeCtrl::DrawExpandMarks() {
  // A wxPaintDC is valid only while a paint event is handled, so this must be called from OnPaint,
  // after the base class has drawn the items.
  wxPaintDC paint(this);
  platform::ui::DrawContext dc(paint);
  for (wxTreeItemId item = GetFirstVisibleItem(); item.IsOk(); item = GetNextVisible(item)) {
    if (!ItemHasChildren(item)) continue;
    wxRect text;
    if (!GetBoundingRect(item, text, true)) continue;
    int depth = 0;
    // Counts ancestors, the root included: the root has depth 0, its children 1.
    for (wxTreeItemId up = GetItemParent(item); up.IsOk(); up = GetItemParent(up)) ++depth;
    DrawExpandMark(dc, ExpandMarkFor(text.x, depth, text.y + text.height / 2, IsExpanded(item)));
  }
}

// SetStateImageList does not take ownership, and images_ is destroyed before the wxTreeCtrl base,
// so the tree must let go of the list first.
CQvsCheckTriStateTreeCtrl::~CQvsCheckTriStateTreeCtrl() { SetStateImageList(nullptr); }

void CQvsCheckTriStateTreeCtrl::InitStateImages() {
  if (imagesReady_) {
    QVS_DBGCHK("tri-state tree: state images exist already");
    return;
  }
  const int layout = GetUiLayout();
  wxBitmap checked = LoadKitBitmap(static_cast<std::uint32_t>(CheckStateBitmapId(kGlyphChecked, layout)));
  wxBitmap plain = LoadKitBitmap(static_cast<std::uint32_t>(CheckStateBitmapId(0, layout)));
  wxBitmap partial = LoadKitBitmap(static_cast<std::uint32_t>(PartialBitmapId(layout)));
  // Leaves imagesReady_ false, so a later call may try again.
  if (!checked.IsOk() || !plain.IsOk() || !partial.IsOk()) {
    QVS_DBGCHK("tri-state tree: a state picture is missing");
    return;
  }
  const int width = checked.GetWidth();
  // A 40-pixel picture gives a cell of 48, a 50-pixel one a cell of 54.
  cellHeight_ = std::max(48, checked.GetHeight() + 4);
  images_ = std::make_unique<wxImageList>(width, cellHeight_, false, 4);
  // The order is fixed by the state numbers: 0 blank, 1 checked, 2 unchecked, 3 partial.
  images_->Add(CenterBitmapInCell(wxBitmap(), width, cellHeight_));
  images_->Add(CenterBitmapInCell(checked, width, cellHeight_));
  images_->Add(CenterBitmapInCell(plain, width, cellHeight_));
  images_->Add(CenterBitmapInCell(partial, width, cellHeight_));
  SetStateImageList(images_.get());
  SetIndent(GetIndent() + 16);
  imagesReady_ = true;
}

void CQvsCheckTriStateTreeCtrl::ToggleByUser(TreeItem item) {
  if (item == 0) return;
  SetStateImageIndex(item, AdvanceShownState(StateImage(item)));
  // The kit's rules run after the tree's own toggle, as a posted message does.
  CallAfter([this, item] { OnToggleRequest(item); });
}

// An invalid wx id becomes 0, which stands for "no item" here and in the other look-ups.
TreeItem CQvsCheckTriStateTreeCtrl::Parent(TreeItem item) const {
  wxTreeItemId parent = GetItemParent(ToId(item));
  return parent.IsOk() ? ToItem(parent) : 0;
}

TreeItem CQvsCheckTriStateTreeCtrl::FirstChild(TreeItem item) const {
  wxTreeItemIdValue cookie;
  wxTreeItemId child = GetFirstChild(ToId(item), cookie);
  return child.IsOk() ? ToItem(child) : 0;
}

TreeItem CQvsCheckTriStateTreeCtrl::NextSibling(TreeItem item) const {
  wxTreeItemId next = GetNextSibling(ToId(item));
  return next.IsOk() ? ToItem(next) : 0;
}

int CQvsCheckTriStateTreeCtrl::StateImage(TreeItem item) const {
  // wx reports a negative state for an item that has none; it counts as 0, the blank picture.
  int state = GetItemState(ToId(item));
  return state < 0 ? 0 : state;
}

void CQvsCheckTriStateTreeCtrl::SetStateImageIndex(TreeItem item, int state) { SetItemState(ToId(item), state); }

void CQvsCheckTriStateTreeCtrl::SelectItem(TreeItem item) { wxTreeCtrl::SelectItem(ToId(item)); }

TreeItem CQvsCheckTriStateTreeCtrl::SelectedItem() const {
  wxTreeItemId id = GetSelection();
  return id.IsOk() ? ToItem(id) : 0;
}

std::intptr_t CQvsCheckTriStateTreeCtrl::ItemData(TreeItem item) const {
  // Missing data and data of another class both fail the cast and answer 0, just like a stored 0.
  auto* data = dynamic_cast<NumberData*>(GetItemData(ToId(item)));
  return data ? data->value : 0;
}

}  // namespace hvf_ui
