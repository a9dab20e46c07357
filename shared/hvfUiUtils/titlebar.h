// The title bar that every kit dialog draws in its own client area in place of the system
// caption: a background strip, up to nine items on the left ('A' to 'I') and nine on the
// right ('R' to 'Z', 'Z' at the right edge), the caption between them, and drop-down menus on
// its buttons.
#pragma once

#include <wx/bitmap.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dc.h"
#include "geometry.h"
#include "qvs_menu.h"

class wxWindow;

namespace hvf_ui {

class CQvsButton;

inline constexpr int kTitlebarSlots = 18;

// 'A'..'I' -> 0..8, 'R'..'Z' -> 9..17, else -1 (bits above the low byte are ignored).
int KeyToSlot(int key);
int SlotToKey(int slot);

struct TitlebarMetrics {
  int gap;
  int buttonWidth;
  int barHeight;
  int buttonHeight;
};
TitlebarMetrics TitlebarMetricsFor(int layout);

// The shared title-bar bitmap (by colour scheme and layout) and the bar's height.
const wxBitmap& TitlebarBitmap();
int GetTitlebarHeight();
// Reloads the bitmap for the current scheme and layout.
void RefreshTitlebarStyle();

class CTitlebar {
 public:
  struct Slot {
    enum class Kind { kButton, kBitmap, kLabel };
    Kind kind = Kind::kButton;
    bool visible = true;
    platform::ui::Rect rect;
    // Button record.
    int minWidth = 0;
    int height = 0;
    int command = 0;
    int bitmapId = 0;
    bool plain = false;
    std::u16string module;
    std::u16string text;
    std::unique_ptr<KitMenu> menu;
    CQvsButton* window = nullptr;
    // Bitmap slot.
    wxBitmap bitmap;
  };

  CTitlebar();
  ~CTitlebar();
  CTitlebar(const CTitlebar&) = delete;
  CTitlebar& operator=(const CTitlebar&) = delete;

  // Attaches to a dialog (kinds 0, 2 and 3): the rectangle becomes the dialog's width by the
  // bar's height and the slots' windows are created. Other kinds do nothing.
  void Attach(wxWindow* dialog, int kind = 0);
  bool IsAttached() const { return attached_; }

  // A button at `key`; key 0 or a taken slot means the last free right-hand slot. Returns the
  // key used, 0 when no slot is free.
  int AddButton(int key, const std::u16string& text, int command, int bitmapId = 0, bool plain = false,
                std::u16string_view module = u"");
  int AddMenuButton(int key, const std::u16string& text, int command, int bitmapId = 0, bool plain = false,
                    std::u16string_view module = u"");
  void SetButtonBitmap(int key, int bitmapId, std::u16string_view module = u"");
  void SetSlotBitmap(int key, const wxBitmap& bitmap);
  // The slot becomes the caption area; key 0 means the first free left-hand slot.
  int SetLabel(int key, const std::u16string& text);
  void SetButtonText(int key, const std::u16string& text);
  void SetTitleText(const std::u16string& text);
  void SetVisible(int key, bool visible);

  bool HasSlot(int key) const;
  const Slot* GetSlot(int key) const;
  CQvsButton* GetSlotButton(int key) const;
  bool IsButtonChecked(int key) const;
  bool IsCommandOfButton(int id) const;
  platform::ui::Rect GetRect() const { return rect_; }

  // Menu items of a button's popup menu.
  KitMenu* ButtonMenu(int key);
  int FindMenuItem(int key, int id) const;
  void InsertMenuSeparator(int key, int position);
  void InsertMenuItem(int key, const std::u16string& text, int id, int position, std::uint32_t flags = 0);
  void RemoveMenuItem(int key, int position);
  void RemoveMenuItems(int key, int first, int keepLast);
  // Shows the button's menu below it: style 1 right-aligned, 2 as wide as the button; returns
  // the chosen command (with returnCommand) or whether one was chosen.
  int ShowButtonMenu(int key, int style, bool returnCommand);

  // Releases every slot.
  void Clear();
  // Lays the slots out over the rectangle (text widths from `measure`) and moves the windows.
  void CreateControls();
  // Lays out slots without windows: for tests and for measuring.
  void LayoutSlots(const std::function<int(const std::u16string&)>& measure);
  void Paint(platform::ui::DrawContext& dc, const std::u16string& windowText);
  bool HitCaption(platform::ui::Point p) const;
  static void SetDragMoveEnabled(bool on);
  static bool IsDragMoveEnabled();

  void SetRect(const platform::ui::Rect& rect) { rect_ = rect; }
  void SetLayout(int layout) { layout_ = layout; }

 private:
  int SlotWidth(const Slot& slot, const std::function<int(const std::u16string&)>& measure) const;
  Slot* SlotOf(int key);
  const Slot* SlotOf(int key) const;

  wxWindow* dialog_ = nullptr;
  bool attached_ = false;
  bool dragAllowed_ = true;
  int layout_ = -1;  // -1: the current layout
  std::array<std::unique_ptr<Slot>, kTitlebarSlots> slots_;
  platform::ui::Rect rect_;
};

}  // namespace hvf_ui
