// Docking panes of the MDI main frame and their auto-hide form.
//
// wxAUI docks panes but cannot hide them: here a docking pane on a side where auto-hide is
// enabled gets a pin button on its caption (wxAUI's own pin, which would float the pane, is taken
// over). Pressing it collapses
// the pane into a tab on a strip along the frame's edge of the pane's side; clicking the tab docks
// the pane again where it was, and the strip goes when it holds no tab.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <wx/string.h>

class wxAuiManager;
class wxAuiManagerEvent;
class wxAuiPaneInfo;
class wxWindow;

namespace platform::framework {

// The sides a control bar or pane may take (bits of a mask).
inline constexpr std::uint32_t CBRS_ALIGN_LEFT = 0x1000;
inline constexpr std::uint32_t CBRS_ALIGN_TOP = 0x2000;
inline constexpr std::uint32_t CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr std::uint32_t CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr std::uint32_t CBRS_ALIGN_ANY = 0xF000;

class EdgeTabStrip;

class FramePanes {
 public:
  // `manager` manages `frame`; both outlive this object.
  FramePanes(wxAuiManager* manager, wxWindow* frame);
  ~FramePanes();
  FramePanes(const FramePanes&) = delete;
  FramePanes& operator=(const FramePanes&) = delete;

  // The sides docking panes may dock to, and those where they may be collapsed. Each applies
  // to the docking panes already added and to later ones.
  void EnableDocking(std::uint32_t alignMask);
  void EnableAutoHide(std::uint32_t alignMask);

  // Adds a docking pane (its caption is its title) and lays the frame out.
  void AddPane(wxWindow* window, const wxAuiPaneInfo& info);

  // Collapses a docked pane into its edge strip; false when it is not a docking pane, is
  // collapsed already, or its side does not allow auto-hide.
  bool Collapse(wxWindow* window);
  // Docks a collapsed pane again; false when it is not collapsed.
  bool Restore(wxWindow* window);
  bool IsCollapsed(wxWindow* window) const;

  // The strip of a side (wxAUI_DOCK_LEFT, _TOP, _RIGHT, _BOTTOM): null while it holds no tab.
  EdgeTabStrip* Strip(int direction) const;

 private:
  void Prepare(wxAuiPaneInfo& pane) const;
  bool IsDockingPane(const wxAuiPaneInfo& pane) const;
  void OnPaneButton(wxAuiManagerEvent& event);
  void Relayout();

  wxAuiManager* manager_;
  wxWindow* frame_;
  std::uint32_t docking_ = 0;
  std::uint32_t autoHide_ = 0;
  std::map<wxWindow*, int> collapsed_;  // collapsed pane -> its side
  std::map<int, EdgeTabStrip*> strips_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for calls queued on windows
};

// The strip of collapsed panes along one edge: one tab per pane with its caption (written
// upwards on the left and right edges). A click on a tab asks for that pane back.
class EdgeTabStrip {
 public:
  struct Tab {
    wxWindow* pane;
    wxString caption;
  };
  virtual ~EdgeTabStrip() = default;
  virtual wxWindow* Window() = 0;
  virtual const std::vector<Tab>& Tabs() const = 0;
  // The tab under a point of the strip's window, or null.
  virtual wxWindow* PaneAt(int x, int y) const = 0;
};

}  // namespace platform::framework
