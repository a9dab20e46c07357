// The kit's owner-drawn popup menus: every popup menu the kit shows is drawn in the kit's
// colours and font, with a check mark that follows the screen layout.
//
// KitMenu is a plain menu (items with command ids, texts and MF_ flags, sub-menus);
// CQvsMenu is the owner-drawn copy that is shown once: one record per item, measured and
// drawn by the kit, tracked in a popup window of its own. Tracking tells the host window that
// a modal loop runs (41844 / 41845), posts 41874 to the owner when the menu has closed, and
// plays the click sound when a command was chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/bitmap.h>

#include "dc.h"
#include "message_types.h"

class wxWindow;

namespace hvf_ui {

inline constexpr std::uint32_t kMfOwnerDraw = 0x0100;
inline constexpr std::uint32_t kTpmReturnCmd = 0x0100;
inline constexpr std::uint32_t kTpmRightAlign = 0x0008;
inline constexpr platform::ui::MessageId kMsgMenuClosed = 41874;

struct KitMenu;

struct KitMenuItem {
  int id = 0;
  std::u16string text;
  std::uint32_t flags = 0;  // kMf... bits (platform/ui/resources.h)
  std::shared_ptr<KitMenu> submenu;
};

struct KitMenu {
  std::vector<KitMenuItem> items;
  void Append(int id, const std::u16string& text, std::uint32_t flags = 0);
  void AppendSeparator();
  bool IsSeparator(std::size_t position) const;
};

struct MenuItemRecord {
  std::uint32_t flags = 0;
  std::u16string text;
};

// A measured item.
struct MenuItemSize {
  int width = 0;
  int height = 0;
};

class CQvsMenu {
 public:
  // Takes the check mark of the current layout and the kit dialog font.
  CQvsMenu();
  // With a given check-mark size (0 x 0: none), for measuring without a display.
  CQvsMenu(int checkWidth, int checkHeight);

  // Copies a menu: an invisible placeholder (id -1, no record) first, then one owner-drawn
  // item per source item, in order, with the source's ids. FALSE when this menu already has
  // items.
  bool CopyFrom(const KitMenu& menu);
  // Appends an item with a record (a null text appends nothing and answers false).
  bool AppendItem(std::uint32_t flags, int id, const char16_t* text);
  bool AppendCommand(int id, const char16_t* text, std::uint32_t flags = 0) { return AppendItem(flags, id, text); }
  // An owner-drawn separator line with command id 0xFFFF - n (an empty menu gets none).
  void AppendSeparator(int n);
  void InsertSeparator(std::size_t position, int n);

  void SetMinWidth(int width) { minWidth_ = width; }
  int CheckWidth() const { return checkWidth_; }
  int CheckHeight() const { return checkHeight_; }

  // Item data of each shown item (-1 for the placeholder) and its command id.
  struct Entry {
    int id;
    int data;  // index into Records(), -1 for none
  };
  const std::vector<Entry>& Entries() const { return entries_; }
  const std::vector<MenuItemRecord>& Records() const { return records_; }

  // The size of the item with this item data; `textSize` measures a text in the menu font.
  MenuItemSize MeasureItem(int data, const std::function<platform::ui::Size(const std::u16string&)>& textSize) const;
  // Draws the item with this item data into `rect`.
  void DrawItem(platform::ui::DrawContext& dc, int data, const platform::ui::Rect& rect, bool selected,
                bool focused, bool checked, bool grayed) const;

  // Shows the menu at (x, y) in screen coordinates, owned by `owner`, until a choice or a
  // dismissal. With kTpmReturnCmd answers the chosen id (0 for none), else 1 or 0.
  int Track(std::uint32_t flags, int x, int y, wxWindow* owner);

 private:
  void LoadCheckMark();
  std::vector<Entry> entries_;
  std::vector<MenuItemRecord> records_;
  wxBitmap checkBitmap_;
  int checkWidth_ = 0;
  int checkHeight_ = 0;
  int minWidth_ = 0;
  bool ownerDrawn_ = false;
};

// Shows a plain menu through a CQvsMenu copy. 0 for an empty menu; a null owner is reported.
int QvsTrackPopupMenu(const KitMenu& menu, std::uint32_t flags, int x, int y, wxWindow* owner, int minWidth = 0);
// Ends the menu being tracked, if any.
void QvsEndMenu();
// True while a kit menu is tracked.
bool IsKitMenuTracking();

}  // namespace hvf_ui
