/*
 * Draws texts, points and lines given in world coordinates onto a canvas in memory. The
 * constructor fixes one scale for both axes, and ToDevice uses it to turn world points into pixels
 * with y flipped. Each drawing call sets the font or pen it needs on the shared device context, so
 * calls do not depend on each other's order. Text can be measured in world units before it is
 * drawn.
 */
#include "world_dc.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/pen.h>

#include <algorithm>
#include <cmath>

#include "dc.h"
#include "utf.h"

namespace office {

namespace {

// The colour of a colour number: the first seven of the drawing palette, black for the rest
// (and for 7, which stands for the foreground).
wxColour PaletteColour(uint32_t number) {
  // Only the low 16 bits select the colour, so 0x10001 is red like 1.
  switch (number & 0xFFFF) {
    case 1: return wxColour(255, 0, 0);
    case 2: return wxColour(255, 255, 0);
    case 3: return wxColour(0, 255, 0);
    case 4: return wxColour(0, 255, 255);
    case 5: return wxColour(0, 0, 255);
    case 6: return wxColour(255, 0, 255);
    default: return wxColour(0, 0, 0);
  }
}

wxString Wx(const std::u16string& text) { return wxString::FromUTF8(platform::text::U8(text)); }

wxFont TextFont(const std::u16string& face, int pixels) {
  // Width 0 lets the system choose a width to match the height. The height is held at 1 pixel or
  // more, and an empty face leaves the choice to the sans-serif family.
  wxFont font(wxFontInfo(wxSize(0, std::max(1, pixels))).Family(wxFONTFAMILY_SWISS));
  if (!face.empty()) font.SetFaceName(Wx(face));
  return font;
}

}  // namespace

MemoryWorldDC::MemoryWorldDC(int width, int height, const kdx::UWRect& world)
    : canvas_(std::make_unique<platform::ui::MemoryCanvas>(width, height)), height_(height), world_(world) {
  // The lower limit avoids a division by zero for a world without width or height, such as a
  // single point.
  const double w = std::max(world.Width(), 1e-9), h = std::max(world.Height(), 1e-9);
  // The smaller ratio makes the whole world fit without distortion: 100 x 50 units on 200 x 200
  // pixels give min(2, 4) = 2.
  scale_ = std::min(width / w, height / h);
}

// Defined here, where dc.h is included, because the unique_ptr needs the complete MemoryCanvas
// type to destroy it.
MemoryWorldDC::~MemoryWorldDC() = default;

// The world's lower left corner maps to the canvas's lower left. With scale 2, height 200 and the
// world's bottom at 0, y = 50 becomes 200 - 100 = 100.
std::pair<int, int> MemoryWorldDC::ToDevice(const kdx::UWPoint& p) const {
  return {static_cast<int>(std::lround((p.x - world_.Left()) * scale_)),
          static_cast<int>(std::lround(height_ - (p.y - world_.Bottom()) * scale_))};
}

std::pair<double, double> MemoryWorldDC::WGetTextSize(const std::u16string& text, const std::u16string& font,
                                                      double height) {
  // Measured at a fixed pixel height and scaled, so that small world heights keep their
  // proportions.
  constexpr int kMeasureHeight = 100;
  wxDC& dc = canvas_->Dc().Native();
  dc.SetFont(TextFont(font, kMeasureHeight));
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(Wx(text), &w, &h);
  // With a world height of 2.5, a text measured 300 pixels wide gives 2.5 * 300 / 100 = 7.5 world
  // units. The height is returned as given.
  return {height * static_cast<double>(w) / kMeasureHeight, height};
}

void MemoryWorldDC::WDrawText(const std::u16string& text, const kdx::UWPoint& at, uint16_t colour, int justification,
                              double rotation, double height, const std::u16string& font) {
  wxDC& dc = canvas_->Dc().Native();
  // Very small texts are still drawn, 1 pixel high.
  const int pixels = std::max(1, static_cast<int>(std::lround(height * scale_)));
  dc.SetFont(TextFont(font, pixels));
  dc.SetTextForeground(PaletteColour(colour));
  const wxString label = Wx(text);
  wxCoord w = 0, h = 0;
  dc.GetTextExtent(label, &w, &h);
  // The baseline's angle counter-clockwise from east, and the screen vectors along the text and
  // towards its top (screen y grows downwards).
  const double angle = (rotation - 90.0) * M_PI / 180.0;
  // Rotation 90 gives angle 0: the text runs right (1, 0) and its top points up (0, -1). Rotation
  // 180 makes it run up the screen, with its top to the left.
  const double ux = std::cos(angle), uy = -std::sin(angle);
  const double upx = -std::sin(angle), upy = -std::cos(angle);
  auto [x, y] = ToDevice(at);
  // DrawRotatedText wants the text's top left corner, so the start moves half the text height
  // towards the top; this centres the text's height on the given point.
  double left = x + upx * h / 2.0, top = y + upy * h / 2.0;
  // Steps back by the full width along the text, so that its right end lies at the point. Other
  // justifications start there.
  if (justification == kJustifyMiddleRight) left -= ux * w, top -= uy * w;
  dc.DrawRotatedText(label, static_cast<wxCoord>(std::lround(left)), static_cast<wxCoord>(std::lround(top)),
                     rotation - 90.0);
}

void MemoryWorldDC::WDrawPoint(const kdx::UWPoint& at) {
  wxDC& dc = canvas_->Dc().Native();
  dc.SetPen(wxPen(wxColour(0, 0, 0)));
  auto [x, y] = ToDevice(at);
  // DrawLine leaves out its end pixel, so -2 to +3 gives arms of five pixels centred on the point.
  dc.DrawLine(x - 2, y, x + 3, y);
  dc.DrawLine(x, y - 2, x, y + 3);
}

void MemoryWorldDC::WDrawLine(const kdx::UWPoint& from, const kdx::UWPoint& to, uint32_t colour) {
  wxDC& dc = canvas_->Dc().Native();
  dc.SetPen(wxPen(PaletteColour(colour)));
  auto [x1, y1] = ToDevice(from);
  auto [x2, y2] = ToDevice(to);
  dc.DrawLine(x1, y1, x2, y2);
}

// Only hidden ids are recorded; showing an object removes its id again.
void MemoryWorldDC::SetDrawingFlag(kdx::ObjectId id, bool shown) {
  if (shown) {
    hidden_.erase(id);
  } else {
    hidden_.insert(id);
  }
}

}  // namespace office
