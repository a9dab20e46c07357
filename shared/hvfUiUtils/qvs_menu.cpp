/*
 * Copies a plain menu into records and entries, measures and draws each row itself, and runs the
 * result as a modal popup. QvsTrackPopupMenu fills a CQvsMenu from a KitMenu and calls Track,
 * which measures the entries, opens a MenuPopup and pumps a loop of its own until the popup
 * reports that it is done. The popup finds rows, paints and takes choices through the menu's
 * entries, whose data index leads to the record with flags and text. The popup being tracked is
 * held in one file-wide pointer, through which QvsEndMenu can close it from elsewhere.
 */
#include "qvs_menu.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/popupwin.h>

#include <algorithm>

#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_layout.h"
#include "kit_sound.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_log.h"
#include "resources.h"
#include "wnd_funcs.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::kMfBitmap;
using platform::ui::kMfChecked;
using platform::ui::kMfDisabled;
using platform::ui::kMfGrayed;
using platform::ui::kMfPopup;
using platform::ui::kMfSeparator;
using platform::ui::Rect;
using platform::ui::Size;

class MenuPopup;
// The innermost popup being tracked, null when there is none. Track keeps the previous value in a
// local and puts it back, so a menu opened while another is up nests correctly.
MenuPopup* g_tracking = nullptr;

// The window a CQvsMenu is shown in while tracked.
class MenuPopup : public wxPopupTransientWindow {
 public:
  // Holds the menu by reference, so the menu must outlive the popup; Track meets this by blocking
  // until the popup is finished. The window is as wide as the widest item and as high as all of
  // them together: items of 0 x 0, 100 x 24 and 60 x 4 give 100 x 28.
  MenuPopup(wxWindow* parent, const CQvsMenu& menu, const std::vector<MenuItemSize>& sizes,
            const std::vector<std::uint32_t>& states)
      : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), menu_(menu), sizes_(sizes), states_(states) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    int width = 0, height = 0;
    for (const MenuItemSize& s : sizes_) {
      width = std::max(width, s.width);
      height += s.height;
    }
    SetClientSize(std::max(width, 1), std::max(height, 1));
    Bind(wxEVT_PAINT, &MenuPopup::OnPaint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { Hover(ItemAt(e.GetY())); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { Choose(ItemAt(e.GetY())); });
    Bind(wxEVT_KEY_DOWN, &MenuPopup::OnKey, this);
  }

  // Track polls this flag and destroys the popup itself; the popup only hides.
  bool done = false;
  int chosen = 0;

  // Dismiss alone does not call OnDismiss, so the flag is set here; otherwise Track's loop would
  // go on after a choice or Escape.
  void End() {
    done = true;
    Dismiss();
  }

 protected:
  // Reached when the popup is dismissed from outside, such as by a click elsewhere; chosen stays
  // 0, which Track takes as no choice.
  void OnDismiss() override { done = true; }

 private:
  // Rows are half-open ranges, so a row of height 0 never matches and the placeholder cannot be
  // hit. With heights 0, 24 and 4, y = 0 gives index 1, y = 24 gives index 2 and y = 28 gives -1.
  int ItemAt(int y) const {
    int top = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
      if (y >= top && y < top + sizes_[i].height) return static_cast<int>(i);
      top += sizes_[i].height;
    }
    return -1;
  }
  // Refuses no row (-1), the placeholder, which has no record, and items that are grayed, disabled
  // or lead to a sub-menu.
  bool Selectable(int index) const {
    if (index < 0) return false;
    const auto& e = menu_.Entries()[static_cast<std::size_t>(index)];
    if (e.data < 0) return false;
    std::uint32_t flags = menu_.Records()[static_cast<std::size_t>(e.data)].flags;
    return !(flags & (kMfGrayed | kMfDisabled)) && !(flags & kMfPopup);
  }
  void Hover(int index) {
    if (index != hot_) {
      hot_ = index;
      Refresh();
    }
  }
  // A click on an item that cannot be chosen is ignored and leaves the menu open.
  void Choose(int index) {
    if (!Selectable(index)) return;
    chosen = menu_.Entries()[static_cast<std::size_t>(index)].id;
    End();
  }
  void OnKey(wxKeyEvent& e) {
    const int count = static_cast<int>(sizes_.size());
    switch (e.GetKeyCode()) {
      case WXK_ESCAPE: End(); return;
      case WXK_DOWN:
        // The highlight starts at -1, so the first Down searches from index 0 and passes over the
        // placeholder. The search stops at the last row without wrapping round.
        for (int i = hot_ + 1; i < count; ++i)
          if (Selectable(i)) { Hover(i); break; }
        return;
      case WXK_UP:
        for (int i = hot_ - 1; i >= 0; --i)
          if (Selectable(i)) { Hover(i); break; }
        return;
      case WXK_RETURN: case WXK_NUMPAD_ENTER: Choose(hot_); return;
      default: e.Skip();
    }
  }
  // Adds up the row tops exactly as ItemAt does; the two must stay in step, or clicks would land
  // on a different row than the one drawn.
  void OnPaint(wxPaintEvent&) {
    wxPaintDC paint(this);
    platform::ui::DrawContext dc(paint);
    const int width = GetClientSize().x;
    int top = 0;
    for (std::size_t i = 0; i < sizes_.size(); ++i) {
      const auto& e = menu_.Entries()[i];
      Rect r{0, top, width, top + sizes_[i].height};
      if (sizes_[i].height > 0) {
        std::uint32_t flags = states_[i];
        menu_.DrawItem(dc, e.data, r, static_cast<int>(i) == hot_, false, flags & kMfChecked,
                       flags & (kMfGrayed | kMfDisabled));
      }
      top += sizes_[i].height;
    }
  }

  const CQvsMenu& menu_;
  std::vector<MenuItemSize> sizes_;
  std::vector<std::uint32_t> states_;
  int hot_ = -1;
};

}  // namespace

void KitMenu::Append(int id, const std::u16string& text, std::uint32_t flags) {
  items.push_back(KitMenuItem{id, text, flags, nullptr});
}

void KitMenu::AppendSeparator() { items.push_back(KitMenuItem{0, {}, kMfSeparator, nullptr}); }

bool KitMenu::IsSeparator(std::size_t position) const {
  return position < items.size() && (items[position].flags & kMfSeparator);
}

CQvsMenu::CQvsMenu() { LoadCheckMark(); }

// Loads no bitmap, so DrawItem draws no check mark, while the given size still counts in the
// measuring.
CQvsMenu::CQvsMenu(int checkWidth, int checkHeight) : checkWidth_(checkWidth), checkHeight_(checkHeight) {}

void CQvsMenu::LoadCheckMark() {
  checkBitmap_ = LoadKitBitmap(static_cast<std::uint32_t>(MenuCheckBitmapId(GetUiLayout())));
  if (checkBitmap_.IsOk()) {
    checkWidth_ = checkBitmap_.GetWidth();
    checkHeight_ = checkBitmap_.GetHeight();
  }
}

// The placeholder comes first, so source item i ends up at entry i + 1 but keeps record i. Grayed
// and disabled both become grayed: a checked, disabled item gets owner-draw, checked and grayed.
bool CQvsMenu::CopyFrom(const KitMenu& menu) {
  if (ownerDrawn_ || !entries_.empty()) {
    QVS_DBGCHK("CQvsMenu::CopyFrom: the menu is not empty");
    return false;
  }
  ownerDrawn_ = true;
  entries_.push_back(Entry{-1, -1});  // the placeholder: measured 0 x 0, never drawn
  records_.reserve(menu.items.size());
  for (const KitMenuItem& item : menu.items) {
    std::uint32_t flags = kMfOwnerDraw;
    if (item.flags & kMfSeparator) {
      flags |= kMfSeparator;
    } else {
      if (item.flags & kMfChecked) flags |= kMfChecked;
      if (item.flags & (kMfGrayed | kMfDisabled)) flags |= kMfGrayed;
      if (item.submenu || (item.flags & kMfPopup)) flags |= kMfPopup;
    }
    records_.push_back(MenuItemRecord{flags, item.text});
    entries_.push_back(Entry{(item.flags & kMfSeparator) ? 0 : item.id, static_cast<int>(records_.size() - 1)});
  }
  return true;
}

// A separator may have a null text and gets an empty one; a bitmap item is reported but still
// appended.
bool CQvsMenu::AppendItem(std::uint32_t flags, int id, const char16_t* text) {
  if (flags & kMfBitmap) QVS_DBGCHK("CQvsMenu::AppendItem: bitmap items are not drawn");
  if (!text && !(flags & kMfSeparator)) return false;
  records_.push_back(MenuItemRecord{flags | kMfOwnerDraw, text ? text : u""});
  entries_.push_back(Entry{id, static_cast<int>(records_.size() - 1)});
  return true;
}

// The record goes to the end whatever the position, so the data indexes of existing entries stay
// valid; only the entry is inserted in place. A position past the end is clamped to the end, and n
// = 1 gives id 65534.
void CQvsMenu::InsertSeparator(std::size_t position, int n) {
  records_.push_back(MenuItemRecord{kMfOwnerDraw | kMfSeparator, {}});
  position = std::min(position, entries_.size());
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position),
                  Entry{0xFFFF - n, static_cast<int>(records_.size() - 1)});
}

void CQvsMenu::AppendSeparator(int n) {
  if (entries_.empty()) return;
  InsertSeparator(entries_.size(), n);
}

MenuItemSize CQvsMenu::MeasureItem(int data, const std::function<Size(const std::u16string&)>& textSize) const {
  MenuItemSize size;
  if (data < 0) return size;
  if (data >= static_cast<int>(records_.size())) {
    QVS_DBGCHK("CQvsMenu::MeasureItem: no such item");
    return size;
  }
  const MenuItemRecord& record = records_[static_cast<std::size_t>(data)];
  int textWidth = 0;
  if (record.flags & kMfSeparator) {
    size.height = 4;
  } else {
    Size text = textSize(record.text);
    textWidth = text.cx + 8 + ((record.flags & kMfPopup) ? 12 : 0);
    // The height is 1.7 times the text's, at least the check mark plus 2, and is then made to
    // differ from the mark's by an even number so that the mark centres exactly. A 16 pixel text
    // with a 16 pixel mark gives 27, raised to 28.
    size.height = std::max(text.cy * 170 / 100, checkHeight_ + 2);
    if ((size.height - checkHeight_) % 2 != 0) size.height += 1;
  }
  size.width = checkWidth_ + textWidth;
  if (minWidth_ != 0) size.width = std::max(size.width, minWidth_ - 28);
  return size;
}

void CQvsMenu::DrawItem(platform::ui::DrawContext& dc, int data, const Rect& r, bool selected, bool focused,
                        bool checked, bool grayed) const {
  if (data < 0) return;
  if (data >= static_cast<int>(records_.size())) {
    QVS_DBGCHK("CQvsMenu::DrawItem: no such item");
    return;
  }
  const MenuItemRecord& record = records_[static_cast<std::size_t>(data)];
  dc.FillRect(r, QvsGetColor(selected ? 11 : focused ? 22 : 9));
  if (record.flags & kMfSeparator) {
    const int mid = r.top + r.Height() / 2;
    dc.FillRect(Rect{r.left + checkWidth_, r.top, r.right - checkWidth_, mid}, QvsGetColor(28));
    dc.FillRect(Rect{r.left + checkWidth_, mid, r.right - checkWidth_, r.bottom}, QvsGetColor(26));
    return;
  }
  if (record.flags & kMfPopup) {
    // The sub-menu arrow is built from one-pixel columns, each two pixels shorter than the one
    // before. In a row 28 high q is 7, so seven columns run from 14 pixels down to 2, and the next
    // one, being empty, ends the loop.
    const int q = r.Height() / 4;
    const platform::ui::ColorRef fill = selected ? 0xFFFFFF : 0x000000;
    for (int i = 0;; ++i) {
      int x = r.right - q - 4 + i;
      int y1 = r.top + q + i, y2 = r.bottom - q - i;
      if (y1 >= y2) break;
      dc.FillRect(Rect{x, y1, x + 1, y2}, fill);
    }
  }
  dc.SetBkMode(platform::ui::kTransparent);
  platform::ui::Font old = dc.SelectFont(GetKitDialogFont());
  dc.SetTextColor(grayed ? platform::ui::GetSysColor(17) : QvsGetColor(10));
  Rect text{r.left + checkWidth_ + 8, r.top, r.right, r.bottom};
  dc.DrawText(record.text, text,
              platform::ui::kDtSingleLine | platform::ui::kDtVCenter | platform::ui::kDtEndEllipsis |
                  platform::ui::kDtHidePrefix);
  // The same context draws the rows that follow, so the earlier font is put back.
  dc.SelectFont(old);
  if (checked && checkBitmap_.IsOk())
    DrawTransparentBitmap(dc, r.left + 4, r.top + (r.Height() - checkHeight_) / 2, checkWidth_, checkHeight_,
                          checkBitmap_, false);
}

int CQvsMenu::Track(std::uint32_t flags, int x, int y, wxWindow* owner) {
  // A copied menu always holds the placeholder, so it needs at least two entries to have something
  // to show.
  if (entries_.size() <= (ownerDrawn_ ? 1u : 0u)) return 0;
  ownerDrawn_ = true;
  SendToHostWindow(kMsgHostBusyBegin, 0, 0);

  wxWindow* parent = owner ? owner : wxTheApp->GetTopWindow();
  std::vector<MenuItemSize> sizes;
  std::vector<std::uint32_t> states;
  const wxFont font = ToWxFont(GetKitDialogFont());
  for (const Entry& e : entries_) {
    sizes.push_back(MeasureItem(e.data, [&](const std::u16string& text) {
      int w = 0, h = 0;
      if (parent) parent->GetTextExtent(ToWxString(text), &w, &h, nullptr, nullptr, &font);
      return Size{w, h};
    }));
    states.push_back(e.data >= 0 ? records_[static_cast<std::size_t>(e.data)].flags : 0);
  }
  int chosen = 0;
  if (parent) {
    auto* popup = new MenuPopup(parent, *this, sizes, states);
    // The width is needed before placing: right-aligned at x = 500, a popup 120 wide starts at
    // 380.
    int width = popup->GetSize().x;
    popup->Position(wxPoint((flags & kTpmRightAlign) ? x - width : x, y), wxSize(0, 0));
    MenuPopup* outer = g_tracking;
    g_tracking = popup;
    popup->Popup();
    popup->SetFocus();
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    // The loop is driven by hand, so pending events are processed explicitly, and the 10 ms limit
    // bounds how long a set done flag goes unnoticed.
    while (!popup->done) {
      if (wxTheApp) wxTheApp->ProcessPendingEvents();
      loop.DispatchTimeout(10);
    }
    // The choice is read and the outer popup restored before Destroy, so QvsEndMenu cannot reach a
    // popup that is going away.
    chosen = popup->chosen;
    g_tracking = outer;
    popup->Destroy();
  }

  if (GetHostNoticeCount() == 0) SendToHostWindow(kMsgHostBusyEnd, 0, 0);
  if (owner) platform::ui::PostMessage(platform::ui::HandleOf(owner), kMsgMenuClosed, 0, 0);
  if (chosen != 0) PlayClickSound();
  // With this flag the caller gets the id and no command message is sent; without it the owner
  // receives the command and the answer is just 1 or 0.
  if (flags & kTpmReturnCmd) return chosen;
  if (chosen != 0 && owner)
    platform::ui::SendMessage(platform::ui::HandleOf(owner), platform::ui::kWmCommand,
                              platform::ui::MakeWParam(static_cast<unsigned>(chosen), 0), 0);
  return chosen != 0 ? 1 : 0;
}

// The copy is a local that lives through the modal Track call. A missing owner is reported, yet
// the menu is still shown over the application's top window.
int QvsTrackPopupMenu(const KitMenu& menu, std::uint32_t flags, int x, int y, wxWindow* owner, int minWidth) {
  if (menu.items.empty()) return 0;
  if (!owner) QVS_DBGCHK("QvsTrackPopupMenu: no owner window");
  CQvsMenu copy;
  copy.SetMinWidth(minWidth);
  copy.CopyFrom(menu);
  return copy.Track(flags, x, y, owner);
}

// Ends only the innermost menu; its Track call returns once its loop sees the flag, and an outer
// menu stays open.
void QvsEndMenu() {
  if (g_tracking) g_tracking->End();
}

bool IsKitMenuTracking() { return g_tracking != nullptr; }

}  // namespace hvf_ui
