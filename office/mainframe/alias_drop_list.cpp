/*
 * Keeps a sorted vector of entries and mirrors it row for row in a list box inside a popup, so
 * that an index means the same in both. Popup and list box are created at the first opening and
 * then only hidden and shown; until then the vector alone holds the content. A click or Enter ends
 * in Choose, which closes the popup before it runs the callback.
 */
#include "alias_drop_list.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/popupwin.h>
#include <wx/sizer.h>

#include <algorithm>

#include "utf.h"

namespace office {

namespace {

// Rows the open list shows at most before it scrolls.
constexpr int kMaxVisibleRows = 12;

wxString Wx(const std::u16string& text) { return wxString::FromUTF8(platform::text::U8(text)); }

}  // namespace

AliasDropList::AliasDropList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size) {
  auto* button = new wxButton(this, wxID_ANY, wxString::FromUTF8("\xE2\x96\xBE"), wxDefaultPosition, size,
                              wxBU_EXACTFIT | wxBORDER_NONE);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(button, 1, wxEXPAND);
  SetSizer(sizer);
  button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowDropDown(!GetDroppedState()); });
}

AliasDropList::~AliasDropList() {
  // The popup is a child of this panel's parent, not of the panel, so it would outlive the panel
  // if it were not destroyed here.
  if (popup_) popup_->Destroy();
}

void AliasDropList::ResetContent() {
  entries_.clear();
  selection_ = -1;
  Refill();
}

int AliasDropList::AddString(const std::u16string& text) {
  // The order is by UTF-16 code unit, so "Z" comes before "a"; a duplicate is kept and goes behind
  // its equal.
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), text);
  const int index = static_cast<int>(at - entries_.begin());
  entries_.insert(at, text);
  if (list_) list_->Insert(Wx(text), static_cast<unsigned>(index));
  return index;
}

std::u16string AliasDropList::GetString(int index) const {
  return index >= 0 && index < GetCount() ? entries_[static_cast<std::size_t>(index)] : std::u16string();
}

int AliasDropList::GetCurSel() const { return selection_ >= 0 && selection_ < GetCount() ? selection_ : -1; }

void AliasDropList::SetCurSel(int index) {
  selection_ = index >= 0 && index < GetCount() ? index : -1;
  if (list_ && GetDroppedState()) {
    if (selection_ >= 0) {
      list_->SetSelection(selection_);
      list_->EnsureVisible(selection_);
    } else {
      list_->SetSelection(wxNOT_FOUND);
    }
  }
}

void AliasDropList::Refill() {
  // Before the first opening there is no list box to fill; ShowDropDown calls this again once it
  // has made one.
  if (!list_) return;
  list_->Freeze();
  list_->Clear();
  for (const std::u16string& entry : entries_) list_->Append(Wx(entry));
  list_->Thaw();
}

bool AliasDropList::GetDroppedState() const { return popup_ && popup_->IsShown(); }

wxWindow* AliasDropList::PopupWindow() const { return GetDroppedState() ? popup_ : nullptr; }

void AliasDropList::ShowDropDown(bool show) {
  if (!show || entries_.empty()) {
    if (popup_ && popup_->IsShown()) popup_->Hide();
    listFocus_ = false;
    return;
  }
  if (!popup_) {
    popup_ = new wxPopupWindow(GetParent(), wxBORDER_SIMPLE);
    list_ = new wxListBox(popup_, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE | wxLB_HSCROLL);
    list_->SetFont(GetFont());
    // The list never takes the keyboard from the edit field; a click chooses the entry under the
    // mouse (selection changes the toolkit makes by itself choose nothing).
    list_->SetCanFocus(false);
    list_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
      const int hit = list_->HitTest(event.GetPosition());
      if (hit == wxNOT_FOUND) return;
      selection_ = hit;
      Choose();
    });
  }
  Refill();
  list_->SetSelection(selection_ >= 0 ? selection_ : wxNOT_FOUND);
  wxClientDC dc(list_);
  dc.SetFont(list_->GetFont());
  const int row = dc.GetCharHeight() + 6;
  // With 20 entries and a character height of 16, a row takes 22 pixels and 12 rows are shown, so
  // the popup becomes 12 * 22 + 6 = 270 pixels high.
  const int rows = std::min(GetCount(), kMaxVisibleRows);
  const int width = std::max(droppedWidth_, GetSize().GetWidth());
  const wxPoint below = ClientToScreen(wxPoint(0, GetSize().GetHeight()));
  popup_->SetSize(below.x, below.y, width, rows * row + 6);
  list_->SetSize(popup_->GetClientSize());
  popup_->Show();
  // The toolkit marks a row of a list that is shown; nothing is chosen until the user does.
  if (selection_ < 0) list_->CallAfter([list = list_] { list->SetSelection(wxNOT_FOUND); });
}

void AliasDropList::Choose() {
  // Closing leaves selection_ alone, so the callback can still read the choice with GetCurSel.
  ShowDropDown(false);
  if (selection_ >= 0 && onSelEndOk) onSelEndOk();
}

bool AliasDropList::HandleListKey(int keyCode) {
  if (!HasListFocus()) return false;
  switch (keyCode) {
    case WXK_DOWN:
      // The ends do not wrap: with 5 entries, Down on index 4 stays at 4. With nothing selected
      // (-1), both Down and Up go to index 0.
      SetCurSel(std::min(GetCurSel() + 1, GetCount() - 1));
      return true;
    case WXK_UP:
      SetCurSel(std::max(GetCurSel() - 1, 0));
      return true;
    case WXK_HOME:
      SetCurSel(0);
      return true;
    case WXK_END:
      SetCurSel(GetCount() - 1);
      return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      Choose();
      return true;
    case WXK_ESCAPE:
      ShowDropDown(false);
      if (onSelEndCancel) onSelEndCancel();
      return true;
    default:
      return false;
  }
}

}  // namespace office
