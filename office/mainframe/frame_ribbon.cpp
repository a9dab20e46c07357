#include "frame_ribbon.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <memory>

#include "cmd_target.h"
#include "menu_builder.h"
#include "popup_keys.h"
#include "utf.h"

namespace office {

namespace fw = platform::framework;

namespace {

wxString WxLabel(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(RibbonLabel(text))); }

// The picture of a ribbon button: the descriptions name no pictures, so every button shows the
// same plain tile.
wxBitmap ButtonPicture(int size) {
  wxBitmap picture(size, size, 24);
  wxMemoryDC dc(picture);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(wxColour(60, 60, 66)));
  dc.SetBrush(wxBrush(wxColour(236, 168, 64)));
  dc.DrawRoundedRectangle(size / 8, size / 8, size - size / 4, size - size / 4, size / 8.0);
  dc.SelectObject(wxNullBitmap);
  return picture;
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
    bar_->EnableButton(wxId_, on);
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
                           wxRIBBON_BAR_FLOW_HORIZONTAL | wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_SHOW_TOGGLE_BUTTON)),
      largePicture_(ButtonPicture(32)),
      smallPicture_(ButtonPicture(16)),
      // Made once here, so that adding a button does not convert its pictures again.
      largeDisabled_(largePicture_.ConvertToImage().ConvertToDisabled()),
      smallDisabled_(smallPicture_.ConvertToImage().ConvertToDisabled()) {
  // The dark style of the ribbon: graphite with amber highlights.
  bar_->GetArtProvider()->SetColourScheme(wxColour(118, 122, 132), wxColour(236, 168, 64), wxColour(30, 30, 34));
  // A button or a drop-down item is a menu command for the frame.
  bar_->Bind(wxEVT_RIBBONBUTTONBAR_CLICKED, [this](wxRibbonButtonBarEvent& event) {
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(bar_);
    bar_->GetParent()->GetEventHandler()->ProcessEvent(command);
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

void FrameRibbon::AddElements(wxRibbonButtonBar* buttons, const std::vector<RibbonElement>& elements) {
  for (const RibbonElement& element : elements) {
    const bool opens = !element.items.empty();
    const int wxId = element.id != 0 ? platform::ui::WxIdForCommand(static_cast<int>(element.id)) : wxWindow::NewControlId();
    const wxRibbonButtonKind kind =
        !opens ? wxRIBBON_BUTTON_NORMAL : element.id != 0 ? wxRIBBON_BUTTON_HYBRID : wxRIBBON_BUTTON_DROPDOWN;
    buttons->AddButton(wxId, WxLabel(element.text), largePicture_, smallPicture_, largeDisabled_, smallDisabled_,
                       kind);
    buttons_.push_back({buttons, wxId, element.id});
    if (opens) items_[wxId] = element.items;
  }
}

void FrameRibbon::Fill(const RibbonDescription& description, const std::u16string& mainTitle) {
  bar_->ClearPages();
  buttons_.clear();
  items_.clear();
  enabled_.clear();
  if (!description.mainItems.empty()) {
    auto* page = new wxRibbonPage(bar_, wxID_ANY, WxLabel(mainTitle));
    auto* panel = new wxRibbonPanel(page, wxID_ANY, WxLabel(mainTitle));
    AddElements(new wxRibbonButtonBar(panel), description.mainItems);
  }
  for (const RibbonCategory& category : description.categories) {
    auto* page = new wxRibbonPage(bar_, wxID_ANY, WxLabel(category.name));
    for (const RibbonPanel& panelDescription : category.panels) {
      auto* panel = new wxRibbonPanel(page, wxID_ANY, WxLabel(panelDescription.name));
      AddElements(new wxRibbonButtonBar(panel), panelDescription.elements);
    }
  }
  bar_->Realize();
  const size_t first = description.mainItems.empty() ? 0 : 1;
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
