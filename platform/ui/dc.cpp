/*
 * Offers GDI-style drawing on top of a wxDC. DrawContext keeps the selected pen, brush, font,
 * colours and line position itself and returns the old value from each selection, so callers can
 * restore it. Solid lines, frames and fills end in FillPixels as borderless rectangles, which
 * gives exact pixel coverage, while text and patterned lines are left to wx. The blits share
 * SourceImage, which checks, cuts out and scales the source. MemoryCanvas joins a bitmap, a memory
 * DC and a DrawContext for drawing off screen.
 */
#include "dc.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "utf.h"

namespace platform::ui {
namespace {

wxColour ToWx(ColorRef c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }
ColorRef FromWx(const wxColour& c) { return MakeRgb(c.Red(), c.Green(), c.Blue()); }
wxString ToWx(std::u16string_view s) { return wxString::FromUTF8(text::U8(s)); }

// Removes mnemonic markers: "&&" becomes "&", a single "&" goes.
std::u16string StripPrefixes(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // Both characters of a doubled marker are consumed at once, so "&&&x" gives "&x". A single
      // marker at the very end is dropped as well.
      if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Treats CR LF, a lone CR and a lone LF each as one break. The result has one line more than there
// are breaks and is never empty: "a\r\nb\n" gives "a", "b" and "", and empty text gives one empty
// line.
std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.emplace_back();
    } else if (text[i] == u'\n') {
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

}  // namespace

ColorRef GetSysColor(int index) {
  // The index is cast straight to wxSystemColour, so callers' numbers must agree with that
  // enumeration. Numbers outside 0 to 30 give 0, which is black.
  if (index < 0 || index > 30) return 0;
  return FromWx(wxSystemSettings::GetColour(static_cast<wxSystemColour>(index)));
}

// Pushes the starting colours into the wxDC so that it and the stored values agree before the
// first selection. The font is not pushed: until SelectFont is called, text uses whatever font the
// wxDC already has.
DrawContext::DrawContext(wxDC& dc) : dc_(dc) {
  // Not every wxDC has a graphics context. Where there is one, smoothing is turned off so that
  // edges are not blended with the pixels beside them.
  if (wxGraphicsContext* gc = dc_.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
  dc_.SetTextForeground(ToWx(textColor_));
  dc_.SetTextBackground(ToWx(bkColor_));
  dc_.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
}

// Pens and brushes are only remembered here. The drawing methods set them on the wxDC when needed,
// because FillPixels overwrites the ones there.
Pen DrawContext::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush DrawContext::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }

Font DrawContext::SelectFont(const Font& font) {
  Font old = std::exchange(font_, font);
  fontSelected_ = true;
  ApplyFont();
  return old;
}

// Unlike pens, text colours go to the wxDC at once, since its own text drawing reads them from
// there.
ColorRef DrawContext::SetTextColor(ColorRef color) {
  dc_.SetTextForeground(ToWx(color));
  return std::exchange(textColor_, color);
}

ColorRef DrawContext::SetBkColor(ColorRef color) {
  dc_.SetTextBackground(ToWx(color));
  return std::exchange(bkColor_, color);
}

int DrawContext::SetBkMode(int mode) {
  // Any mode other than kTransparent draws as solid, yet the exact value is stored and handed back
  // by the next call.
  dc_.SetBackgroundMode(mode == kTransparent ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
  return std::exchange(bkMode_, mode);
}

void DrawContext::ApplyFont() {
  wxFont font(wxFontInfo().FaceName(ToWx(font_.face)).Italic(font_.italic).Underlined(font_.underline));
  // The sign of the height is dropped, so -16 and 16 both ask for 16 pixels, and 0 becomes 1.
  font.SetPixelSize(wxSize(0, std::max(1, std::abs(font_.height))));
  font.SetNumericWeight(std::clamp(font_.weight, 1, 1000));
  // Must come last: the wxDC takes the font as it is now, and later changes to the local object
  // would not reach it.
  dc_.SetFont(font);
}

// Sets up the wxDC for patterned lines. It has to run right before the drawing, as any FillPixels
// call in between leaves a transparent pen behind. Styles not listed draw solid, and widths below
// 1 count as 1.
void DrawContext::ApplyPen() {
  wxPenStyle style = wxPENSTYLE_SOLID;
  if (pen_.style == kPsDash) style = wxPENSTYLE_SHORT_DASH;
  if (pen_.style == kPsDot) style = wxPENSTYLE_DOT;
  if (pen_.style == kPsNull) style = wxPENSTYLE_TRANSPARENT;
  dc_.SetPen(wxPen(ToWx(pen_.color), std::max(1, pen_.width), style));
}

void DrawContext::FillPixels(int x, int y, int width, int height, ColorRef color) {
  if (width <= 0 || height <= 0) return;
  // With a visible pen wx would also draw an outline; without one just width by height pixels are
  // covered.
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(ToWx(color)));
  dc_.DrawRectangle(x, y, width, height);
}

void DrawContext::FillRect(const Rect& rect, ColorRef color) {
  FillPixels(rect.left, rect.top, rect.Width(), rect.Height(), color);
}

void DrawContext::FillRect(const Rect& rect, const Brush& brush) {
  if (brush.null || rect.IsEmpty()) return;
  // An unusable pattern bitmap falls through to the brush's plain colour.
  if (brush.pattern && brush.pattern->IsOk()) {
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.SetBrush(wxBrush(*brush.pattern));
    dc_.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
    return;
  }
  FillRect(rect, brush.color);
}

// Right and bottom lie just outside the rectangle, hence the -1: for 0,0,10,5 the last row is y=4
// and the last column x=9. The selected pen plays no part.
void DrawContext::FrameRect(const Rect& rect, ColorRef color) {
  if (rect.IsEmpty()) return;
  FillPixels(rect.left, rect.top, rect.Width(), 1, color);
  FillPixels(rect.left, rect.bottom - 1, rect.Width(), 1, color);
  FillPixels(rect.left, rect.top, 1, rect.Height(), color);
  FillPixels(rect.right - 1, rect.top, 1, rect.Height(), color);
}

void DrawContext::DrawRectangle(const Rect& rect) {
  if (rect.IsEmpty()) return;
  // The frame lies wholly inside the rectangle and the brush fills what remains. With a pen of
  // width 2, the rectangle 0,0,10,6 is filled from 2,2 to 8,4. A null pen has no frame, so the
  // fill reaches the edges.
  int inset = pen_.style == kPsNull ? 0 : std::max(1, pen_.width);
  Rect inside{rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset};
  FillRect(inside, brush_);
  if (inset == 0) return;
  FillPixels(rect.left, rect.top, rect.Width(), inset, pen_.color);
  FillPixels(rect.left, rect.bottom - inset, rect.Width(), inset, pen_.color);
  FillPixels(rect.left, rect.top, inset, rect.Height(), pen_.color);
  FillPixels(rect.right - inset, rect.top, inset, rect.Height(), pen_.color);
}

void DrawContext::GradientFill(const Rect& rect, ColorRef from, ColorRef to, bool vertical) {
  const int steps = vertical ? rect.Height() : rect.Width();
  for (int i = 0; i < steps; ++i) {
    // Dividing by steps - 1 makes the last strip exactly the end colour: 0 to 255 in five steps
    // gives 0, 63, 127, 191, 255. A single strip takes the start colour, which also avoids
    // dividing by zero.
    auto mix = [&](int a, int b) { return steps == 1 ? a : a + (b - a) * i / (steps - 1); };
    ColorRef c = MakeRgb(mix(RedOf(from), RedOf(to)), mix(GreenOf(from), GreenOf(to)),
                         mix(BlueOf(from), BlueOf(to)));
    if (vertical) FillPixels(rect.left, rect.top + i, rect.Width(), 1, c);
    else FillPixels(rect.left + i, rect.top, 1, rect.Height(), c);
  }
}

void DrawContext::MoveTo(int x, int y) { position_ = Point{x, y}; }

void DrawContext::LineTo(int x, int y) {
  const Point from = position_;
  // The position moves even when nothing is drawn, so a following LineTo starts from the right
  // place under a null pen too.
  position_ = Point{x, y};
  if (pen_.style == kPsNull || from == position_) return;
  const int w = std::max(1, pen_.width);
  if (pen_.style != kPsSolid) {  // patterned lines: wx draws them; the end point stays out
    ApplyPen();
    dc_.DrawLine(from.x, from.y, x, y);
    return;
  }
  // Bresenham, as GDI steps a cosmetic pen, stopping before the end point.
  int dx = std::abs(x - from.x), dy = -std::abs(y - from.y);
  int sx = from.x < x ? 1 : -1, sy = from.y < y ? 1 : -1;
  // dy is held negative, so err balances the two directions. From 0,0 to 3,1 it starts at 2 and
  // the loop paints 0,0, then 1,0, then 2,1, and stops at 3,1 unpainted. Joined lines therefore do
  // not paint their shared point twice.
  int err = dx + dy;
  int px = from.x, py = from.y;
  while (px != x || py != y) {
    // A thick pen stamps a square at each step: width 3 reaches one pixel to either side, width 2
    // covers the point and the next pixel right and down.
    FillPixels(px - (w - 1) / 2, py - (w - 1) / 2, w, w, pen_.color);
    // Both tests need the error from before this step, because the first one may change err.
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, px += sx;
    if (e2 <= dx) err += dx, py += sy;
  }
}

Size DrawContext::GetTextExtent(std::u16string_view text) {
  wxCoord w = 0, h = 0;
  dc_.GetTextExtent(ToWx(text), &w, &h);
  return Size{w, h};
}

void DrawContext::TextOut(int x, int y, std::u16string_view text) { dc_.DrawText(ToWx(text), x, y); }

// Works in three stages: build the lines, measure them, then either report the size through rect
// (kDtCalcRect) or draw. Measuring and drawing use the font currently set on the wxDC, so the font
// must be selected before a size is calculated.
int DrawContext::DrawText(std::u16string_view rawText, Rect& rect, std::uint32_t format) {
  std::u16string text = (format & kDtNoPrefix) ? std::u16string(rawText) : StripPrefixes(rawText);
  const int lineHeight = dc_.GetCharHeight();
  const int width = rect.Width();

  std::vector<std::u16string> lines;
  // Line breaks are removed, not turned into spaces: "a\nb" becomes "ab". This branch always
  // leaves exactly one line, which the ellipsis step relies on.
  if (format & kDtSingleLine) {
    std::u16string one;
    for (char16_t c : text)
      if (c != u'\r' && c != u'\n') one += c;
    lines.push_back(std::move(one));
  } else {
    for (std::u16string& paragraph : SplitLines(text)) {
      if (!(format & kDtWordBreak)) {
        lines.push_back(std::move(paragraph));
        continue;
      }
      // Breaks between words; a word wider than the rectangle stands on its own line.
      std::u16string line;
      std::size_t i = 0;
      // The test is <= so that an empty paragraph still passes through once and a trailing space
      // is kept: in "ab " the last round adds an empty word after the space.
      while (i <= paragraph.size()) {
        std::size_t end = paragraph.find(u' ', i);
        if (end == std::u16string::npos) end = paragraph.size();
        std::u16string word = paragraph.substr(i, end - i);
        std::u16string candidate = line.empty() ? word : line + u' ' + word;
        // The first word of a line is accepted unmeasured, so an overlong word cannot loop or
        // leave an empty line before it. If five characters fit, "aa bb cc" becomes "aa bb" and
        // "cc", and the space at the break disappears.
        if (!line.empty() && GetTextExtent(candidate).cx > width) {
          lines.push_back(std::move(line));
          line = std::move(word);
        } else {
          line = std::move(candidate);
        }
        i = end + 1;
      }
      lines.push_back(std::move(line));
    }
  }

  if ((format & kDtEndEllipsis) && (format & kDtSingleLine) && GetTextExtent(lines[0]).cx > width) {
    // Shortens from the end until text and dots fit together. In a very narrow rectangle only the
    // dots remain, even if they are too wide themselves.
    std::u16string& line = lines[0];
    while (!line.empty() && GetTextExtent(line + u"...").cx > width) line.pop_back();
    line += u"...";
  }

  int textWidth = 0;
  for (const auto& line : lines) textWidth = std::max(textWidth, GetTextExtent(line).cx);
  const int textHeight = lineHeight * static_cast<int>(lines.size());

  if (format & kDtCalcRect) {
    // When wrapping, the width is the caller's input and stays unchanged; otherwise the right edge
    // moves to fit the widest line.
    if (format & kDtSingleLine || !(format & kDtWordBreak)) rect.right = rect.left + textWidth;
    rect.bottom = rect.top + textHeight;
    return textHeight;
  }

  int top = rect.top;
  // Vertical placement applies to single-line text only, and centring wins if both flags are set.
  if (format & kDtSingleLine) {
    if (format & kDtVCenter) top = rect.top + (rect.Height() - textHeight) / 2;
    else if (format & kDtBottom) top = rect.bottom - textHeight;
  }
  {
    // The clipper lives in this block so that the old clipping region returns when it ends. With
    // kDtNoClip the pointer stays null.
    std::unique_ptr<wxDCClipper> clip;
    if (!(format & kDtNoClip)) clip = std::make_unique<wxDCClipper>(dc_, rect.left, rect.top, rect.Width(), rect.Height());
    int y = top;
    for (const auto& line : lines) {
      int lineWidth = GetTextExtent(line).cx;
      int x = rect.left;
      if (format & kDtCenter) x = rect.left + (width - lineWidth) / 2;
      else if (format & kDtRight) x = rect.right - lineWidth;
      dc_.DrawText(ToWx(line), x, y);
      y += lineHeight;
    }
  }
  // For shifted text the result runs from the top of the rectangle to the bottom of the text: a
  // 14-pixel line centred in 20 pixels starts at 3 and returns 17.
  return (format & kDtSingleLine) && (format & (kDtVCenter | kDtBottom)) ? top - rect.top + textHeight
                                                                         : textHeight;
}

// Common gate of the blits. An invalid bitmap, an empty or mirrored rectangle, or a source area
// reaching past the bitmap gives false, and the callers then draw nothing.
bool DrawContext::SourceImage(const wxBitmap& source, const Rect& sourceRect, Size destSize, wxImage& out) {
  if (!source.IsOk() || sourceRect.IsEmpty() || destSize.cx <= 0 || destSize.cy <= 0) return false;
  if (sourceRect.left < 0 || sourceRect.top < 0 || sourceRect.right > source.GetWidth() ||
      sourceRect.bottom > source.GetHeight())
    return false;
  out = source.ConvertToImage().GetSubImage(
      wxRect(sourceRect.left, sourceRect.top, sourceRect.Width(), sourceRect.Height()));
  // Nearest-neighbour scaling invents no new colours, which TransparentBlt needs, since its key
  // colour must match exactly. Cutting first keeps pixels outside the source area out of the
  // result.
  if (out.GetWidth() != destSize.cx || out.GetHeight() != destSize.cy)
    out.Rescale(destSize.cx, destSize.cy, wxIMAGE_QUALITY_NEAREST);
  return out.IsOk();
}

// Source and destination have the same size here, so SourceImage never rescales.
bool DrawContext::BitBlt(int x, int y, int width, int height, const wxBitmap& source, int sourceX, int sourceY) {
  return StretchBlt(Rect{x, y, x + width, y + height}, source,
                    Rect{sourceX, sourceY, sourceX + width, sourceY + height});
}

bool DrawContext::StretchBlt(const Rect& dest, const wxBitmap& source, const Rect& sourceRect) {
  wxImage image;
  if (!SourceImage(source, sourceRect, Size{dest.Width(), dest.Height()}, image)) return false;
  if (image.HasAlpha()) image.ClearAlpha();  // a copy takes the colours only
  if (image.HasMask()) image.SetMask(false);
  dc_.DrawBitmap(wxBitmap(image), dest.left, dest.top, false);
  return true;
}

bool DrawContext::AlphaBlend(const Rect& dest, const wxBitmap& source, const Rect& sourceRect,
                             std::uint8_t constantAlpha, bool useSourceAlpha) {
  wxImage image;
  if (!SourceImage(source, sourceRect, Size{dest.Width(), dest.Height()}, image)) return false;
  const bool own = useSourceAlpha && image.HasAlpha();
  std::vector<unsigned char> alpha(static_cast<std::size_t>(image.GetWidth()) * image.GetHeight());
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    unsigned a = own ? image.GetAlpha()[i] : 255u;
    // Multiplies the two opacities and rounds: 200 with a constant of 128 gives 100. A pixel alpha
    // of 255 yields exactly the constant.
    alpha[i] = static_cast<unsigned char>((a * constantAlpha + 127) / 255);
  }
  // The mask goes first because InitAlpha would otherwise turn it into transparent pixels.
  // InitAlpha itself may only be called on an image without alpha.
  if (image.HasMask()) image.SetMask(false);
  if (!image.HasAlpha()) image.InitAlpha();
  std::copy(alpha.begin(), alpha.end(), image.GetAlpha());
  dc_.DrawBitmap(wxBitmap(image, 32), dest.left, dest.top, false);
  return true;
}

bool DrawContext::TransparentBlt(const Rect& dest, const wxBitmap& source, const Rect& sourceRect,
                                 ColorRef transparent) {
  wxImage image;
  if (!SourceImage(source, sourceRect, Size{dest.Width(), dest.Height()}, image)) return false;
  // Alpha is dropped so that the key colour alone decides which pixels are left out.
  if (image.HasAlpha()) image.ClearAlpha();
  image.SetMaskColour(static_cast<unsigned char>(RedOf(transparent)),
                      static_cast<unsigned char>(GreenOf(transparent)),
                      static_cast<unsigned char>(BlueOf(transparent)));
  dc_.DrawBitmap(wxBitmap(image), dest.left, dest.top, true);
  return true;
}

// Built in the order bitmap, DC, context, since each refers to the one before. With alpha the
// canvas starts fully transparent and the background colour is not used.
MemoryCanvas::MemoryCanvas(int width, int height, ColorRef background, bool withAlpha) {
  if (withAlpha) {
    wxImage transparent(width, height);
    transparent.InitAlpha();
    std::fill_n(transparent.GetAlpha(), static_cast<std::size_t>(width) * height, 0);
    bitmap_ = std::make_unique<wxBitmap>(transparent, 32);
  } else {
    bitmap_ = std::make_unique<wxBitmap>(width, height, 24);
  }
  dc_ = std::make_unique<wxMemoryDC>(*bitmap_);
  if (!withAlpha) {
    dc_->SetBackground(wxBrush(ToWx(background)));
    dc_->Clear();
  }
  context_ = std::make_unique<DrawContext>(*dc_);
}

MemoryCanvas::~MemoryCanvas() {
  // The context holds a reference to the DC, so it goes first; the bitmap is then deselected
  // before either is freed.
  context_.reset();
  dc_->SelectObject(wxNullBitmap);
}

const wxBitmap& MemoryCanvas::Bitmap() {
  // Deselecting flushes what the DC drew into the bitmap.
  dc_->SelectObject(wxNullBitmap);
  dc_->SelectObject(*bitmap_);
  // Selecting the bitmap again can bring a new graphics context, so smoothing is turned off once
  // more. The returned reference is to the live bitmap, which later drawing changes; Snapshot
  // gives a separate image.
  if (wxGraphicsContext* gc = dc_->GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
  return *bitmap_;
}

wxImage MemoryCanvas::Snapshot() { return Bitmap().ConvertToImage(); }

// Converts the whole bitmap on each call. To read many pixels, take one Snapshot and read from
// that.
ColorRef MemoryCanvas::GetPixel(int x, int y) {
  wxImage image = Snapshot();
  return MakeRgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Expects 24 or 32 bits per pixel, stored blue, green, red and then alpha: the bytes 1, 2, 3
// become red 3, green 2, blue 1. The new image is not cleared first because the loops set every
// pixel.
wxBitmap BitmapFromDib(const DibSection& dib) {
  const int w = dib.Width(), h = dib.Height();
  const int bytes = dib.Header().bitCount / 8;
  wxImage image(w, h, false);
  if (bytes == 4) image.InitAlpha();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = dib.TopDownRow(y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* px = row + static_cast<std::size_t>(x) * bytes;
      image.SetRGB(x, y, px[2], px[1], px[0]);
      if (bytes == 4) image.SetAlpha(x, y, px[3]);
    }
  }
  return wxBitmap(image, bytes == 4 ? 32 : 24);
}

}  // namespace platform::ui

namespace platform::ui {

// An unknown resource, a missing file and an unreadable one all give an invalid bitmap, so callers
// should test IsOk.
wxBitmap LoadImageResource(const ResourceStore& store, std::u16string_view module, ResourceType type,
                           const ResourceId& id) {
  const std::filesystem::path* file = store.FindImage(module, type, id);
  if (!file || !std::filesystem::exists(*file)) return wxBitmap();
  // Handlers are added on first use and only if absent, so repeated calls do not pile them up.
  // wxImage takes ownership of them.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_XPM)) wxImage::AddHandler(new wxXPMHandler);
  wxLogNull quiet;  // an unreadable file is an invalid bitmap, not a message box
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(file->string()))) return wxBitmap();
  return wxBitmap(image);
}

}  // namespace platform::ui
