/*
 * Builds wx menus, menu bars and accelerator tables from templates, and sends chosen commands to a
 * window as WM_COMMAND. Command ids that wx cannot take directly are swapped for reserved wx ids
 * when items and accelerators are made, and swapped back in RouteMenuCommands. The table for this
 * is shared by the whole process and guarded by a mutex.
 */
#include "menu_builder.h"

#include <wx/accel.h>
#include <wx/defs.h>
#include <wx/menu.h>
#include <wx/window.h>
#include <wx/windowid.h>

#include <map>
#include <mutex>

#include "messages.h"
#include "utf.h"
#include "wx_window.h"

namespace platform::ui {
namespace {

constexpr int kLargestWxMenuId = 0x7FFE;

// The two maps mirror each other and are filled together under the mutex; entries are not removed,
// so an id stays valid for later menus.
struct CommandIdMap {
  std::mutex mutex;
  std::map<int, int> wxByCommand;
  std::map<int, int> commandByWx;
};

// Allocated once and never freed, so it stays usable while other static objects are being
// destroyed.
CommandIdMap& IdMap() {
  static CommandIdMap* map = new CommandIdMap;
  return *map;
}

wxString ToWx(std::u16string_view s) { return wxString::FromUTF8(text::U8(s)); }

void AppendItems(wxMenu* menu, const std::vector<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& item : items) {
    if (item.flags & kMfSeparator) {
      menu->AppendSeparator();
    } else if (item.flags & kMfPopup) {
      // CreateMenu calls back into AppendItems, so submenus nest to any depth the template has.
      wxMenuItem* entry = menu->AppendSubMenu(CreateMenu(item.children), ToWx(item.text));
      if (item.flags & (kMfGrayed | kMfDisabled)) entry->Enable(false);
    } else {
      // wx allows Check only on a checkable item, so the kind must be settled before appending.
      const bool check = item.flags & kMfChecked;
      wxMenuItem* entry = menu->Append(WxIdForCommand(item.id), ToWx(item.text), wxString(), check ? wxITEM_CHECK : wxITEM_NORMAL);
      if (check) entry->Check(true);
      if (item.flags & (kMfGrayed | kMfDisabled)) entry->Enable(false);
    }
  }
}

}  // namespace

// Commands 0 to 0x7FFE pass through unchanged; 0x8000, say, gets a reserved id, the same one on
// each call. Lookup and reservation share one lock, so two threads cannot reserve different ids
// for one command.
int WxIdForCommand(int commandId) {
  if (commandId >= 0 && commandId <= kLargestWxMenuId) return commandId;
  CommandIdMap& map = IdMap();
  std::lock_guard lock(map.mutex);
  auto found = map.wxByCommand.find(commandId);
  if (found != map.wxByCommand.end()) return found->second;
  int wxId = wxIdManager::ReserveId();
  map.wxByCommand[commandId] = wxId;
  map.commandByWx[wxId] = commandId;
  return wxId;
}

int CommandIdFromWx(int wxId) {
  CommandIdMap& map = IdMap();
  std::lock_guard lock(map.mutex);
  auto found = map.commandByWx.find(wxId);
  // An id not in the map was passed through unchanged, so it already is the command.
  return found == map.commandByWx.end() ? wxId : found->second;
}

wxMenu* CreateMenu(const std::vector<MenuItemTemplate>& items) {
  auto* menu = new wxMenu;
  AppendItems(menu, items);
  return menu;
}

wxMenuBar* CreateMenuBar(const MenuTemplate& tmpl) {
  auto* bar = new wxMenuBar;
  for (const MenuItemTemplate& item : tmpl.items) {
    if (item.flags & kMfPopup) {
      bar->Append(CreateMenu(item.children), ToWx(item.text));
    } else if (!(item.flags & kMfSeparator)) {
      // A plain top-level item becomes a menu of the same title holding just that item, as the bar
      // takes only menus.
      bar->Append(CreateMenu({item}), ToWx(item.text));
    }
  }
  return bar;
}

void RouteMenuCommands(wxWindow* window) {
  // The lambda keeps the handle, not the window pointer.
  WindowHandle handle = HandleOf(window);
  window->Bind(wxEVT_MENU, [handle](wxCommandEvent& event) {
    SendMessage(handle, kWmCommand, MakeWParam(static_cast<unsigned>(CommandIdFromWx(event.GetId())), 0), 0);
  });
}

int WxKeyFromVirtualKey(int vk) {
  // Letters and digits have the same codes in both systems.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
  // 0x73, for example, becomes WXK_F1 + 3, which is F4.
  if (vk >= 0x70 && vk <= 0x87) return WXK_F1 + (vk - 0x70);
  switch (vk) {
    case 0x08: return WXK_BACK;
    case 0x09: return WXK_TAB;
    case 0x0D: return WXK_RETURN;
    case 0x1B: return WXK_ESCAPE;
    case 0x20: return WXK_SPACE;
    case 0x21: return WXK_PAGEUP;
    case 0x22: return WXK_PAGEDOWN;
    case 0x23: return WXK_END;
    case 0x24: return WXK_HOME;
    case 0x25: return WXK_LEFT;
    case 0x26: return WXK_UP;
    case 0x27: return WXK_RIGHT;
    case 0x28: return WXK_DOWN;
    case 0x2D: return WXK_INSERT;
    case 0x2E: return WXK_DELETE;
    case 0x6B: return WXK_NUMPAD_ADD;
    case 0x6D: return WXK_NUMPAD_SUBTRACT;
    default: return 0;
  }
}

wxAcceleratorTable CreateAcceleratorTable(const std::vector<Accelerator>& accelerators) {
  std::vector<wxAcceleratorEntry> entries;
  for (const Accelerator& a : accelerators) {
    int key = WxKeyFromVirtualKey(a.key);
    // Zero means the key has no mapping; that accelerator is left out and the rest still work.
    if (!key) continue;
    int flags = wxACCEL_NORMAL;
    if (a.flags & kFControl) flags |= wxACCEL_CTRL;
    if (a.flags & kFShift) flags |= wxACCEL_SHIFT;
    if (a.flags & kFAlt) flags |= wxACCEL_ALT;
    // Uses the same id mapping as the menu items, so a shortcut and its menu entry reach the
    // window as one command.
    entries.emplace_back(flags, key, WxIdForCommand(a.command));
  }
  return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

}  // namespace platform::ui
