// The main window's ribbon on wxRibbonBar, made from a ribbon description: the main button's
// items form the first page, each category a page of its panels, each element a button (a
// drop-down when it holds items, split when it has a command of its own as well).
//
// A chosen button or drop-down item reaches the frame as a menu command does (wxEVT_MENU with
// the command's wx id), so the frame routes it like any menu item.
//
// Only the active page's panels are made at once; another page gets its panels when it is first
// chosen. The button list (commands, wx ids, the states the update handlers set) is complete
// from the start, so command lookup, enabling and help work for buttons not made yet.
#pragma once

#include <map>
#include <vector>

#include "ribbon_description.h"

class wxMenu;
class wxRibbonBar;
class wxRibbonButtonBar;
class wxWindow;

namespace platform::framework {
class CCmdTarget;
}

namespace office {

class FrameRibbon {
 public:
  // Makes the (empty) ribbon bar as a child of `parent`; it is destroyed with its parent.
  explicit FrameRibbon(wxWindow* parent);
  FrameRibbon(const FrameRibbon&) = delete;
  FrameRibbon& operator=(const FrameRibbon&) = delete;

  wxRibbonBar* Bar() const { return bar_; }

  // Replaces the pages with those of the description and lays them out; the first category
  // is the active page. The main button's page is titled `mainTitle`.
  void Fill(const RibbonDescription& description, const std::u16string& mainTitle);

  // Makes the panels of page `index` if they are not made yet (choosing a page does it).
  void BuildPage(size_t index);

  bool IsMinimized() const;
  void SetMinimized(bool minimized);

  // The command of the element under the mouse on the active page; 0 when there is none, or
  // when the element only opens its items. While a drop-down's menu is open: the command of its
  // highlighted item, else that of the element that opened it.
  unsigned HighlightedCommand() const;
  bool IsPopupOpen() const { return popup_.open; }

  // The commands of the buttons, in page order.
  std::vector<unsigned> Commands() const;
  // Whether the button of `command` is enabled (false when there is none).
  bool IsCommandEnabled(unsigned command) const;

  // Runs the update handlers of every button through `target`; without a handler a button is
  // disabled exactly when `disableIfNoHandler` is set and no command handler exists.
  void UpdateCommandUI(platform::framework::CCmdTarget* target, bool disableIfNoHandler);

 private:
  struct Button {
    wxRibbonButtonBar* bar;  // null until its page is made
    int wxId;
    unsigned command;  // 0 for a button that only opens its items
  };
  struct OpenPopup {
    bool open = false;
    unsigned opener = 0;       // the command of the element that opened the menu
    unsigned highlighted = 0;  // the command of the highlighted item, 0 for none
  };
  unsigned CommandOfButton(int wxId) const;
  // Follows the highlighted item of a drop-down's menu (and its sub-menus) and hands its keys
  // to the application.
  void WatchPopup(wxMenu* menu, wxWindow* owner);
  // A page's panels as described, and where its buttons start in `buttons_`.
  struct PageContent {
    std::vector<RibbonPanel> panels;
    size_t firstButton = 0;
    bool built = false;
  };
  void ListButtons(const std::vector<RibbonElement>& elements);
  size_t AddElements(wxRibbonButtonBar* buttons, const std::vector<RibbonElement>& elements, size_t next);

  wxRibbonBar* bar_;
  std::vector<PageContent> pages_;  // by page index
  bool realized_ = false;           // the bar has been laid out since the last Fill
  std::vector<Button> buttons_;
  std::map<int, std::vector<RibbonElement>> items_;  // drop-down items by the button's wx id
  std::map<int, bool> enabled_;                      // last state set, by wx id
  OpenPopup popup_;
};

}  // namespace office
