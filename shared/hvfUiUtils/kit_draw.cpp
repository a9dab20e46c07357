/*
 * Paints button parts and small glyphs from filled rectangles and one-pixel lines, keeping no
 * state between calls. DrawButtonParts is the main path: it turns a ButtonLook into face, glyph,
 * arrow, split part, option mark and focus marks, painted in that order, and narrows a text
 * rectangle as parts take up room. The caller gets that rectangle back to place the text. The
 * check and radio glyphs are built from the disc and tick helpers, which can also be used alone.
 * Kit colours are read at drawing time, so a new scheme shows after a repaint.
 */
#include "kit_draw.h"

#include <wx/bitmap.h>

#include <algorithm>
#include <cmath>

namespace hvf_ui {
namespace {

using platform::ui::Pen;

// Must equal the default of ButtonLook::faceColour, as comparing with it decides whether a face
// colour was given. The nonzero top byte keeps it apart from any three-channel colour.
constexpr ColorRef kNoColour = 0xFFFFFFFF;

void Line(DrawContext& dc, int x1, int y1, int x2, int y2, ColorRef colour) {
  dc.SelectPen(Pen{platform::ui::kPsSolid, 1, colour});
  dc.MoveTo(x1, y1);
  dc.LineTo(x2, y2);
}

// A one-pixel 3D frame just inside the rectangle.
void Frame3D(DrawContext& dc, const Rect& r, ColorRef topLeft, ColorRef bottomRight) {
  // The top and left strips stop one pixel short, so the top-right and bottom-left corners take
  // the bottomRight colour.
  dc.FillRect(Rect{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  dc.FillRect(Rect{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  dc.FillRect(Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  dc.FillRect(Rect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

Rect Deflate(const Rect& r, int dx, int dy) { return Rect{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

}  // namespace

bool DrawTransparentBitmap(DrawContext& dc, int x, int y, int width, int height, const wxBitmap& bitmap,
                           bool dimmed) {
  if (!bitmap.IsOk()) return false;
  if (width < 0) width = bitmap.GetWidth();
  if (height < 0) height = bitmap.GetHeight();
  const Rect dest{x, y, x + width, y + height};
  const Rect source{0, 0, bitmap.GetWidth(), bitmap.GetHeight()};
  if (bitmap.GetDepth() == 32 && bitmap.HasAlpha())
    return dc.AlphaBlend(dest, bitmap, source, dimmed ? 128 : 255, true);
  // Without alpha, the top-left pixel serves as the key: each pixel of that colour is left out
  // wherever it lies, so a picture's corner has to be background. `dimmed` affects the alpha path
  // alone.
  wxImage image = bitmap.ConvertToImage();
  ColorRef key = platform::ui::MakeRgb(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
  return dc.TransparentBlt(dest, bitmap, source, key);
}

void FillDisc(DrawContext& dc, const Rect& r, ColorRef colour) {
  const int size = std::min(r.Width(), r.Height());
  if (size <= 0) return;
  const double radius = size / 2.0;
  for (int row = 0; row < size; ++row) {
    double dy = row + 0.5 - radius;
    double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
    int left = static_cast<int>(std::lround(radius - half));
    int right = static_cast<int>(std::lround(radius + half));
    if (right > left) dc.FillRect(Rect{r.left + left, r.top + row, r.left + right, r.top + row + 1}, colour);
  }
}

void FillMeanColour(DrawContext& dc, const Rect& rect, ColorRef a, ColorRef b) {
  dc.FillRect(rect, MeanColor(a, b));
}

void DrawCheckGlyph(DrawContext& dc, const Rect& rect, int stateBits) {
  const bool disabled = stateBits & kGlyphDisabled;
  const bool focused = stateBits & kGlyphFocused;
  const bool checked = stateBits & kGlyphChecked;
  // Disabled wins over focused for the outer frame.
  const ColorRef frame = disabled ? QvsGetColor(29) : focused ? QvsGetColor(21) : 0x404040;
  const ColorRef inside = disabled ? 0xE0E0E0 : 0xFFFFFF;
  const ColorRef mark = disabled ? QvsGetColor(29) : 0x202020;
  const int size = std::min(rect.Width(), rect.Height());
  const Rect box{rect.left, rect.top, rect.left + size, rect.top + size};
  const int weight = std::max(1, size / 12);
  // Smaller discs are painted over larger ones, so what stays visible of each is a ring; the order
  // from outside to inside matters. At size 24 the weight is 2, and the checked dot is inset by 7,
  // leaving 10 pixels.
  if (stateBits & kGlyphRadio) {
    FillDisc(dc, box, frame);
    FillDisc(dc, Deflate(box, weight, weight), inside);
    if (focused) FillDisc(dc, Deflate(box, weight * 2, weight * 2), QvsGetColor(19));
    if (focused) FillDisc(dc, Deflate(box, weight * 3, weight * 3), inside);
    if (checked) FillDisc(dc, Deflate(box, size * 3 / 10, size * 3 / 10), mark);
    return;
  }
  dc.FillRect(box, frame);
  dc.FillRect(Deflate(box, weight, weight), inside);
  if (focused) {
    dc.FrameRect(Deflate(box, weight, weight), QvsGetColor(19));
  }
  if (checked) DrawTick(dc, Deflate(box, size / 5, size / 5), mark);
}

// Uses the frame proportions of DrawCheckGlyph so both boxes match in a list. At size 20 the
// border is 1 pixel and the grey square, inset by 6, is 8 pixels wide. The colours are fixed and
// don't follow the scheme.
void DrawPartialGlyph(DrawContext& dc, const Rect& rect) {
  const int size = std::min(rect.Width(), rect.Height());
  const Rect box{rect.left, rect.top, rect.left + size, rect.top + size};
  const int weight = std::max(1, size / 12);
  dc.FillRect(box, 0x404040);
  dc.FillRect(Deflate(box, weight, weight), 0xFFFFFF);
  dc.FillRect(Deflate(box, size * 3 / 10, size * 3 / 10), 0x808080);
}

void DrawTick(DrawContext& dc, const Rect& r, ColorRef colour) {
  // Two strokes: down from the left third, then up to the top right; thickness grows with size.
  const int w = r.Width(), h = r.Height();
  if (w <= 2 || h <= 2) return;
  const int thick = std::max(1, std::min(w, h) / 6);
  const int x0 = r.left, y0 = r.top + h / 2;
  const int x1 = r.left + w / 3, y1 = r.bottom - thick;
  const int x2 = r.right - 1, y2 = r.top;
  // Thickness comes from repeating both strokes one pixel lower. In a 16 by 16 box at the origin
  // thick is 2, and the first pass goes from (0, 8) to (5, 14) and on towards (16, -1).
  for (int t = 0; t < thick; ++t) {
    Line(dc, x0, y0 + t, x1, y1 + t, colour);
    Line(dc, x1, y1 + t, x2 + 1, y2 + t - 1, colour);
  }
}

void DrawArrowLines(DrawContext& dc, int left, int top, int width, int lines, bool up, ColorRef colour) {
  // Limits the rows to those that still have a pixel: width 9 gives at most 5 rows of 9, 7, 5, 3
  // and 1, width 18 at most 9 rows ending at 2.
  int count = std::min(lines, (width + 1) / 2);
  for (int i = 0; i < count; ++i) {
    // An upward arrow fills the same rows from the bottom, so its widest line is the lowest and
    // `top` stays the upper edge either way.
    int y = up ? top + count - 1 - i : top + i;
    int length = width - 2 * i;
    if (length <= 0) break;
    dc.FillRect(Rect{left + i, y, left + i + length, y + 1}, colour);
  }
}

ButtonMetrics ButtonMetricsFor(int layout) {
  // Layout 1 has exactly half the metrics the other layouts share.
  if (layout == 1) return {9, 5, 15, 14, 5};
  return {18, 10, 30, 28, 10};
}

// Split kinds 6 and 7 don't sink on a press, and kind 12 shows its checked state as a tick
// instead. A checked split button still counts as pressed.
bool ButtonShowsPressed(const ButtonLook& look) {
  const bool split = look.kind == 6 || look.kind == 7;
  return (look.selected && !split) || (look.checked && look.kind != 12);
}

Rect DrawButtonParts(DrawContext& dc, const Rect& client, const ButtonLook& look) {
  const bool noFace = look.kind == 0;
  const bool flat = look.kind == 2 || look.kind == 5 || look.kind == 7 || look.kind == 9 || look.kind == 12;
  const bool dropArrow = look.kind >= 3 && look.kind <= 5;
  const bool split = look.kind == 6 || look.kind == 7;
  const bool glyph = look.kind == 10 || look.kind == 11;
  const bool pressed = ButtonShowsPressed(look);
  const ButtonMetrics m = ButtonMetricsFor(look.layout);

  // 1. Face.
  if (!glyph) {
    if (noFace) {
      // Kind 0 without a face colour leaves the background untouched.
      if (look.faceColour != kNoColour) dc.FillRect(client, look.faceColour);
    } else if (flat && !look.checked && !look.fillFace) {
      // A flat kind that isn't hovered paints no face here. Since fillFace defaults to true,
      // callers must clear it to reach this branch at all.
      if (look.hovered) {
        ColorRef face = look.faceColour != kNoColour ? look.faceColour : platform::ui::GetSysColor(15);
        dc.FillRect(client, face);
        // Swapping the two edge colours turns the raised frame into a sunken one.
        if (look.selected)
          Frame3D(dc, client, platform::ui::GetSysColor(16), platform::ui::GetSysColor(20));
        else
          Frame3D(dc, client, platform::ui::GetSysColor(20), platform::ui::GetSysColor(16));
      }
    } else {
      // Pressed takes precedence over focused, for the frame colours as well as for the inside.
      const bool focused = look.focused && !pressed;
      int outerA = 25, outerB = 27, innerA = 26, innerB = 28;
      if (look.disabled) {
        outerA = 28; outerB = 26; innerA = 26; innerB = 28;
      } else if (pressed) {
        outerA = 28; outerB = 26; innerA = 27; innerB = 25;
      } else if (focused) {
        outerA = 21; outerB = 22; innerA = 19; innerB = 20;
      }
      // Has to come before the frames, because it covers the whole client area; the empty branch
      // below then keeps the inside black.
      if (look.kind == 13 && look.checked) dc.FillRect(client, 0x000000);
      Frame3D(dc, client, QvsGetColor(outerA), QvsGetColor(outerB));
      Frame3D(dc, Deflate(client, 1, 1), QvsGetColor(innerA), QvsGetColor(innerB));
      if (look.fillFace || look.faceColour != kNoColour) {
        const Rect inside = Deflate(client, 2, 2);
        if (look.kind == 13 && look.checked) {
          // drawn on black
        } else if (focused) {
          dc.FillRect(inside, QvsGetColor(30));
        } else if (pressed) {
          dc.FillRect(inside, QvsGetColor(23));
        } else {
          // The face is two plain bands, each the mean of a colour pair. With an odd height the
          // lower band gets the extra row: 21 splits into 10 and 11. A disabled button never takes
          // the hover colours.
          const int mid = inside.top + inside.Height() / 2;
          const bool hot = look.hovered && !look.disabled;
          FillMeanColour(dc, Rect{inside.left, inside.top, inside.right, mid}, QvsGetColor(hot ? 19 : 15),
                         QvsGetColor(hot ? 20 : 16));
          FillMeanColour(dc, Rect{inside.left, mid, inside.right, inside.bottom}, QvsGetColor(hot ? 21 : 17),
                         QvsGetColor(hot ? 22 : 18));
        }
      }
    }
  }

  // 3. Classic glyph of kinds 10 and 11.
  Rect text = Deflate(client, 4, 2);
  if (glyph) {
    // A height of 30 gives a glyph of 20 pixels, so the text starts 29 pixels from the left edge.
    // The floor of 8 keeps the glyph readable on very low buttons. Focus isn't passed on to the
    // glyph; the dotted rectangle below can show it.
    const int size = std::max(8, std::min(client.Height() - 4, client.Height() * 2 / 3));
    const int top = client.top + (client.Height() - size) / 2;
    int bits = look.kind == 11 ? kGlyphRadio : 0;
    if (look.checked) bits |= kGlyphChecked;
    if (look.disabled) bits |= kGlyphDisabled;
    DrawCheckGlyph(dc, Rect{client.left + 5, top, client.left + 5 + size, top + size}, bits);
    text.left = client.left + 5 + size + 4;
  }

  // 4. Drop-down arrow and split part (buttons without a bitmap).
  if ((dropArrow || split) && !look.hasBitmap) {
    const ColorRef arrowColour = QvsGetColor(look.disabled ? 29 : 24);
    const int shift = look.selected ? 1 : 0;
    if (look.showText) {
      // With layout 2 metrics in a client 200 wide and 40 high the arrow starts at (170, 15), and
      // the split divider below stands at x = 158, 12 pixels to its left. A press moves the arrow
      // by one pixel but not the divider.
      const int left = client.right - m.splitWidth + shift;
      const int top = client.top + client.Height() / 2 - m.arrowHeight / 2 + shift;
      DrawArrowLines(dc, left, top, m.arrowWidth, m.arrowHeight, look.kind == 4, arrowColour);
      if (split && !look.splitPressed) {
        const int x = m.arrowWidth + client.right - 2 * m.splitWidth;
        dc.FillRect(Rect{x, client.top + 3, x + 1, client.bottom - 3}, QvsGetColor(28));
        dc.FillRect(Rect{x + 1, client.top + 3, x + 2, client.bottom - 3}, QvsGetColor(26));
      }
    } else {
      // Without text the arrow scales with the button height instead of the layout: height 40
      // gives inset 10 and an arrow 20 wide and 10 lines high.
      const int side = client.Height();
      const int inset = side / 4;
      DrawArrowLines(dc, client.right - side + inset + shift, client.top + inset + side / 8 + shift,
                     side - 2 * inset, side / 2, look.kind == 4, arrowColour);
    }
    if (split && look.splitPressed) {
      // The same x as the divider, which is skipped in this state, so the frame takes its place.
      const int x = m.arrowWidth + client.right - 2 * m.splitWidth;
      const Rect part{x, client.top, client.right, client.bottom};
      Frame3D(dc, part, QvsGetColor(28), QvsGetColor(26));
    }
    text.right -= dropArrow ? m.splitWidth : 12;
  }

  // 5. The option mark of kind 12.
  if (look.kind == 12 && look.checked) {
    const int size = std::max(8, client.Height() / 2);
    const int top = client.top + (client.Height() - size) / 2;
    DrawTick(dc, Rect{client.right - 5 - size, top, client.right - 5, top + size}, 0x22A022);
    // The tick's left edge becomes the limit of the text, so a long caption can't run into it.
    text.right = std::min(text.right, client.right - 5 - size);
  }

  // 7. Focus rectangle; 8. focus frame.
  if (look.focusStyle != 0 && !noFace && !flat && look.focused) {
    dc.SelectPen(Pen{platform::ui::kPsDot, 1, QvsGetColor(24)});
    dc.SelectBrush(platform::ui::Brush{true});
    dc.DrawRectangle(Rect{text.left, client.top + 4, text.right, client.bottom - 4});
  }
  if ((look.kind == 1 || look.kind == 3 || look.kind == 4 || look.kind == 6) && look.focusStyle == 2 &&
      look.nonPlainType && look.focused) {
    dc.FrameRect(client, platform::ui::GetSysColor(21));
  }
  return text;
}

// A bitmap larger than the cell is centred too and loses its edges: 32 pixels in a cell of 24
// start at -4. An invalid bitmap gives an empty cell.
wxBitmap CenterBitmapInCell(const wxBitmap& bitmap, int width, int height) {
  platform::ui::MemoryCanvas canvas(width, height, QvsGetColor(2));
  if (bitmap.IsOk())
    DrawTransparentBitmap(canvas.Dc(), (width - bitmap.GetWidth()) / 2, (height - bitmap.GetHeight()) / 2, -1, -1,
                          bitmap, false);
  return canvas.Bitmap();
}

}  // namespace hvf_ui
