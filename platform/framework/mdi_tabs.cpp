#include "mdi_tabs.h"

#include <wx/aui/auibook.h>
#include <wx/bmpbndl.h>
#include <wx/log.h>

#include <array>
#include <filesystem>

#include "dc.h"
#include "resources.h"
#include "theme_pictures.h"

namespace platform::framework {

namespace {

// Soft colours that stay readable under dark text, in the order tabs take them.
constexpr std::array<std::uint32_t, kTabColourCount> kTabColours = {
    0x8FB2E0,  // blue
    0xF2CF6B,  // yellow
    0xA9C98A,  // green
    0xE79A97,  // red
    0xB6A0DB,  // violet
    0x8EC3BA,  // teal
    0xF0AE78,  // orange
    0xD3A4CC,  // mauve
};

constexpr int kTabIconSize = 16;

}  // namespace

wxColour TabColour(std::size_t index) {
  const std::uint32_t rgb = kTabColours[index % kTabColourCount];
  return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void AutoColourTabArt::DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect,
                               int closeButtonState, wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) {
  // The tab control's parent is the notebook, which knows the page's position.
  auto* notebook = wnd ? dynamic_cast<wxAuiNotebook*>(wnd->GetParent()) : nullptr;
  const int index = notebook && page.window ? notebook->GetPageIndex(page.window) : wxNOT_FOUND;
  if (index == wxNOT_FOUND) {
    wxAuiGenericTabArt::DrawTab(dc, wnd, page, inRect, closeButtonState, outTabRect, outButtonRect, xExtent);
    return;
  }
  const wxColour base = m_baseColour;
  const wxColour active = m_activeColour;
  const wxColour colour = TabColour(static_cast<std::size_t>(index));
  m_baseColour = colour;
  m_activeColour = colour;
  wxAuiGenericTabArt::DrawTab(dc, wnd, page, inRect, closeButtonState, outTabRect, outButtonRect, xExtent);
  m_baseColour = base;
  m_activeColour = active;
}

wxBitmap LoadTabIcon(std::u16string_view module, std::uint32_t id) {
  const auto& store = ui::ResourceStore::Global();
  const std::filesystem::path* file = store.FindImage(module, ui::ResourceType::kIcon, id);
  if (!file) return wxBitmap();
  // The desktop icon theme's picture where the icon names one the theme has; else our own file.
  if (const std::string* theme = store.FindIconThemeName(module, id))
    if (wxBitmap picture = ui::ThemePicture(*theme, kTabIconSize); picture.IsOk()) return picture;
  if (file->extension() != ".svg") return ui::LoadImageResource(store, module, ui::ResourceType::kIcon, id);
  wxLogNull quiet;  // an unreadable file is no icon, not a message box
  const wxSize size(kTabIconSize, kTabIconSize);
  const wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(wxString::FromUTF8(file->string()), size);
  return bundle.IsOk() ? bundle.GetBitmap(size) : wxBitmap();
}

}  // namespace platform::framework
