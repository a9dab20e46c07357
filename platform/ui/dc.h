// A drawing context over wxDC with the GDI semantics our drawing code relies on.
//
// - Colours are COLORREF values, 0x00BBGGRR.
// - Rectangles exclude their right and bottom edges; FillRect fills exactly the pixels
//   inside, FrameRect draws a one-pixel frame just inside.
// - Lines (MoveTo/LineTo) leave out their end point, so joined lines do not overlap.
// - DrawText takes the DT_ alignment, line and clipping flags below.
// - Blits copy (BitBlt, StretchBlt with nearest-neighbour scaling, alpha ignored), blend with
//   a constant alpha and optionally the source's own alpha (AlphaBlend; wx bitmaps hold
//   straight, not premultiplied, alpha), or leave out one colour (TransparentBlt).
// Antialiasing of shapes is switched off, so what is drawn is what the pixels say; text keeps
// the font renderer's smoothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dib.h"
#include "geometry.h"
#include "resources.h"

class wxBitmap;
class wxDC;
class wxImage;
class wxMemoryDC;

namespace platform::ui {

using ColorRef = std::uint32_t;
constexpr ColorRef MakeRgb(int r, int g, int b) {
  return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

// System colours by their Windows index (COLOR_WINDOW 5, COLOR_BTNFACE 15, COLOR_HIGHLIGHT
// 13, ...), from the desktop theme; 0 for an index outside 0 to 30.
ColorRef GetSysColor(int index);

inline constexpr int kPsSolid = 0;
inline constexpr int kPsDash = 1;
inline constexpr int kPsDot = 2;
inline constexpr int kPsNull = 5;

struct Pen {
  int style = kPsSolid;
  int width = 1;
  ColorRef color = 0;
};

struct Brush {
  bool null = false;  // the stock null brush: nothing is filled
  ColorRef color = 0xFFFFFF;
  const wxBitmap* pattern = nullptr;  // a pattern brush (tiled from the origin); not owned
};

struct Font {
  std::u16string face;
  int height = -12;  // pixels; negative: character height, positive: cell height
  int weight = 400;  // 400 regular, 700 bold
  bool italic = false;
  bool underline = false;
};

inline constexpr int kTransparent = 1;  // SetBkMode
inline constexpr int kOpaque = 2;

// DrawText format flags.
inline constexpr std::uint32_t kDtLeft = 0x0;
inline constexpr std::uint32_t kDtCenter = 0x1;
inline constexpr std::uint32_t kDtRight = 0x2;
inline constexpr std::uint32_t kDtVCenter = 0x4;  // with kDtSingleLine
inline constexpr std::uint32_t kDtBottom = 0x8;   // with kDtSingleLine
inline constexpr std::uint32_t kDtWordBreak = 0x10;
inline constexpr std::uint32_t kDtSingleLine = 0x20;
inline constexpr std::uint32_t kDtNoClip = 0x100;
inline constexpr std::uint32_t kDtCalcRect = 0x400;
inline constexpr std::uint32_t kDtNoPrefix = 0x800;
inline constexpr std::uint32_t kDtEndEllipsis = 0x8000;
inline constexpr std::uint32_t kDtHidePrefix = 0x100000;

class DrawContext {
 public:
  // Draws on `dc`, which must outlive this object. Starts with a black one-pixel pen, a white
  // brush, the DC's font, black text on a white opaque background.
  explicit DrawContext(wxDC& dc);

  // Each Select returns what was selected before.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  Font SelectFont(const Font& font);
  ColorRef SetTextColor(ColorRef color);
  ColorRef SetBkColor(ColorRef color);
  int SetBkMode(int mode);

  void FillRect(const Rect& rect, ColorRef color);
  void FillRect(const Rect& rect, const Brush& brush);
  void FrameRect(const Rect& rect, ColorRef color);
  // Outline with the pen, inside with the brush (Rectangle).
  void DrawRectangle(const Rect& rect);
  // Fills with colours running from `from` at the left (top, when vertical) to `to` at the
  // right (bottom).
  void GradientFill(const Rect& rect, ColorRef from, ColorRef to, bool vertical);

  void MoveTo(int x, int y);
  // A line with the pen from the current position to (x, y), without (x, y) itself.
  void LineTo(int x, int y);

  // Draws text into the rectangle by the kDt flags; with kDtCalcRect draws nothing and
  // sets the rectangle's right (single line) and bottom to the text's extent. Unless
  // kDtNoPrefix, "&&" shows "&" and a single "&" is left out. Returns the text's height, or
  // with kDtVCenter/kDtBottom the offset from the rectangle's top to the text's bottom.
  int DrawText(std::u16string_view text, Rect& rect, std::uint32_t format);
  void TextOut(int x, int y, std::u16string_view text);
  Size GetTextExtent(std::u16string_view text);

  bool BitBlt(int x, int y, int width, int height, const wxBitmap& source, int sourceX, int sourceY);
  bool StretchBlt(const Rect& dest, const wxBitmap& source, const Rect& sourceRect);
  bool AlphaBlend(const Rect& dest, const wxBitmap& source, const Rect& sourceRect,
                  std::uint8_t constantAlpha, bool useSourceAlpha);
  bool TransparentBlt(const Rect& dest, const wxBitmap& source, const Rect& sourceRect,
                      ColorRef transparent);

  wxDC& Native() { return dc_; }

 private:
  void ApplyPen();
  void ApplyFont();
  void FillPixels(int x, int y, int width, int height, ColorRef color);
  // The source part scaled to the destination's size, or an invalid image.
  bool SourceImage(const wxBitmap& source, const Rect& sourceRect, Size destSize, wxImage& out);

  wxDC& dc_;
  Pen pen_;
  Brush brush_;
  Font font_;
  bool fontSelected_ = false;
  ColorRef textColor_ = 0;
  ColorRef bkColor_ = 0xFFFFFF;
  int bkMode_ = kOpaque;
  Point position_;
};

// A bitmap with a memory DC over it (the kit's CBitmapDC), for drawing off screen and for
// reading pixels back.
class MemoryCanvas {
 public:
  // A 24-bit canvas filled with `background`, or a 32-bit one with alpha (transparent).
  MemoryCanvas(int width, int height, ColorRef background = 0xFFFFFF, bool withAlpha = false);
  ~MemoryCanvas();
  MemoryCanvas(const MemoryCanvas&) = delete;
  MemoryCanvas& operator=(const MemoryCanvas&) = delete;

  DrawContext& Dc() { return *context_; }
  // The picture drawn so far (the DC is flushed first).
  const wxBitmap& Bitmap();
  wxImage Snapshot();
  ColorRef GetPixel(int x, int y);

 private:
  std::unique_ptr<wxBitmap> bitmap_;
  std::unique_ptr<wxMemoryDC> dc_;
  std::unique_ptr<DrawContext> context_;
};

// A bitmap with the pixels of a 24- or 32-bit DIB (alpha kept for 32 bits).
wxBitmap BitmapFromDib(const DibSection& dib);

// The picture of a bitmap or icon resource (PNG, XPM, BMP, ...), read from its file; an invalid
// bitmap when the resource or its file is missing or unreadable.
wxBitmap LoadImageResource(const ResourceStore& store, std::u16string_view module, ResourceType type,
                           const ResourceId& id);

}  // namespace platform::ui
