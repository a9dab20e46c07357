#include "frame_ribbon.h"

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <memory>

#include "cmd_target.h"
#include "command_pictures.h"
#include "framework_strings.h"
#include "menu_builder.h"
#include "popup_keys.h"
#include "qvs_xlate.h"
#include "theme_pictures.h"
#include "utf.h"

namespace office {

namespace fw = platform::framework;

namespace {

wxString WxLabel(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(RibbonLabel(text))); }

// A command's tool tip: the translated text after the line break of its prompt string ("" when
// it has none).
wxString ToolTipOf(unsigned command) {
  if (command == 0) return {};
  const std::u16string prompt = platform::framework::AfxLoadString(command);
  const std::size_t newline = prompt.find(u'\n');
  if (newline == std::u16string::npos) return {};
  return wxString::FromUTF8(platform::text::U8(Xlate(prompt.substr(newline + 1).c_str()).View()));
}

wxMenu* MenuOf(const std::vector<RibbonElement>& items) {
  auto* menu = new wxMenu;
  for (const RibbonElement& item : items) {
    if (!item.items.empty()) menu->AppendSubMenu(MenuOf(item.items), WxLabel(item.text));
    else menu->Append(platform::ui::WxIdForCommand(static_cast<int>(item.id)), WxLabel(item.text));
  }
  return menu;
}

// One button's update: enabling changes the button only when the state differs.
class RibbonButtonCmdUI : public fw::CCmdUI {
 public:
  RibbonButtonCmdUI(wxRibbonButtonBar* bar, int wxId, std::map<int, bool>& states)
      : bar_(bar), wxId_(wxId), states_(states) {}
  void Enable(bool on) override {
    fw::CCmdUI::Enable(on);
    auto [it, added] = states_.try_emplace(wxId_, !on);
    if (!added && it->second == on) return;
    it->second = on;
    if (bar_) bar_->EnableButton(wxId_, on);  // a button not made yet takes the state when it is
  }
  void SetCheck(int) override {}
  void SetText(std::u16string_view) override {}

 private:
  wxRibbonButtonBar* bar_;
  int wxId_;
  std::map<int, bool>& states_;
};

}  // namespace

FrameRibbon::FrameRibbon(wxWindow* parent)
    : bar_(new wxRibbonBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_SHOW_TOGGLE_BUTTON)) {
  // The dark style of the ribbon: graphite with amber highlights.
  bar_->GetArtProvider()->SetColourScheme(wxColour(118, 122, 132), wxColour(236, 168, 64), wxColour(30, 30, 34));
  // A button or a drop-down item is a menu command for the frame.
  bar_->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) {
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(bar_);
    bar_->GetParent()->GetEventHandler()->ProcessEvent(command);
  });
  // A page gets its panels before it is first shown.
  bar_->Bind(wxEVT_RIBBONBAR_PAGE_CHANGING, [this](wxRibbonBarEvent& event) {
    for (size_t i = 0; i < bar_->GetPageCount(); ++i)
      if (bar_->GetPage(i) == event.GetPage()) BuildPage(i);
    event.Skip();
  });
  bar_->Bind(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, [this](wxRibbonButtonBarEvent& event) {
    auto found = items_.find(event.GetId());
    if (found == items_.end()) return;
    std::unique_ptr<wxMenu> menu(MenuOf(found->second));
    popup_ = OpenPopup{true, CommandOfButton(event.GetId()), 0};
    WatchPopup(menu.get(), event.GetBar());
    event.PopupMenu(menu.get());  // returns once the menu has closed
    popup_ = OpenPopup{};
  });
}

void FrameRibbon::ListButtons(const std::vector<RibbonElement>& elements) {
  for (const RibbonElement& element : elements) {
    const int wxId = element.id != 0 ? platform::ui::WxIdForCommand(static_cast<int>(element.id)) : wxWindow::NewControlId();
    buttons_.push_back({nullptr, wxId, element.id});
    if (!element.items.empty()) items_[wxId] = element.items;
  }
}

size_t FrameRibbon::AddElements(wxRibbonButtonBar* buttons, const std::vector<RibbonElement>& elements, size_t next) {
  for (const RibbonElement& element : elements) {
    Button& button = buttons_[next++];
    const bool opens = !element.items.empty();
    const wxRibbonButtonKind kind =
        !opens ? wxRIBBON_BUTTON_NORMAL : element.id != 0 ? wxRIBBON_BUTTON_HYBRID : wxRIBBON_BUTTON_DROPDOWN;
    // The command's own picture (greyed when disabled) and its tool tip, from the text after
    // the line break of its prompt.
    const std::u16string label = RibbonLabel(element.text);
    const wxBitmap large = CommandPicture(element.id, label, 32), small = CommandPicture(element.id, label, 16);
    buttons->AddButton(button.wxId, WxLabel(element.text), large, small, platform::ui::DisabledPicture(large),
                       platform::ui::DisabledPicture(small), kind, ToolTipOf(element.id));
    button.bar = buttons;
    // The state the update handlers gave the button before it was made.
    if (auto state = enabled_.find(button.wxId); state != enabled_.end() && !state->second)
      buttons->EnableButton(button.wxId, false);
  }
  return next;
}

void FrameRibbon::BuildPage(size_t index) {
  if (index >= pages_.size() || pages_[index].built) return;
  PageContent& content = pages_[index];
  content.built = true;
  wxRibbonPage* page = bar_->GetPage(index);
  size_t next = content.firstButton;
  for (const RibbonPanel& panelDescription : content.panels) {
    auto* panel = new wxRibbonPanel(page, wxID_ANY, WxLabel(panelDescription.name));
    next = AddElements(new wxRibbonButtonBar(panel), panelDescription.elements, next);
  }
  // A page made after the bar was laid out lays itself out.
  if (realized_ && !content.panels.empty()) page->Realize();
}

void FrameRibbon::Fill(const RibbonDescription& description, const std::u16string& mainTitle) {
  bar_->ClearPages();
  buttons_.clear();
  items_.clear();
  enabled_.clear();
  pages_.clear();
  realized_ = false;
  const auto addPage = [&](const std::u16string& label, std::vector<RibbonPanel> panels) {
    new wxRibbonPage(bar_, wxID_ANY, WxLabel(label));
    PageContent content;
    content.firstButton = buttons_.size();
    for (const RibbonPanel& panel : panels) ListButtons(panel.elements);
    content.panels = std::move(panels);
    pages_.push_back(std::move(content));
  };
  if (!description.mainItems.empty()) {
    RibbonPanel main;
    main.name = mainTitle;
    main.elements = description.mainItems;
    addPage(mainTitle, {main});
  }
  for (const RibbonCategory& category : description.categories) addPage(category.name, category.panels);
  const size_t first = description.mainItems.empty() ? 0 : 1;
  BuildPage(first < pages_.size() ? first : 0);
  bar_->Realize();
  realized_ = true;
  if (bar_->GetPageCount() > first) bar_->SetActivePage(first);
}

bool FrameRibbon::IsMinimized() const { return bar_->GetDisplayMode() != wxRIBBON_BAR_PINNED; }

void FrameRibbon::SetMinimized(bool minimized) {
  if (minimized == IsMinimized()) return;
  bar_->ShowPanels(minimized ? wxRIBBON_BAR_MINIMIZED : wxRIBBON_BAR_PINNED);
  bar_->InvalidateBestSize();
}

unsigned FrameRibbon::CommandOfButton(int wxId) const {
  for (const Button& button : buttons_)
    if (button.wxId == wxId) return button.command;
  return 0;
}

void FrameRibbon::WatchPopup(wxMenu* menu, wxWindow* owner) {
  // The pop-up keeps the keyboard: its keys (F1 among them) go to the application from here.
  platform::framework::RoutePopupMenuKeys(menu, owner);
  menu->Bind(wxEVT_MENU_HIGHLIGHT, [this, menu](wxMenuEvent& event) {
    event.Skip();
    const wxMenuItem* item = event.GetMenuId() == wxID_NONE ? nullptr : menu->FindItem(event.GetMenuId());
    // Only an item with a command counts; one that opens more items highlights nothing.
    popup_.highlighted =
        item && !item->IsSubMenu() ? static_cast<unsigned>(platform::ui::CommandIdFromWx(event.GetMenuId())) : 0;
  });
  for (wxMenuItem* item : menu->GetMenuItems())
    if (wxMenu* sub = item->GetSubMenu()) WatchPopup(sub, owner);
}

unsigned FrameRibbon::HighlightedCommand() const {
  // With a drop-down open, the highlighted item; without one, the element that opened it.
  if (popup_.open) return popup_.highlighted != 0 ? popup_.highlighted : popup_.opener;
  wxRibbonPage* page = bar_->GetPage(bar_->GetActivePage());
  if (!page) return 0;
  for (const Button& button : buttons_) {
    if (!button.bar) continue;  // its page was never shown
    wxRibbonButtonBarButtonBase* hovered = button.bar->GetHoveredItem();
    if (!hovered || button.bar->GetItemId(hovered) != button.wxId) continue;
    // Only a bar on the active page is under the mouse.
    for (wxWindow* w = button.bar; w; w = w->GetParent())
      if (w == page) return button.command;
  }
  return 0;
}

std::vector<unsigned> FrameRibbon::Commands() const {
  std::vector<unsigned> commands;
  for (const Button& button : buttons_)
    if (button.command != 0) commands.push_back(button.command);
  return commands;
}

bool FrameRibbon::IsCommandEnabled(unsigned command) const {
  for (const Button& button : buttons_) {
    if (button.command != command) continue;
    auto it = enabled_.find(button.wxId);
    return it == enabled_.end() || it->second;
  }
  return false;
}

void FrameRibbon::UpdateCommandUI(fw::CCmdTarget* target, bool disableIfNoHandler) {
  for (const Button& button : buttons_) {
    if (button.command == 0) continue;
    RibbonButtonCmdUI ui(button.bar, button.wxId, enabled_);
    ui.m_nID = button.command;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

}  // namespace office
