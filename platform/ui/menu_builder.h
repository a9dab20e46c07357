// Menus and accelerator tables made from menu and accelerator resources.
//
// A chosen item arrives as WM_COMMAND with its template id. wx takes menu ids only up to
// 0x7FFE, so larger command ids (the 0xE100 range of the standard commands, for instance)
// ride on wx ids reserved for them; WxIdForCommand and CommandIdFromWx convert. Grayed or disabled items are disabled; checked items become check
// items, checked. Text after a tab shows the item's shortcut.
#pragma once

#include <vector>

#include "resources.h"

class wxAcceleratorTable;
class wxMenu;
class wxMenuBar;
class wxWindow;

namespace platform::ui {

// The wx id that stands for a command id in menus and accelerator tables, and back.
int WxIdForCommand(int commandId);
int CommandIdFromWx(int wxId);

// A menu bar: each popup item of the template becomes one of its menus; a plain top-level
// item becomes a menu of its own holding that item.
wxMenuBar* CreateMenuBar(const MenuTemplate& tmpl);

// A popup menu holding the given items (for a context menu, pass a popup item's children).
wxMenu* CreateMenu(const std::vector<MenuItemTemplate>& items);

// Sends the menu and accelerator commands that reach `window` to it as WM_COMMAND (the
// command id in the low word of wParam).
void RouteMenuCommands(wxWindow* window);

// The wx key code of a Windows virtual-key code (0 when there is none).
int WxKeyFromVirtualKey(int virtualKey);

// An accelerator table with the same keys and commands.
wxAcceleratorTable CreateAcceleratorTable(const std::vector<Accelerator>& accelerators);

}  // namespace platform::ui
