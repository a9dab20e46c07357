/*
 * Finds a square picture by asking the icon theme first and, failing that, drawing a coloured tile
 * with initials. PictureFor makes that choice, and ThemePicture and DrawnPicture each keep their
 * results in a map of their own. The maps are never emptied and have no lock, so calls must stay
 * on one thread, and each new name, label or size adds an entry for the life of the process.
 * Greyed pictures are not kept but made anew on each call.
 */
#include "theme_pictures.h"

#include <wx/artprov.h>
#include <wx/brush.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/pen.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace platform::ui {

namespace {

// Tile colours of the drawn pictures, chosen by seed: far enough apart to tell at a glance.
constexpr std::array<std::array<unsigned char, 3>, 8> kTileColours = {{
    {46, 110, 178},
    {196, 82, 48},
    {58, 140, 82},
    {140, 78, 160},
    {196, 140, 30},
    {40, 138, 150},
    {170, 52, 96},
    {96, 104, 116},
}};

// The first letters of the label's first two words, upper-cased; "&" mnemonics are skipped.
wxString Initials(std::u16string_view label) {
  wxString initials;
  bool atWordStart = true;
  for (char16_t c : label) {
    // Skipped without touching atWordStart, so a mnemonic inside a word does not split it: "Sa&ve
    // file" gives "SF". Other characters that are neither letters nor digits do end a word, so
    // "Re-do" gives "RD".
    if (c == u'&') continue;
    const bool letter = std::iswalnum(static_cast<wint_t>(c)) != 0;
    if (letter && atWordStart && initials.length() < 2) initials += static_cast<wxChar>(std::towupper(static_cast<wint_t>(c)));
    atWordStart = !letter;
  }
  // A label without letters or digits still gets a mark on its tile.
  return initials.empty() ? wxString("?") : initials;
}

wxBitmap Draw(std::u16string_view label, unsigned seed, int size) {
  wxImage image(size, size);
  image.InitAlpha();
  // Starts fully transparent, so the area outside the rounded corners lets the background through.
  std::fill_n(image.GetAlpha(), static_cast<size_t>(size) * static_cast<size_t>(size), static_cast<unsigned char>(0));
  {
    // The drawing is sure to be in the image only once the context is destroyed, so the inner
    // block must end before the image becomes a bitmap.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (!gc) return wxBitmap();
    const auto& rgb = kTileColours[seed % kTileColours.size()];
    const wxColour tile(rgb[0], rgb[1], rgb[2]);
    // The margin keeps its fraction, while the pen is a whole number of at least 1. At size 32
    // both are 2 and the tile is 32 - 4 - 1 = 27 wide; at 24 the margin is 1.5 and the pen 1.
    const double margin = size / 16.0;
    gc->SetPen(wxPen(tile.ChangeLightness(70), std::max(1, size / 16)));
    gc->SetBrush(wxBrush(tile));
    gc->DrawRoundedRectangle(margin, margin, size - 2 * margin - 1, size - 2 * margin - 1, size / 6.0);
    const wxString text = Initials(label);
    // Two letters need a smaller font to fit side by side: at size 32 about 11.5 points, against
    // 16 for one.
    wxFont font(wxFontInfo(text.length() > 1 ? size * 0.36 : size * 0.5).Bold().Family(wxFONTFAMILY_SWISS));
    gc->SetFont(font, *wxWHITE);
    double width = 0, height = 0;
    gc->GetTextExtent(text, &width, &height);
    gc->DrawText(text, (size - width) / 2.0, (size - height) / 2.0);
  }
  return wxBitmap(image);
}

}  // namespace

wxBitmap ThemePicture(std::string_view iconName, int size) {
  static std::map<std::pair<std::string, int>, wxBitmap> made;
  const auto key = std::make_pair(std::string(iconName), size);
  if (auto found = made.find(key); found != made.end()) return found->second;
  wxLogNull quiet;  // a theme without the picture is an answer, not a message
  wxBitmap picture = wxArtProvider::GetBitmap(wxString::FromUTF8(iconName.data(), iconName.size()), wxART_TOOLBAR,
                                              wxSize(size, size));
  // The theme may answer with another size than asked for. Callers count on exact squares, so such
  // a picture is rescaled.
  if (picture.IsOk() && (picture.GetWidth() != size || picture.GetHeight() != size)) {
    wxImage scaled = picture.ConvertToImage();
    scaled.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    picture = wxBitmap(scaled);
  }
  // An invalid picture is stored as well, so a name the theme lacks is searched for only once per
  // size.
  made.emplace(key, picture);
  return picture;
}

wxBitmap DrawnPicture(std::u16string_view label, unsigned seed, int size) {
  static std::map<std::tuple<std::u16string, unsigned, int>, wxBitmap> made;
  // The seed is reduced to its colour first, so seeds 1 and 9 share one entry. Draw reduces it the
  // same way, so the stored picture fits both.
  const auto key = std::make_tuple(std::u16string(label), seed % kTileColours.size(), size);
  if (auto found = made.find(key); found != made.end()) return found->second;
  return made.emplace(key, Draw(label, seed, size)).first->second;
}

wxBitmap PictureFor(std::string_view iconName, std::u16string_view label, unsigned seed, int size) {
  if (!iconName.empty())
    if (wxBitmap picture = ThemePicture(iconName, size); picture.IsOk()) return picture;
  return DrawnPicture(label, seed, size);
}

wxBitmap DisabledPicture(const wxBitmap& picture) {
  // An invalid bitmap has no image to convert, so it is answered before the conversion.
  if (!picture.IsOk()) return wxBitmap();
  return wxBitmap(picture.ConvertToImage().ConvertToDisabled());
}

}  // namespace platform::ui
