// The kit's drawing: button faces by kind and state, the check-box and radio glyphs, the
// tri-state tree's partial mark, drop-down arrows and transparent bitmaps. Everything is
// drawn with whole pixels (no smoothing), so pictures are exact.
#pragma once

#include <cstdint>

#include "dc.h"
#include "kit_colors.h"

class wxBitmap;

namespace hvf_ui {

using platform::ui::DrawContext;
using platform::ui::Rect;

// Draws a bitmap: a negative width or height means the bitmap's own. A 32-bit bitmap with
// alpha is blended by its own alpha (at half strength when dimmed); any other bitmap leaves
// out the colour of its top-left pixel.
bool DrawTransparentBitmap(DrawContext& dc, int x, int y, int width, int height, const wxBitmap& bitmap,
                           bool dimmed);

// A picture of `width` x `height` in colour 2 with the bitmap (when valid) drawn transparently
// in its centre.
wxBitmap CenterBitmapInCell(const wxBitmap& bitmap, int width, int height);

// Fills with the channel-wise mean of two colours.
void FillMeanColour(DrawContext& dc, const Rect& rect, ColorRef a, ColorRef b);

// Check-state bits of the glyphs.
inline constexpr int kGlyphRadio = 0x4;
inline constexpr int kGlyphDisabled = 0x100;
inline constexpr int kGlyphFocused = 0x200;
inline constexpr int kGlyphChecked = 0x400;

// A check-box (or, with kGlyphRadio, radio) glyph filling `rect` (square), in the state bits.
void DrawCheckGlyph(DrawContext& dc, const Rect& rect, int stateBits);
// A filled disc of whole pixels inside the rectangle's largest square.
void FillDisc(DrawContext& dc, const Rect& rect, ColorRef colour);
// The tri-state tree's partial box.
void DrawPartialGlyph(DrawContext& dc, const Rect& rect);
// A tick in `colour` within `rect`.
void DrawTick(DrawContext& dc, const Rect& rect, ColorRef colour);
// A down-pointing (or up-pointing) arrow of horizontal lines, each 2 pixels shorter than the
// one before; `width` wide and at most `lines` high, starting at (left, top).
void DrawArrowLines(DrawContext& dc, int left, int top, int width, int lines, bool up, ColorRef colour);

// What a button looks like at one moment.
struct ButtonLook {
  int kind = 2;
  bool checked = false;
  bool selected = false;  // pressed by the mouse or the space key
  bool focused = false;
  bool hovered = false;
  bool disabled = false;
  bool splitPressed = false;
  bool fillFace = true;
  ColorRef faceColour = 0xFFFFFFFF;  // none
  int focusStyle = 0;
  bool nonPlainType = false;
  bool showText = true;
  bool hasBitmap = false;
  int layout = 2;
};

// The arrow and split metrics of a layout.
struct ButtonMetrics {
  int arrowWidth, arrowHeight, splitWidth, splitHeight, textMargin;
};
ButtonMetrics ButtonMetricsFor(int layout);

// Whether a button in this look is drawn pressed.
bool ButtonShowsPressed(const ButtonLook& look);
// Draws everything of the button but its image and its text: face, glyph, arrow and split
// part, the option mark, focus rectangle and frame. Returns the text area.
Rect DrawButtonParts(DrawContext& dc, const Rect& client, const ButtonLook& look);

}  // namespace hvf_ui
