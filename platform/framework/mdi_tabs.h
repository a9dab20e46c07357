// The look of the MDI frame's document tabs: the options a frame turns on for its tabs
// (CMDITabInfo), the fixed cycle of automatic tab colours, the tab art that paints each tab in
// its colour, and the tab icon of a child frame (the icon resource of its template's id).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <wx/aui/tabart.h>
#include <wx/bitmap.h>
#include <wx/colour.h>

namespace platform::framework {

// Options of the tabbed documents area. The tab style is kept for callers; every style is
// drawn by the same art.
struct CMDITabInfo {
  enum Style { STYLE_3D = 0, STYLE_3D_ONENOTE = 1, STYLE_3D_VS2005 = 2, STYLE_FLAT = 3 };
  int m_style = STYLE_3D_VS2005;
  bool m_bActiveTabCloseButton = false;  // a close button on the active tab only
  bool m_bTabIcons = false;              // each tab shows its template's icon
  bool m_bAutoColor = false;             // each tab its own colour from a fixed cycle
  bool m_bDocumentMenu = false;          // a button listing every open document
  bool m_bTabCloseButton = true;         // a close button beside the tabs (when not on the tab)
};

// The number of colours in the automatic cycle, and the colour of the tab at `index`: tabs take
// the colours in order and start again after the last.
inline constexpr std::size_t kTabColourCount = 8;
wxColour TabColour(std::size_t index);

// Paints each tab of a wxAuiNotebook in the colour of its position; the active tab stands out
// by its shape and bold caption.
class AutoColourTabArt : public wxAuiGenericTabArt {
 public:
  wxAuiTabArt* Clone() override { return new AutoColourTabArt(*this); }
  void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect, int closeButtonState,
               wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) override;
};

// The tab icon (16 x 16) of resource `id` in `module`: the desktop icon theme's picture when the
// icon names one ("theme") and the theme has it; else the icon's file, which may be SVG, drawn at
// the size, or any image file the resources read. Invalid when the module has no such icon or its
// file cannot be read.
wxBitmap LoadTabIcon(std::u16string_view module, std::uint32_t id);

}  // namespace platform::framework
