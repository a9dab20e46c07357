/*
 * Recolours one exact grey in a copy of a picture so that it matches the system's button face.
 */
#include "map_bitmap.h"

#include <wx/image.h>
#include <wx/settings.h>

namespace kdxutils {

wxBitmap MapBitmap(const wxBitmap& bitmap) {
  if (!bitmap.IsOk()) return wxBitmap();
  wxImage image = bitmap.ConvertToImage();
  const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  unsigned char* rgb = image.GetData();
  const std::size_t pixels = static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(image.GetHeight());
  // The image data holds three bytes per pixel; wxImage keeps alpha separately, so this loop
  // cannot disturb it.
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
    if (rgb[0] != 0xC0 || rgb[1] != 0xC0 || rgb[2] != 0xC0) continue;
    rgb[0] = face.Red();
    rgb[1] = face.Green();
    rgb[2] = face.Blue();
  }
  return wxBitmap(image);
}

}  // namespace kdxutils
