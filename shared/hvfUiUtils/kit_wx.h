// Small conversions between the kit's types and wx's, for the kit's window code.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include <string>
#include <string_view>

#include "dc.h"
#include "utf.h"

namespace hvf_ui {

inline wxColour ToWxColour(platform::ui::ColorRef c) {
  return wxColour(platform::ui::RedOf(c), platform::ui::GreenOf(c), platform::ui::BlueOf(c));
}
inline wxString ToWxString(std::u16string_view s) { return wxString::FromUTF8(platform::text::U8(s)); }
inline std::u16string FromWxString(const wxString& s) { return platform::text::U16(s.utf8_string()); }
// A wx font for a kit font (height in pixels).
inline wxFont ToWxFont(const platform::ui::Font& f) {
  wxFont font(wxFontInfo(wxSize(0, f.height < 0 ? -f.height : f.height))
                  .FaceName(ToWxString(f.face))
                  .Bold(f.weight >= 700)
                  .Italic(f.italic));
  return font;
}

}  // namespace hvf_ui
