/*
 * Implements a combo box from a drop button, an optional edit field and a popup list that exists
 * only while dropped. The items and the selection live in CQvsComboBox; the list reads its texts
 * from there and hands its pointer events back. ShowList and CloseList are a pair: the
 * dropped-list count, the host notices and the wait cursor changed by one are put back by the
 * other. Keys and list releases pass through Choose, which stores the selection before it notifies
 * the parent, while SetSelection alone is silent.
 */
#include "qvs_combo.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_button.h"
#include "wait_cursor.h"
#include "wnd_funcs.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

// Counts dropped lists across all combo boxes; IsComboListDropped reads it.
int g_droppedLists = 0;
constexpr int kDragStep = 10;
constexpr std::size_t kWidthSampleItems = 100;

int ScrollBarWidth() { return std::max(1, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X)); }

// The dropped list: the owner's items in the kit's colours; its pointer handling belongs to
// the owner (drag-scrolling, choosing on release).
class ComboList : public wxVListBox {
 public:
  ComboList(wxWindow* parent, CQvsComboBox* owner) : wxVListBox(parent, wxID_ANY), owner_(owner) {
    SetFont(ToWxFont(GetKitDialogFont()));
    SetBackgroundColour(ToWxColour(QvsGetColor(2)));
    SetSelectionBackground(ToWxColour(QvsGetColor(11)));
    // Skipping the event lets wxVListBox do its own press handling; it is held back only when the
    // owner reports a drag in progress.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      if (!owner_->ListPress(e.GetY())) e.Skip();
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
      if (e.LeftIsDown() && !e.RightIsDown() && !e.MiddleIsDown()) owner_->ListMove(e.GetY());
      e.Skip();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
      if (!owner_->ListRelease(e.GetY())) e.Skip();
    });
    Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
      e.Skip();
      // This handler runs before the list's own painting, which would cover the frame, so the
      // frame is drawn once that paint event is over.
      CallAfter([this] { FrameIt(); });
    });
  }

 private:
  void FrameIt() {
    wxClientDC dc(this);
    dc.SetPen(wxPen(ToWxColour(QvsGetColor(4))));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxPoint(0, 0), GetClientSize());
  }
  void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override {
    std::u16string text;
    owner_->GetItemText(static_cast<int>(n), text);
    dc.SetTextForeground(ToWxColour(QvsGetColor(IsSelected(n) ? 12 : 3)));
    dc.DrawText(ToWxString(text), rect.x + 4, rect.y + (rect.height - dc.GetCharHeight()) / 2);
  }
  // ShowList computes the popup height from this same row height; change both together.
  wxCoord OnMeasureItem(size_t) const override { return GetCharHeight() + 8; }

  CQvsComboBox* owner_;
};

}  // namespace

bool IsComboListDropped() { return g_droppedLists > 0; }

// The result never falls below `current`, even when `limit` does. With current 100, texts of 90
// and 120, a 17-pixel scroll bar and limit 130, the candidate is 120 + 25 = 145 and the result
// 130.
int DroppedListWidth(int current, const std::vector<int>& textWidths, int scrollBarWidth, int limit) {
  int candidate = current;
  const std::size_t count = std::min(textWidths.size(), kWidthSampleItems);
  for (std::size_t i = 0; i < count; ++i) candidate = std::max(candidate, textWidths[i] + scrollBarWidth * 3 / 2);
  if (candidate <= current) return current;
  return std::max(current, std::min(candidate, limit));
}

bool ComboListDrag::Press(int y) {
  lastY_ = y;
  return dragged_;
}

// Returns the rows to scroll, with the content following the pointer. From a press at 100, a move
// to 105 marks a drag but gives 0; a move to 111 gives -1 and makes 111 the new reference.
int ComboListDrag::Move(int y) {
  if (y == lastY_) return 0;
  dragged_ = true;
  if (std::abs(y - lastY_) <= kDragStep) return 0;
  const int step = y > lastY_ ? -1 : 1;
  lastY_ = y;
  return step;
}

// Answers whether the pointer moved since the press and clears the mark for the next one; after a
// drag, the release must not choose a row.
bool ComboListDrag::Release() {
  const bool was = dragged_;
  dragged_ = false;
  return was;
}

CQvsComboEdit::CQvsComboEdit(wxWindow* parent, const wxPoint& pos, const wxSize& size, CQvsButton* dropButton)
    : CQvsSuggestEdit(parent, kComboEditId, wxString(), pos, size, wxBORDER_NONE | wxTE_PROCESS_ENTER),
      dropButton_(dropButton) {
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    AlignToButton();
  });
}

// Stretches or shrinks the field to end where the button begins: at x 2 with the button at 130 it
// becomes 128 wide. SetSize raises another size event, and the comparison of edges ends that
// cycle.
void CQvsComboEdit::AlignToButton() {
  if (!dropButton_) return;
  const int right = GetPosition().x + GetSize().x;
  const int buttonLeft = dropButton_->GetPosition().x;
  if (right != buttonLeft && buttonLeft > GetPosition().x) SetSize(buttonLeft - GetPosition().x, GetSize().y);
}

CQvsComboBox::CQvsComboBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool editable)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxCLIP_CHILDREN | wxWANTS_CHARS) {
  SetFont(ToWxFont(GetKitDialogFont()));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  const wxRect button = DropButtonRect();
  // Created before the edit field, which takes its width from the button's position and keeps a
  // pointer to it.
  dropButton_ = new CQvsButton(this, kComboDropButtonId, wxString(), button.GetPosition(), button.GetSize(), 3);
  dropButton_->SetTextMode(0);
  dropButton_->SetFocusStyle(0);
  if (editable) {
    editField_ = new CQvsComboEdit(this, wxPoint(2, 2), wxSize(std::max(1, button.x - 2), std::max(1, GetClientSize().y - 4)),
                                   dropButton_);
    // Handlers bound later run first, so the combo box sees Enter, Escape and the arrows before
    // the field does.
    editField_->Bind(wxEVT_KEY_DOWN, &CQvsComboBox::OnKeyDown, this);
  }
  // The drop button reports its click as a WM_COMMAND to this window. It is consumed here, and
  // other messages pass through.
  platform::ui::SetMessageHandler(platform::ui::HandleOf(this), [this](platform::ui::Message& msg) {
    if (msg.id != platform::ui::kWmCommand || (msg.wParam & 0xFFFF) != kComboDropButtonId) return false;
    if (IsListDropped()) CloseList(true);
    else ShowList();
    // Takes the focus from the button so that the following keys reach HandleKey.
    SetFocus();
    return true;
  });
  // Bound only now because OnSize uses the drop button without a null check.
  Bind(wxEVT_SIZE, &CQvsComboBox::OnSize, this);
  Bind(wxEVT_PAINT, &CQvsComboBox::OnPaint, this);
  Bind(wxEVT_KEY_DOWN, &CQvsComboBox::OnKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &CQvsComboBox::OnWheel, this);
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
    if (IsListDropped()) CloseList(true);
    else ShowList();
  });
}

CQvsComboBox::~CQvsComboBox() {
  // Closing here also balances the dropped-list count, host notice and wait cursor when the
  // control goes away with its list open.
  if (popup_) CloseList(false);
}

int CQvsComboBox::Append(const wxString& text) {
  items_.push_back(text);
  if (list_) list_->SetItemCount(items_.size());
  return static_cast<int>(items_.size()) - 1;
}

void CQvsComboBox::Clear() {
  items_.clear();
  selection_ = -1;
  if (list_) list_->SetItemCount(0);
  if (editField_) editField_->ChangeValue(wxString());
  Refresh();
}

// An index out of range clears the selection. ChangeValue, unlike SetValue, sends no text event,
// so setting the field does not look like typing.
void CQvsComboBox::SetSelection(int index) {
  selection_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
  if (editField_) editField_->ChangeValue(selection_ >= 0 ? items_[selection_] : wxString());
  if (list_) list_->SetSelection(selection_);
  Refresh();
}

// An index out of range leaves `text` as it was.
void CQvsComboBox::GetItemText(int index, std::u16string& text) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  text = FromWxString(items_[index]);
}

wxString CQvsComboBox::GetValue() const {
  if (editField_) return editField_->GetValue();
  return selection_ >= 0 ? items_[selection_] : wxString();
}

// The button is square unless the control is lower than a scroll bar is wide: with a 17-pixel bar,
// a 150 by 20 client gives x 130 and width 20, and a height of 12 gives width 17.
wxRect CQvsComboBox::DropButtonRect() const {
  const wxSize client = GetClientSize();
  const int side = std::max(client.y, ScrollBarWidth());
  return wxRect(client.x - side, 0, side, client.y);
}

void CQvsComboBox::ShowList() {
  if (popup_) return;
  ++g_droppedLists;
  ShowWaitCursor(false);
  HostNoticeBeginSent(0);
  // Kept so that CloseList(true) can undo choices made with the arrow keys while the list is open.
  savedSelection_ = selection_;
  popup_ = new wxPopupWindow(this, wxBORDER_NONE);
  list_ = new ComboList(popup_, this);
  list_->SetItemCount(items_.size());
  list_->SetSelection(selection_);
  int width = GetSize().x;
  if (autoWidth_) {
    wxClientDC dc(this);
    dc.SetFont(ToWxFont(GetKitDialogFont()));
    std::vector<int> widths;
    // Only the first 100 items are measured, which bounds the cost of opening a long list.
    for (std::size_t i = 0; i < std::min(items_.size(), kWidthSampleItems); ++i)
      widths.push_back(dc.GetTextExtent(items_[i]).x + 1);
    const wxWindow* owner = wxGetTopLevelParent(this);
    // The room from this control's left edge to the right edge of its top-level window, less 2
    // pixels.
    const int limit = owner ? owner->GetScreenRect().GetRight() - GetScreenPosition().x - 2 : width;
    width = DroppedListWidth(width, widths, ScrollBarWidth(), limit);
  }
  droppedWidth_ = width;
  // One to eight rows are shown, so an empty list still has a visible body. Three items at a
  // character height of 13 give 3 * 21 + 2 = 65 pixels.
  const int rows = std::clamp(static_cast<int>(items_.size()), 1, 8);
  const int height = rows * (list_->GetCharHeight() + 8) + 2;
  popup_->SetSize(width, height);
  list_->SetSize(0, 0, width, height);
  // Position puts the popup below the control, or above it when the screen has no room below.
  popup_->Position(ClientToScreen(wxPoint(0, 0)), wxSize(0, GetSize().y));
  popup_->Show();
  if (selection_ >= 0) list_->ScrollToRow(selection_);
}

void CQvsComboBox::CloseList(bool restore) {
  if (!popup_) return;
  popup_->Hide();
  popup_->Destroy();
  popup_ = nullptr;
  list_ = nullptr;
  --g_droppedLists;
  HostNoticeEndSent();
  ShowWaitCursor(true);
  if (restore && savedSelection_ >= 0) SetSelection(savedSelection_);
}

// Returns true when the key was used; otherwise OnKeyDown skips the event so that it keeps its
// normal effect, such as typing in the field.
bool CQvsComboBox::HandleKey(int keyCode) {
  switch (keyCode) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (IsListDropped()) {
        CloseList(false);
        Notify(kCbnSelEndOk);
      } else {
        ShowList();
      }
      return true;
    case WXK_ESCAPE:
      if (!IsListDropped()) return false;
      CloseList(true);
      return true;
    case WXK_UP:
    case WXK_DOWN: {
      if (!IsListDropped()) {
        ShowList();
        return true;
      }
      // The ends do not wrap. With nothing selected (-1), Down chooses item 0 and Up gives -2,
      // which is ignored.
      const int next = selection_ + (keyCode == WXK_DOWN ? 1 : -1);
      if (next >= 0 && next < static_cast<int>(items_.size())) Choose(next);
      return true;
    }
    default:
      return false;
  }
}

bool CQvsComboBox::ListPress(int y) { return drag_.Press(y); }

void CQvsComboBox::ListMove(int y) {
  const int step = drag_.Move(y);
  if (step != 0 && list_) {
    const int first = static_cast<int>(list_->GetVisibleRowsBegin());
    list_->ScrollToRow(static_cast<size_t>(std::max(0, first + step)));
  }
}

// A release that ends a drag leaves the list open and the selection alone, as does one below the
// last row.
bool CQvsComboBox::ListRelease(int y) {
  if (drag_.Release()) return true;
  if (!list_) return false;
  const int row = list_->VirtualHitTest(y);
  if (row != wxNOT_FOUND) {
    // Choose needs the open list; closing without restore then keeps the new selection.
    Choose(row);
    CloseList(false);
  }
  return true;
}

// Choosing the current item again sends no notice.
void CQvsComboBox::Choose(int index) {
  const bool changed = index != selection_;
  SetSelection(index);
  if (changed) Notify(kCbnSelChange);
}

void CQvsComboBox::Notify(unsigned code) {
  if (wxWindow* parent = GetParent())
    platform::ui::SendMessage(platform::ui::HandleOf(parent), platform::ui::kWmCommand,
                              platform::ui::MakeWParam(static_cast<unsigned>(GetId()), code),
                              platform::ui::ToLParam(platform::ui::HandleOf(this)));
}

bool CQvsComboBox::Enable(bool enable) {
  const bool changed = wxControl::Enable(enable);
  dropButton_->Enable(enable);
  if (editField_) editField_->Enable(enable);
  Refresh();
  return changed;
}

void CQvsComboBox::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxRect button = DropButtonRect();
  // The button moves first, since AlignToButton reads its new position.
  dropButton_->SetSize(button);
  dropButton_->Refresh();
  if (editField_) editField_->AlignToButton();
  Refresh();
}

void CQvsComboBox::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize client = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(ToWxColour(QvsGetColor(2))));
  dc.DrawRectangle(wxPoint(0, 0), client);
  if (!editField_ && selection_ >= 0) {
    dc.SetFont(GetFont());
    dc.SetTextForeground(ToWxColour(QvsGetColor(IsEnabled() ? 3 : 29)));
    // Keeps a long text from running under the drop button.
    dc.SetClippingRegion(wxRect(0, 0, DropButtonRect().x, client.y));
    dc.DrawText(items_[selection_], 4, (client.y - dc.GetCharHeight()) / 2);
    dc.DestroyClippingRegion();
  }
  dc.SetPen(wxPen(ToWxColour(QvsGetColor(5))));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(wxPoint(0, 0), client);
}

void CQvsComboBox::OnKeyDown(wxKeyEvent& event) {
  if (!HandleKey(event.GetKeyCode())) event.Skip();
}

void CQvsComboBox::OnWheel(wxMouseEvent& event) {
  if (IsListDropped()) {
    event.Skip();
    return;
  }
  // A closed combo box does not change its selection on the wheel; a copy of the event goes to the
  // parent, which can scroll instead.
  if (wxWindow* parent = GetParent()) {
    wxMouseEvent copy(event);
    copy.SetEventObject(parent);
    parent->GetEventHandler()->ProcessEvent(copy);
  }
}

}  // namespace hvf_ui
