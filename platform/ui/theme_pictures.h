// Pictures for buttons, tabs and title bars: taken from the desktop's icon theme through
// wxArtProvider by their freedesktop icon names, or, where the theme has no fitting picture, one
// of our own drawn from a short label. Pictures are made once per name, label and size and then
// handed out again. Call on the UI thread only.
#pragma once

#include <string_view>

#include <wx/bitmap.h>

namespace platform::ui {

// The theme's picture named `iconName` (a freedesktop icon name such as "document-open-symbolic")
// at `size` pixels square; invalid when the theme has no picture of that name.
wxBitmap ThemePicture(std::string_view iconName, int size);

// Our own picture for `label` at `size` pixels square: a rounded tile with the label's initials
// (the first letters of its first two words), in a colour chosen by `seed`. Labels that differ in
// their initials or seeds that differ in colour give different pictures.
wxBitmap DrawnPicture(std::u16string_view label, unsigned seed, int size);

// The theme's picture when `iconName` is not empty and the theme has it, else the drawn one.
wxBitmap PictureFor(std::string_view iconName, std::u16string_view label, unsigned seed, int size);

// The greyed form of `picture`, for a disabled button or tab; invalid for an invalid picture.
wxBitmap DisabledPicture(const wxBitmap& picture);

}  // namespace platform::ui
