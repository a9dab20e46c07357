/*
 * Collapses docked panes into tabs along the frame's edges and brings them back on a click. A pin
 * button press reaches OnPaneButton, which defers Collapse; that hides the pane and adds a tab to
 * the strip on its side, and clicking the tab defers Restore. The map collapsed_ holds the side of
 * each hidden pane and strips_ the strip for each side, so both must change together. Layout
 * changes show only after the manager's Update.
 */
#include "frame_panes.h"

#include <wx/aui/framemanager.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace platform::framework {

namespace {

constexpr int kStripThickness = 22;
constexpr int kTabPadding = 8;
constexpr int kTabGap = 2;
constexpr int kStripLayer = 9;  // outside the docking panes, inside the frame's own top bars

// Directions without an edge, such as the centre, give 0, which fails every mask test made with
// the result.
std::uint32_t AlignOfDirection(int direction) {
  switch (direction) {
    case wxAUI_DOCK_LEFT: return CBRS_ALIGN_LEFT;
    case wxAUI_DOCK_TOP: return CBRS_ALIGN_TOP;
    case wxAUI_DOCK_RIGHT: return CBRS_ALIGN_RIGHT;
    case wxAUI_DOCK_BOTTOM: return CBRS_ALIGN_BOTTOM;
    default: return 0;
  }
}

// IsDockingPane recognises strips by the "autohide-" prefix, so the names and that test must
// change together.
const char* StripName(int direction) {
  switch (direction) {
    case wxAUI_DOCK_LEFT: return "autohide-left";
    case wxAUI_DOCK_TOP: return "autohide-top";
    case wxAUI_DOCK_RIGHT: return "autohide-right";
    default: return "autohide-bottom";
  }
}

class StripWindow : public wxWindow, public EdgeTabStrip {
 public:
  StripWindow(wxWindow* parent, int direction, std::function<void(wxWindow*)> onClick)
      : wxWindow(parent, wxID_ANY), vertical_(direction == wxAUI_DOCK_LEFT || direction == wxAUI_DOCK_RIGHT),
        onClick_(std::move(onClick)) {
    // Paint fills the whole background itself, so the system should not erase it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
      // Asked after the event: the pane's return removes this tab and may destroy the strip.
      if (wxWindow* pane = PaneAt(event.GetX(), event.GetY())) CallAfter([this, pane] { onClick_(pane); });
    });
  }

  wxWindow* Window() override { return this; }
  const std::vector<Tab>& Tabs() const override { return tabs_; }

  wxWindow* PaneAt(int x, int y) const override {
    const std::vector<wxRect> rects = TabRects();
    // Rectangles and tabs share their order and index. A click in the gap between two tabs hits
    // nothing.
    for (std::size_t i = 0; i < rects.size(); ++i)
      if (rects[i].Contains(x, y)) return tabs_[i].pane;
    return nullptr;
  }

  void Add(wxWindow* pane, const wxString& caption) {
    tabs_.push_back({pane, caption});
    Refresh();
  }
  void Remove(wxWindow* pane) {
    tabs_.erase(std::remove_if(tabs_.begin(), tabs_.end(), [pane](const Tab& t) { return t.pane == pane; }),
                tabs_.end());
    Refresh();
  }

  // Tabs follow each other along the strip, each as long as its caption.
  std::vector<wxRect> TabRects() const {
    std::vector<wxRect> rects;
    // Painting and hit testing both take their rectangles from here, so they must measure with the
    // same font. Captions 40 and 30 pixels wide give lengths 56 and 46, starting at 2 and 60.
    wxClientDC dc(const_cast<StripWindow*>(this));
    dc.SetFont(GetFont());
    int along = kTabGap;
    for (const Tab& tab : tabs_) {
      const int length = dc.GetTextExtent(tab.caption).x + 2 * kTabPadding;
      rects.push_back(vertical_ ? wxRect(1, along, kStripThickness - 2, length)
                                : wxRect(along, 1, length, kStripThickness - 2));
      along += length + kTabGap;
    }
    return rects;
  }

 private:
  void Paint() {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
    const std::vector<wxRect> rects = TabRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
      const wxRect& r = rects[i];
      dc.DrawRectangle(r);
      const wxSize text = dc.GetTextExtent(tabs_[i].caption);
      // Text turned by 90 degrees runs upwards, so it starts near the bottom of the tab and its
      // height is centred across the width: 14 in a tab 20 wide leaves 3 on either side.
      if (vertical_)
        dc.DrawRotatedText(tabs_[i].caption, r.x + (r.width - text.y) / 2, r.GetBottom() - kTabPadding, 90);
      else
        dc.DrawText(tabs_[i].caption, r.x + kTabPadding, r.y + (r.height - text.y) / 2);
    }
  }

  bool vertical_;
  std::function<void(wxWindow*)> onClick_;
  std::vector<Tab> tabs_;
};

}  // namespace

FramePanes::FramePanes(wxAuiManager* manager, wxWindow* frame) : manager_(manager), frame_(frame) {
  // The manager is the frame's first event handler; a bound handler comes before its own.
  manager_->Bind(wxEVT_AUI_PANE_BUTTON, &FramePanes::OnPaneButton, this);
}

// The manager must still exist at this point, and without the unbinding it would go on calling a
// destroyed object.
FramePanes::~FramePanes() { manager_->Unbind(wxEVT_AUI_PANE_BUTTON, &FramePanes::OnPaneButton, this); }

bool FramePanes::IsDockingPane(const wxAuiPaneInfo& pane) const {
  // The manager answers an unknown window with a pane that is not Ok, so this test also covers
  // windows it does not manage.
  if (!pane.IsOk() || pane.IsToolbar() || !pane.HasCaption()) return false;
  if (pane.dock_direction == wxAUI_DOCK_CENTER || pane.name.StartsWith("autohide-")) return false;
  return true;
}

void FramePanes::Prepare(wxAuiPaneInfo& pane) const {
  if (!IsDockingPane(pane)) return;
  // A zero mask leaves the pane's own dockable flags as they are, rather than forbidding every
  // side.
  if (docking_ != 0) {
    pane.LeftDockable((docking_ & CBRS_ALIGN_LEFT) != 0)
        .TopDockable((docking_ & CBRS_ALIGN_TOP) != 0)
        .RightDockable((docking_ & CBRS_ALIGN_RIGHT) != 0)
        .BottomDockable((docking_ & CBRS_ALIGN_BOTTOM) != 0);
  }
  // The pin depends on the side the pane has now, and appears only where Collapse would accept
  // that side.
  pane.PinButton((autoHide_ & AlignOfDirection(pane.dock_direction)) != 0);
}

void FramePanes::EnableDocking(std::uint32_t alignMask) {
  docking_ = alignMask & CBRS_ALIGN_ANY;
  Relayout();
}

void FramePanes::EnableAutoHide(std::uint32_t alignMask) {
  autoHide_ = alignMask & CBRS_ALIGN_ANY;
  Relayout();
}

void FramePanes::Relayout() {
  wxAuiPaneInfoArray& panes = manager_->GetAllPanes();
  // Panes already in the manager are adjusted in place, so a new mask applies to them as well as
  // to panes added later.
  for (std::size_t i = 0; i < panes.GetCount(); ++i) Prepare(panes[i]);
  manager_->Update();
}

void FramePanes::AddPane(wxWindow* window, const wxAuiPaneInfo& info) {
  // Prepare changes the description, so it works on a copy and the caller's stays as it was.
  wxAuiPaneInfo pane = info;
  Prepare(pane);
  manager_->AddPane(window, pane);
  manager_->Update();
}

bool FramePanes::Collapse(wxWindow* window) {
  wxAuiPaneInfo& pane = manager_->GetPane(window);
  // All refusals come before the first change, so a false result leaves the layout untouched. A
  // pane hidden for another reason is refused too, or a tab click would reveal it.
  if (!IsDockingPane(pane) || collapsed_.count(window) || !pane.IsShown()) return false;
  const int side = pane.dock_direction;
  if ((autoHide_ & AlignOfDirection(side)) == 0) return false;
  // A floating pane collapses to the side it was last docked on.
  if (pane.IsFloating()) pane.Dock();
  pane.Hide();
  // A reference to the map's slot: a side used for the first time gives null, and the assignment
  // below stores the new strip.
  auto*& strip = strips_[side];
  if (!strip) {
    // The strip is a child of the frame and may outlive this object; the weak pointer then turns a
    // late click into nothing.
    auto* created = new StripWindow(frame_, side, [this, alive = std::weak_ptr<bool>(alive_)](wxWindow* p) {
      if (alive.lock()) Restore(p);
    });
    strip = created;
    wxAuiPaneInfo info;
    info.Name(StripName(side)).Direction(side).Layer(kStripLayer).CaptionVisible(false).PaneBorder(false)
        .Gripper(false).CloseButton(false).Floatable(false).Movable(false).Dockable(false).Resizable(false);
    // Only the thickness is fixed; -1 leaves the length along the edge to the manager.
    const wxSize size = side == wxAUI_DOCK_LEFT || side == wxAUI_DOCK_RIGHT ? wxSize(kStripThickness, -1)
                                                                            : wxSize(-1, kStripThickness);
    info.MinSize(size).BestSize(size);
    manager_->AddPane(created, info);
  }
  static_cast<StripWindow*>(strip)->Add(window, pane.caption);
  // Restore needs this side to find the strip that holds the tab.
  collapsed_[window] = side;
  manager_->Update();
  return true;
}

bool FramePanes::Restore(wxWindow* window) {
  auto found = collapsed_.find(window);
  if (found == collapsed_.end()) return false;
  const int side = found->second;
  collapsed_.erase(found);
  if (auto it = strips_.find(side); it != strips_.end()) {
    auto* strip = static_cast<StripWindow*>(it->second);
    strip->Remove(window);
    if (strip->Tabs().empty()) {
      // The manager must let go of the strip before it is destroyed, or it would keep a pointer to
      // a dead window. Erasing the entry makes the next Collapse on this side build a new strip.
      manager_->DetachPane(strip);
      strip->Destroy();
      strips_.erase(it);
    }
  }
  wxAuiPaneInfo& pane = manager_->GetPane(window);
  // The pane may have left the manager while collapsed; its tab is removed all the same.
  if (pane.IsOk()) pane.Show();
  manager_->Update();
  return true;
}

bool FramePanes::IsCollapsed(wxWindow* window) const { return collapsed_.count(window) != 0; }

EdgeTabStrip* FramePanes::Strip(int direction) const {
  auto found = strips_.find(direction);
  return found == strips_.end() ? nullptr : found->second;
}

void FramePanes::OnPaneButton(wxAuiManagerEvent& event) {
  wxAuiPaneInfo* pane = event.GetPane();
  if (event.GetButton() != wxAUI_BUTTON_PIN || !pane || event.GetManager() != manager_) {
    // Other buttons, such as close, go on to the manager's own handling; a pin press stops here.
    event.Skip();
    return;
  }
  // Only the window pointer is kept, because the pane record belongs to the manager and may have
  // changed by the time the deferred call runs. Collapse looks it up afresh and repeats its
  // checks.
  wxWindow* window = pane->window;
  // Not inside the manager's own mouse handling: the pane's caption goes away.
  frame_->CallAfter([this, alive = std::weak_ptr<bool>(alive_), window] {
    if (alive.lock()) Collapse(window);
  });
}

}  // namespace platform::framework
