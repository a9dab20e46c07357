// Pictures that the libraries' dialogs put on buttons follow the program's look: a picture is
// drawn on the conventional light grey (0xC0C0C0), which becomes the colour of the button face.
#pragma once

#include <wx/bitmap.h>

namespace kdxutils {

// A copy of the picture whose light grey pixels (0xC0C0C0) have the button-face colour of the
// system; other pixels and the transparency stay as they were. An invalid bitmap answers an
// invalid bitmap.
wxBitmap MapBitmap(const wxBitmap& bitmap);

}  // namespace kdxutils
