#include "titlebar.h"

#include <wx/window.h>

#include <algorithm>
#include <atomic>

#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_layout.h"
#include "kit_wx.h"
#include "qvs_button.h"
#include "qvs_log.h"
#include "qvs_sysinfo.h"
#include "messages.h"
#include "resources.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::Rect;

// One switch for the whole process, atomic so that it can be read and set from different threads.
// HitCaption does not consult it; that goes by the title bar's own dragAllowed_.
std::atomic<bool> g_dragMove{false};

// The bitmap together with the scheme and layout it was loaded for. The initial -1 values match no
// real setting, so the first request loads it.
struct SharedBitmap {
  wxBitmap bitmap;
  int scheme = -1;
  int layout = -1;
};
// A function-local static, so the wxBitmap is constructed on first use and not during static
// initialisation, before wx is running.
SharedBitmap& Shared() {
  static SharedBitmap shared;
  return shared;
}

}  // namespace

// Looks at the low byte only. 'T' gives 9 + 2 = 11; 'J' to 'Q', lower-case letters and 0 give -1.
int KeyToSlot(int key) {
  const int c = key & 0xFF;
  if (c >= 'A' && c <= 'I') return c - 'A';
  if (c >= 'R' && c <= 'Z') return 9 + c - 'R';
  return -1;
}

// Inverse of KeyToSlot: slot 17 gives 'R' + 8 = 'Z'. An index out of range gives 0, which
// KeyToSlot maps to -1, so a failed key can be passed on to SlotOf and finds nothing.
int SlotToKey(int slot) {
  if (slot >= 0 && slot <= 8) return 'A' + slot;
  if (slot >= 9 && slot <= 17) return 'R' + slot - 9;
  return 0;
}

TitlebarMetrics TitlebarMetricsFor(int layout) {
  // Button widths of 23 and 20 dialog units at the kit's 8-point base unit of 6 pixels.
  if (layout == 1) return {2, 30, 25, 23};
  // A horizontal dialog unit is a quarter of the base unit: 23 * 6 / 4 = 34.5, rounded to 35, and
  // 20 * 6 / 4 = 30. Layouts other than 1 and 2 take the last row.
  if (layout == 2) return {4, 35, 52, 50};
  return {4, 30, 52, 50};
}

// Returns a reference to the shared object, whose content changes with the next reload. A load
// that failed is tried again on each call, because the bitmap is then still not IsOk.
const wxBitmap& TitlebarBitmap() {
  SharedBitmap& shared = Shared();
  const int scheme = GetColorScheme();
  const int layout = GetUiLayout();
  if (shared.scheme != scheme || shared.layout != layout || !shared.bitmap.IsOk()) {
    shared.bitmap = LoadKitBitmap(static_cast<std::uint32_t>(TitlebarBitmapId(scheme, layout)));
    shared.scheme = scheme;
    shared.layout = layout;
  }
  return shared.bitmap;
}

// The bitmap's own height decides; the metrics step in only when it could not be loaded.
int GetTitlebarHeight() {
  const wxBitmap& bitmap = TitlebarBitmap();
  return bitmap.IsOk() ? bitmap.GetHeight() : TitlebarMetricsFor(GetUiLayout()).barHeight;
}

// Spoils the stored layout so that the next lookup reloads even if scheme and layout are
// unchanged. Title bars already attached keep the rectangle computed in Attach.
void RefreshTitlebarStyle() {
  Shared().layout = -1;
  TitlebarBitmap();
}

CTitlebar::CTitlebar() : dragAllowed_(GetQvsPlatformId() != 8) {}

// Clear calls Destroy on the button windows, which are children of the dialog, so they must still
// exist at this point.
CTitlebar::~CTitlebar() { Clear(); }

void CTitlebar::SetDragMoveEnabled(bool on) { g_dragMove = on; }
bool CTitlebar::IsDragMoveEnabled() { return g_dragMove.load(); }

// Null means either a key outside the two letter ranges or an empty slot; callers treat both
// alike.
CTitlebar::Slot* CTitlebar::SlotOf(int key) {
  int slot = KeyToSlot(key);
  return slot < 0 ? nullptr : slots_[static_cast<std::size_t>(slot)].get();
}
const CTitlebar::Slot* CTitlebar::SlotOf(int key) const {
  int slot = KeyToSlot(key);
  return slot < 0 ? nullptr : slots_[static_cast<std::size_t>(slot)].get();
}

// Kinds other than 0, 2 and 3 leave the title bar unattached. Buttons should be added before this
// call: one added later is only a record until CreateControls runs again. The width is the client
// width at this moment.
void CTitlebar::Attach(wxWindow* dialog, int kind) {
  if (kind != 0 && kind != 2 && kind != 3) return;
  if (!dialog) {
    QVS_DBGCHK("CTitlebar::Attach: no dialog");
    return;
  }
  dialog_ = dialog;
  rect_ = Rect{0, 0, dialog->GetClientSize().x, GetTitlebarHeight()};
  attached_ = true;
  CreateControls();
}

// Returns the key really used, or 0 on failure, and callers must go on with that key. A key of 0
// or an occupied one moves to a free slot on the right: asking for 'B' when it is taken and the
// right side is empty returns 'Z'. An invalid key is refused.
int CTitlebar::AddButton(int key, const std::u16string& text, int command, int bitmapId, bool plain,
                         std::u16string_view module) {
  int slot = key == 0 ? -1 : KeyToSlot(key);
  if (key != 0 && slot < 0) return 0;
  if (slot < 0 || slots_[static_cast<std::size_t>(slot)]) {
    slot = -1;
    // Slot 17 sits at the right edge, so automatically placed buttons line up from there towards
    // the left.
    for (int s = 17; s >= 9; --s)
      if (!slots_[static_cast<std::size_t>(s)]) {
        slot = s;
        break;
      }
    if (slot < 0) return 0;
  }
  auto record = std::make_unique<Slot>();
  const TitlebarMetrics m = TitlebarMetricsFor(layout_ >= 0 ? layout_ : GetUiLayout());
  record->kind = Slot::Kind::kButton;
  record->minWidth = m.buttonWidth;
  record->height = m.buttonHeight;
  record->command = command;
  record->text = text;
  if (bitmapId > 0) {
    record->bitmapId = bitmapId;
    record->plain = plain;
    record->module = std::u16string(module);
  }
  slots_[static_cast<std::size_t>(slot)] = std::move(record);
  return SlotToKey(slot);
}

int CTitlebar::AddMenuButton(int key, const std::u16string& text, int command, int bitmapId, bool plain,
                             std::u16string_view module) {
  int used = AddButton(key, text, command, bitmapId, plain, module);
  // If AddButton failed, the key is 0, SlotOf finds nothing and no menu is made.
  if (Slot* slot = SlotOf(used)) slot->menu = std::make_unique<KitMenu>();
  return used;
}

// Swaps the picture of a button that was created with one; text buttons are left alone. The width
// stays as laid out until CreateControls runs again.
void CTitlebar::SetButtonBitmap(int key, int bitmapId, std::u16string_view module) {
  Slot* slot = SlotOf(key);
  if (!slot || slot->kind != Slot::Kind::kButton || slot->bitmapId == 0) return;
  slot->bitmapId = bitmapId;
  slot->module = std::u16string(module);
  if (slot->window) slot->window->SetBitmap(bitmapId, module);
}

void CTitlebar::SetSlotBitmap(int key, const wxBitmap& bitmap) {
  int index = KeyToSlot(key);
  if (index < 0) return;
  auto& slot = slots_[static_cast<std::size_t>(index)];
  if (slot && slot->kind == Slot::Kind::kButton) {
    // A button slot showing a picture keeps its window but draws the bitmap.
    if (slot->window) slot->window->Destroy();
  }
  // The record is replaced whole, so a former button's window, command and menu are gone. The new
  // slot gets its rectangle from the next LayoutSlots.
  slot = std::make_unique<Slot>();
  slot->kind = Slot::Kind::kBitmap;
  slot->bitmap = bitmap;
  if (dialog_) dialog_->RefreshRect(wxRect(rect_.left, rect_.top, rect_.Width(), rect_.Height()), false);
}

// Key 0 takes the first free slot from A to I, and the call returns 0 if all nine are occupied. An
// explicit key replaces whatever the slot held, including a button and its window.
int CTitlebar::SetLabel(int key, const std::u16string& text) {
  int index = key == 0 ? -1 : KeyToSlot(key);
  if (key == 0) {
    for (int s = 0; s <= 8; ++s)
      if (!slots_[static_cast<std::size_t>(s)]) {
        index = s;
        break;
      }
  }
  if (index < 0) return 0;
  auto& slot = slots_[static_cast<std::size_t>(index)];
  if (slot && slot->window) slot->window->Destroy();
  slot = std::make_unique<Slot>();
  slot->kind = Slot::Kind::kLabel;
  slot->text = text;
  return SlotToKey(index);
}

// The text is stored even before the window exists, since CreateControls reads it from the record.
// An existing button keeps its width until the next layout.
void CTitlebar::SetButtonText(int key, const std::u16string& text) {
  Slot* slot = SlotOf(key);
  if (!slot || slot->kind != Slot::Kind::kButton) return;
  slot->text = text;
  if (attached_ && slot->window) slot->window->SetLabel(ToWxString(text));
  if (dialog_) dialog_->RefreshRect(wxRect(rect_.left, rect_.top, rect_.Width(), rect_.Height()), false);
}

// Changes the first label in slot order, so one on the left wins over one on the right. An empty
// text makes Paint show the window text.
void CTitlebar::SetTitleText(const std::u16string& text) {
  for (auto& slot : slots_)
    if (slot && slot->kind == Slot::Kind::kLabel) {
      slot->text = text;
      break;
    }
  if (dialog_) dialog_->RefreshRect(wxRect(rect_.left, rect_.top, rect_.Width(), rect_.Height()), false);
}

// Neighbouring slots do not move up at once; LayoutSlots skips hidden buttons and pictures the
// next time it runs.
void CTitlebar::SetVisible(int key, bool visible) {
  if (Slot* slot = SlotOf(key)) {
    slot->visible = visible;
    if (slot->window) slot->window->Show(visible);
  }
}

bool CTitlebar::HasSlot(int key) const { return SlotOf(key) != nullptr; }
const CTitlebar::Slot* CTitlebar::GetSlot(int key) const { return SlotOf(key); }

CQvsButton* CTitlebar::GetSlotButton(int key) const {
  const Slot* slot = SlotOf(key);
  return slot ? slot->window : nullptr;
}

bool CTitlebar::IsButtonChecked(int key) const {
  CQvsButton* button = GetSlotButton(key);
  return button && button->IsChecked();
}

// Hidden buttons count too; the ids of items in button menus do not.
bool CTitlebar::IsCommandOfButton(int id) const {
  for (const auto& slot : slots_)
    if (slot && slot->kind == Slot::Kind::kButton && slot->command == id) return true;
  return false;
}

KitMenu* CTitlebar::ButtonMenu(int key) {
  Slot* slot = SlotOf(key);
  return slot ? slot->menu.get() : nullptr;
}

// Searches from the end, so of several items with the same id the last is found. Separators count
// in the returned position, which therefore suits RemoveMenuItem and InsertMenuItem.
int CTitlebar::FindMenuItem(int key, int id) const {
  const Slot* slot = SlotOf(key);
  if (!slot || !slot->menu) return -1;
  const auto& items = slot->menu->items;
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
    if (items[static_cast<std::size_t>(i)].id == id && !(items[static_cast<std::size_t>(i)].flags & platform::ui::kMfSeparator))
      return i;
  return -1;
}

void CTitlebar::InsertMenuSeparator(int key, int position) {
  KitMenu* menu = ButtonMenu(key);
  if (!menu || menu->items.empty()) return;
  std::size_t at = position < 0 ? menu->items.size() : std::min<std::size_t>(static_cast<std::size_t>(position), menu->items.size());
  // A separator is refused at the very top and directly below another one. Positions are clamped
  // first: 5 in a menu of three items means 3, the end.
  if (at == 0 || menu->IsSeparator(at - 1)) return;
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at),
                     KitMenuItem{0, {}, platform::ui::kMfSeparator, nullptr});
}

void CTitlebar::InsertMenuItem(int key, const std::u16string& text, int id, int position, std::uint32_t flags) {
  Slot* slot = SlotOf(key);
  if (!slot || slot->kind != Slot::Kind::kButton) {
    QVS_DBGCHK("CTitlebar::InsertMenuItem: no button at this key");
    return;
  }
  // A plain button becomes a menu button with its first item. A negative position, or one past the
  // end, appends.
  if (!slot->menu) slot->menu = std::make_unique<KitMenu>();
  auto& items = slot->menu->items;
  std::size_t at = position < 0 ? items.size() : std::min<std::size_t>(static_cast<std::size_t>(position), items.size());
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), KitMenuItem{id, text, flags, nullptr});
}

// Afterwards the menu neither starts nor ends with a separator: removing position 2 from Copy,
// separator, Paste leaves just Copy. A position past the end removes no item, but the trimming
// still takes place.
void CTitlebar::RemoveMenuItem(int key, int position) {
  KitMenu* menu = ButtonMenu(key);
  if (!menu) return;
  if (position < 0) {
    QVS_DBGCHK("CTitlebar::RemoveMenuItem: negative position");
    return;
  }
  if (static_cast<std::size_t>(position) < menu->items.size())
    menu->items.erase(menu->items.begin() + position);
  while (!menu->items.empty() && menu->IsSeparator(0)) menu->items.erase(menu->items.begin());
  while (!menu->items.empty() && menu->IsSeparator(menu->items.size() - 1)) menu->items.pop_back();
}

void CTitlebar::RemoveMenuItems(int key, int first, int keepLast) {
  KitMenu* menu = ButtonMenu(key);
  if (!menu || first < 0 || keepLast < 0) return;
  // With ten items, first = 2 and keepLast = 3, last is 7: items 2 to 6 go and five stay. If the
  // two kept ranges meet or overlap, nothing is removed.
  int last = static_cast<int>(menu->items.size()) - keepLast;
  if (last > first) menu->items.erase(menu->items.begin() + first, menu->items.begin() + last);
}

// Needs an attached title bar and an existing button window, as the menu hangs from the button's
// lower edge in screen coordinates. Style 1 aligns it with the right edge instead of the left.
int CTitlebar::ShowButtonMenu(int key, int style, bool returnCommand) {
  Slot* slot = SlotOf(key);
  if (!attached_ || !slot || !slot->menu || !slot->window) return 0;
  CQvsButton* button = slot->window;
  const wxPoint bottomLeft = button->ClientToScreen(wxPoint(0, button->GetSize().y));
  std::uint32_t flags = returnCommand ? kTpmReturnCmd : 0;
  int x = bottomLeft.x;
  if (style == 1) {
    flags |= kTpmRightAlign;
    x += button->GetSize().x;
  }
  int result = QvsTrackPopupMenu(*slot->menu, flags, x, bottomLeft.y, dialog_,
                                 style == 2 ? button->GetSize().x + 28 : 0);
  // An empty message gives the dialog's queue something to process after the menu's own tracking
  // has ended.
  if (dialog_) platform::ui::PostMessage(platform::ui::HandleOf(dialog_), platform::ui::kWmNull);
  return result;
}

// The dialog and the attached state are kept, so slots can be filled again and shown by a new
// CreateControls.
void CTitlebar::Clear() {
  for (auto& slot : slots_) {
    if (slot && slot->window) slot->window->Destroy();
    slot.reset();
  }
}

// Labels ask for 0 because they get what the others leave over. A picture button that is not plain
// adds 3 pixels. A text button adds 10 to the measured text but keeps its minimum: with a minimum
// of 35, a text of 40 gives 50 and one of 20 gives 35.
int CTitlebar::SlotWidth(const Slot& slot, const std::function<int(const std::u16string&)>& measure) const {
  switch (slot.kind) {
    case Slot::Kind::kBitmap:
      return slot.bitmap.IsOk() ? slot.bitmap.GetWidth() : 0;
    case Slot::Kind::kLabel:
      return 0;
    case Slot::Kind::kButton:
      if (slot.bitmapId > 0) {
        wxBitmap bitmap = LoadKitBitmap(static_cast<std::uint32_t>(slot.bitmapId),
                                        slot.module.empty() ? std::u16string_view(kKitModule) : std::u16string_view(slot.module));
        int width = bitmap.IsOk() ? bitmap.GetWidth() : slot.minWidth;
        return slot.plain ? width : width + 3;
      }
      return std::max(slot.minWidth, measure(slot.text) + 10);
  }
  return 0;
}

// Works inwards from both ends. In a bar from 0 to 400 with a gap of 4, a 30-pixel button in A
// takes 0 to 30, a label in B starts at 34, a 50-pixel button in Z takes 350 to 400, and the label
// ends at 346.
void CTitlebar::LayoutSlots(const std::function<int(const std::u16string&)>& measure) {
  const int gap = TitlebarMetricsFor(layout_ >= 0 ? layout_ : GetUiLayout()).gap;
  Slot* label = nullptr;
  int x = rect_.left;
  bool leftDone = false;
  for (int s = 0; s <= 8; ++s) {
    Slot* slot = slots_[static_cast<std::size_t>(s)].get();
    if (!slot) continue;
    if (leftDone) {
      // Left slots after the label have no room of their own and get an empty rectangle.
      slot->rect = Rect{};
      continue;
    }
    if (slot->kind == Slot::Kind::kLabel) {
      slot->rect = Rect{x, rect_.top, x, rect_.bottom};
      label = slot;
      leftDone = true;
      continue;
    }
    if (!slot->visible) continue;
    int width = SlotWidth(*slot, measure);
    slot->rect = Rect{x, rect_.top, x + width, rect_.bottom};
    x += width + gap;
  }
  int right = rect_.right;
  for (int s = 17; s >= 9; --s) {
    Slot* slot = slots_[static_cast<std::size_t>(s)].get();
    if (!slot) continue;
    if (slot->kind == Slot::Kind::kLabel) {
      // A label on the right counts only if the left side had none. It starts where the left slots
      // end, whatever its letter, and later right-hand buttons still shorten it.
      if (!label) {
        label = slot;
        slot->rect = Rect{x, rect_.top, x, rect_.bottom};
      }
      continue;
    }
    if (!slot->visible) continue;
    int width = SlotWidth(*slot, measure);
    slot->rect = Rect{right - width, rect_.top, right, rect_.bottom};
    right -= width + gap;
  }
  // If the buttons from both sides meet, the label shrinks to zero width and never to a negative
  // one.
  if (label) label->rect.right = std::max(label->rect.left, right);
}

// Can be called again: existing windows are moved, missing ones created. The dialog owns the
// buttons as their parent; the slots merely point to them.
void CTitlebar::CreateControls() {
  if (!dialog_) return;
  const wxFont font = ToWxFont(GetKitDialogFont());
  // Measures with the dialog font of the kit, the same one Paint uses, and not with the dialog's
  // current font.
  LayoutSlots([&](const std::u16string& text) {
    int w = 0, h = 0;
    dialog_->GetTextExtent(ToWxString(text), &w, &h, nullptr, nullptr, &font);
    return w;
  });
  for (auto& slot : slots_) {
    if (!slot || slot->kind != Slot::Kind::kButton) continue;
    const Rect& r = slot->rect;
    // Centres the button vertically: a height of 50 in a rectangle of 52 starts 1 pixel down.
    const int top = r.top + (r.Height() - slot->height) / 2;
    if (!slot->window) {
      // An empty rectangle, as left slots behind the label have, would give a width of 0, so at
      // least 1 pixel is requested.
      slot->window = new CQvsButton(dialog_, slot->command, ToWxString(slot->text), wxPoint(r.left, top),
                                    wxSize(std::max(1, r.Width()), slot->height), 2);
      slot->window->SetFillFace(false);
      if (slot->bitmapId > 0) slot->window->SetBitmap(slot->bitmapId, slot->module);
    } else {
      slot->window->SetSize(r.left, top, std::max(1, r.Width()), slot->height);
    }
    slot->window->Show(slot->visible);
  }
  dialog_->RefreshRect(wxRect(rect_.left, rect_.top, rect_.Width(), rect_.Height()), false);
}

void CTitlebar::Paint(platform::ui::DrawContext& dc, const std::u16string& windowText) {
  const wxBitmap& background = TitlebarBitmap();
  if (background.IsOk()) {
    // A background too small in either direction is stretched over the whole bar; a larger one is
    // cut off at the right and bottom.
    if (background.GetWidth() < rect_.Width() || background.GetHeight() < rect_.Height())
      dc.StretchBlt(rect_, background, Rect{0, 0, background.GetWidth(), background.GetHeight()});
    else
      dc.BitBlt(rect_.left, rect_.top, rect_.Width(), rect_.Height(), background, 0, 0);
  } else {
    dc.FillRect(rect_, QvsGetColor(0));
  }
  const int layout = layout_ >= 0 ? layout_ : GetUiLayout();
  for (const auto& slot : slots_) {
    if (!slot || !slot->visible) continue;
    const Rect& r = slot->rect;
    if (slot->kind == Slot::Kind::kBitmap && slot->bitmap.IsOk()) {
      DrawTransparentBitmap(dc, r.left + (r.Width() - slot->bitmap.GetWidth()) / 2,
                            r.top + (r.Height() - slot->bitmap.GetHeight()) / 2, -1, -1, slot->bitmap, false);
    } else if (slot->kind == Slot::Kind::kLabel) {
      std::u16string text = slot->text.empty() ? windowText : slot->text;
      // Caps the length at 100 UTF-16 units before drawing; a shorter text that still does not fit
      // gets an ellipsis.
      if (text.size() > 100) text.resize(100);
      Rect area = r;
      // Keeps at least 10 pixels free at the left, even when the label begins at the bar's edge.
      area.left = std::max(10, area.left + (layout == 2 ? 10 : 0));
      dc.SetBkMode(platform::ui::kTransparent);
      dc.SetTextColor(QvsGetColor(10));
      dc.SelectFont(GetKitDialogFont());
      dc.DrawText(text, area, platform::ui::kDtSingleLine | platform::ui::kDtVCenter | platform::ui::kDtEndEllipsis);
    }
  }
}

// The point is in the dialog's client coordinates, like rect_. Right and bottom edges are outside:
// in a bar 400 wide, x = 399 hits and 400 does not. Slots are not excluded, so a point over a
// picture counts as well.
bool CTitlebar::HitCaption(platform::ui::Point p) const {
  return dragAllowed_ && p.x >= rect_.left && p.x < rect_.right && p.y >= rect_.top && p.y < rect_.bottom;
}

}  // namespace hvf_ui
