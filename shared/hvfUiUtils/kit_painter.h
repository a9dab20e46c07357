// The kit's dialog background: a bitmap chosen by screen layout and colour scheme
// ("bkgnd_Halcyra..." in the images folder), stretched to the layout's dialog size when it is
// smaller, else the dialog background colour.
#pragma once

#include <wx/bitmap.h>

#include <string>

#include "dc.h"

namespace hvf_ui {

// The background file of a layout for the current scheme and application kind.
std::u16string BackgroundFileName(int layout);
// The kit-wide background bitmap (invalid when there is none); reloaded when forced or when
// the layout changed.
const wxBitmap& ReloadBackground(bool force);
// Paints the background over `client`: the bitmap (stretched when smaller) or colour 0.
void EraseKitBackground(platform::ui::DrawContext& dc, const platform::ui::Rect& client);

}  // namespace hvf_ui
