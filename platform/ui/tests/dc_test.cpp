// The drawing context, checked by reading back pixels of memory bitmaps.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>

#include "dc.h"
#include "testsupport.h"
#include "ui_test_support.h"

namespace platform::ui {
namespace {

// Paints shapes, lines, gradients, bitmaps and text onto small in-memory canvases, then compares
// the pixels that come back with expected colours. The usual path is a canvas filled with white,
// calls on its drawing context, a snapshot taken as a wxImage, and lookups of single pixels or of
// the bounds of what was drawn. The pen, font and colours selected into a context hold for the
// calls that follow, so selections must come before the drawing that uses them. Canvases are local
// to their test, so nothing painted in one test shows in another.
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;
constexpr ColorRef kRed = MakeRgb(255, 0, 0);
constexpr ColorRef kBlue = MakeRgb(0, 0, 255);
constexpr ColorRef kMagenta = MakeRgb(255, 0, 255);

// Packs the three channels into the same ColorRef form as the constants, so a plain == compares
// colours. Alpha is left out, and the point must lie inside the image.
ColorRef PixelOf(const wxImage& image, int x, int y) {
  return MakeRgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The smallest rectangle holding every pixel that differs from `background`.
Rect InkBounds(const wxImage& image, ColorRef background) {
  // Starts inside out, so the first differing pixel sets all four edges through min and max. An
  // image without ink keeps this start value: a blank 20 x 20 one gives {20, 20, 0, 0}.
  Rect ink{image.GetWidth(), image.GetHeight(), 0, 0};
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (PixelOf(image, x, y) != background) {
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        // The added one makes right and bottom exclusive, as in the rectangles passed to the
        // drawing calls: a lone pixel at (2, 3) gives {2, 3, 3, 4}.
        ink.right = std::max(ink.right, x + 1);
        ink.bottom = std::max(ink.bottom, y + 1);
      }
  return ink;
}

TEST(DrawContext, RectanglesCoverExactlyTheirPixels) {
  MemoryCanvas canvas(20, 20, kWhite);
  canvas.Dc().FillRect(Rect{2, 3, 7, 9}, kRed);
  canvas.Dc().FrameRect(Rect{10, 10, 15, 14}, kBlue);
  // DrawRectangle takes its colours from the selected pen and brush, while FillRect and FrameRect
  // above are handed theirs.
  canvas.Dc().SelectPen(Pen{kPsSolid, 1, kBlack});
  canvas.Dc().SelectBrush(Brush{false, kRed, nullptr});
  canvas.Dc().DrawRectangle(Rect{0, 15, 4, 19});
  wxImage image = canvas.Snapshot();
  // The cut-out stops short of the frame at x 10 and the outlined rectangle at y 15. It starts at
  // the canvas origin, so its coordinates need no shift.
  EXPECT_EQ(InkBounds(image.GetSubImage(wxRect(0, 0, 9, 10)), kWhite), (Rect{2, 3, 7, 9}));
  EXPECT_EQ(PixelOf(image, 2, 3), kRed);
  EXPECT_EQ(PixelOf(image, 6, 8), kRed);
  EXPECT_EQ(PixelOf(image, 7, 8), kWhite);  // right and bottom edges lie outside
  EXPECT_EQ(PixelOf(image, 6, 9), kWhite);
  // The frame is one pixel just inside; the inside stays.
  EXPECT_EQ(PixelOf(image, 10, 10), kBlue);
  EXPECT_EQ(PixelOf(image, 14, 13), kBlue);
  EXPECT_EQ(PixelOf(image, 15, 13), kWhite);
  EXPECT_EQ(PixelOf(image, 12, 12), kWhite);
  // Rectangle: pen outline, brush inside.
  EXPECT_EQ(PixelOf(image, 0, 15), kBlack);
  EXPECT_EQ(PixelOf(image, 3, 18), kBlack);
  // The outline of {0, 15, 4, 19} takes columns 0 and 3 and rows 15 and 18, which leaves columns 1
  // to 2 and rows 16 to 17 for the brush.
  EXPECT_EQ(PixelOf(image, 1, 16), kRed);
  EXPECT_EQ(PixelOf(image, 4, 18), kWhite);
}

TEST(DrawContext, LinesLeaveOutTheirEndPoint) {
  MemoryCanvas canvas(20, 20, kWhite);
  DrawContext& dc = canvas.Dc();
  dc.SelectPen(Pen{kPsSolid, 1, kBlack});
  dc.MoveTo(0, 2);
  dc.LineTo(10, 2);   // horizontal
  dc.MoveTo(15, 0);
  dc.LineTo(15, 10);  // vertical
  dc.MoveTo(0, 5);
  dc.LineTo(5, 10);   // diagonal
  dc.SelectPen(Pen{kPsSolid, 1, kRed});
  dc.MoveTo(3, 15);   // a joined polyline: the corner is drawn once, by the second line
  dc.LineTo(8, 15);
  // Continues from (8, 15), where the line before ended without painting that pixel. The red
  // corner checked below therefore comes from this call.
  dc.LineTo(8, 19);
  wxImage image = canvas.Snapshot();
  EXPECT_EQ(PixelOf(image, 0, 2), kBlack);
  EXPECT_EQ(PixelOf(image, 9, 2), kBlack);
  EXPECT_EQ(PixelOf(image, 10, 2), kWhite);
  EXPECT_EQ(PixelOf(image, 15, 9), kBlack);
  EXPECT_EQ(PixelOf(image, 15, 10), kWhite);
  // One step right per step down: (0, 5), (1, 6) and so on to (4, 9). The end point (5, 10) stays
  // white.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PixelOf(image, i, 5 + i), kBlack) << i;
  EXPECT_EQ(PixelOf(image, 5, 10), kWhite);
  // The cut-out begins at canvas row 12, so rows 15 to 18 become 3 to 6, and the exclusive bottom
  // is 7. The horizontal run starts at x 3 and the vertical one stands at x 8, hence 3 and 9.
  EXPECT_EQ(InkBounds(image.GetSubImage(wxRect(0, 12, 12, 8)), kWhite), (Rect{3, 3, 9, 7}));
  EXPECT_EQ(PixelOf(image, 8, 15), kRed);
  EXPECT_EQ(PixelOf(image, 8, 19), kWhite);
}

TEST(DrawContext, GradientRunsFromOneColourToTheOther) {
  MemoryCanvas canvas(11, 6, kWhite);
  canvas.Dc().GradientFill(Rect{0, 0, 11, 3}, MakeRgb(0, 0, 0), MakeRgb(200, 100, 50), false);
  // The last argument picks the direction: false above runs left to right, true here runs top to
  // bottom.
  canvas.Dc().GradientFill(Rect{0, 3, 11, 6}, kRed, kBlue, true);
  wxImage image = canvas.Snapshot();
  EXPECT_EQ(PixelOf(image, 0, 1), MakeRgb(0, 0, 0));
  EXPECT_EQ(PixelOf(image, 10, 1), MakeRgb(200, 100, 50));
  // Eleven columns make ten steps, so column 5 is exactly half-way: 200, 100 and 50 become 100, 50
  // and 25.
  EXPECT_EQ(PixelOf(image, 5, 0), MakeRgb(100, 50, 25));
  // Asks only that red never falls from left to right, which leaves the rounding of the steps in
  // between free.
  for (int x = 1; x < 11; ++x) EXPECT_GE(image.GetRed(x, 2), image.GetRed(x - 1, 2));
  EXPECT_EQ(PixelOf(image, 4, 3), kRed);
  EXPECT_EQ(PixelOf(image, 4, 5), kBlue);
}

wxBitmap Checker() {  // 4 x 4: magenta left half, red top-right, blue bottom-right
  wxImage image(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      ColorRef c = x < 2 ? kMagenta : (y < 2 ? kRed : kBlue);
      image.SetRGB(x, y, RedOf(c), GreenOf(c), BlueOf(c));
    }
  return wxBitmap(image, 24);
}

TEST(DrawContext, BlitsCopyStretchAndKeyOutAColour) {
  wxBitmap source = Checker();
  MemoryCanvas canvas(20, 20, kWhite);
  DrawContext& dc = canvas.Dc();
  EXPECT_TRUE(dc.BitBlt(1, 1, 2, 2, source, 2, 2));  // the blue quarter
  EXPECT_TRUE(dc.StretchBlt(Rect{10, 0, 18, 8}, source, Rect{0, 0, 4, 4}));
  EXPECT_TRUE(dc.TransparentBlt(Rect{0, 10, 4, 14}, source, Rect{0, 0, 4, 4}, kMagenta));
  // A 5 x 5 copy asks for more than the 4 x 4 source holds. The bounds checked below also show
  // that the refused call painted nothing, as magenta at (0, 0) would widen them.
  EXPECT_FALSE(dc.BitBlt(0, 0, 5, 5, source, 0, 0));  // outside the source
  wxImage image = canvas.Snapshot();
  EXPECT_EQ(InkBounds(image.GetSubImage(wxRect(0, 0, 9, 9)), kWhite), (Rect{1, 1, 3, 3}));
  EXPECT_EQ(PixelOf(image, 1, 1), kBlue);
  // Doubled without smoothing: each source pixel becomes a 2 x 2 block.
  EXPECT_EQ(PixelOf(image, 13, 0), kMagenta);
  // Column 14 is source column (14 - 10) / 2 = 2, the first one right of the magenta half.
  EXPECT_EQ(PixelOf(image, 14, 0), kRed);
  EXPECT_EQ(PixelOf(image, 14, 4), kBlue);
  EXPECT_EQ(PixelOf(image, 17, 7), kBlue);
  EXPECT_EQ(PixelOf(image, 18, 7), kWhite);
  // Magenta left out, the rest copied.
  EXPECT_EQ(PixelOf(image, 0, 10), kWhite);
  EXPECT_EQ(PixelOf(image, 1, 13), kWhite);
  EXPECT_EQ(PixelOf(image, 2, 10), kRed);
  EXPECT_EQ(PixelOf(image, 3, 13), kBlue);
}

TEST(DrawContext, AlphaBlendWithConstantAndSourceAlpha) {
  wxImage black(4, 4);  // black, left half opaque, right half fully transparent
  // A new wxImage is black and has no alpha channel; this adds one so that SetAlpha has somewhere
  // to write.
  black.InitAlpha();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) black.SetAlpha(x, y, x < 2 ? 255 : 0);
  wxBitmap source(black, 32);
  MemoryCanvas canvas(10, 10, kWhite);
  // With the last argument false only the constant counts: black at 128 of 255 over white leaves
  // 255 - 128 = 127.
  EXPECT_TRUE(canvas.Dc().AlphaBlend(Rect{0, 0, 4, 4}, source, Rect{0, 0, 4, 4}, 128, false));
  EXPECT_TRUE(canvas.Dc().AlphaBlend(Rect{5, 5, 9, 9}, source, Rect{0, 0, 4, 4}, 255, true));
  wxImage image = canvas.Snapshot();
  EXPECT_NEAR(image.GetRed(1, 1), 127, 2);  // half of white
  EXPECT_NEAR(image.GetRed(3, 3), 127, 2);  // the source's own alpha is ignored
  EXPECT_EQ(PixelOf(image, 5, 5), kBlack);
  // Canvas (8, 8) is source (3, 3), in the transparent half, so the white below shows through even
  // at constant alpha 255.
  EXPECT_EQ(PixelOf(image, 8, 8), kWhite);
}

TEST(DrawContext, DrawTextAlignsMeasuresAndClips) {
  MemoryCanvas canvas(200, 60, kWhite);
  DrawContext& dc = canvas.Dc();
  dc.SelectFont(Font{u"DejaVu Sans", -14, 400});
  dc.SetBkMode(kTransparent);
  dc.SetTextColor(kBlack);

  Rect calc{10, 10, 10, 10};
  // kDtCalcRect measures and writes the size into the rectangle without painting. That matters
  // here, since the ink bounds further down are taken over the whole canvas.
  int height = dc.DrawText(u"&Save", calc, kDtSingleLine | kDtCalcRect);
  EXPECT_EQ(calc.Width(), dc.GetTextExtent(u"Save").cx);  // the prefix marker takes no room
  EXPECT_EQ(height, calc.Height());
  EXPECT_GT(height, 10);
  Rect wrapped{0, 0, 60, 0};
  int wrappedHeight = dc.DrawText(u"one two three four five", wrapped, kDtWordBreak | kDtCalcRect);
  EXPECT_EQ(wrappedHeight, wrapped.Height());
  EXPECT_GE(wrapped.Height(), 3 * height);
  EXPECT_EQ(wrapped.Width(), 60);

  Rect box{20, 5, 180, 55};
  int bottom = dc.DrawText(u"Centre", box, kDtSingleLine | kDtCenter | kDtVCenter);
  // The result is the distance from the top of the box to the bottom of the text. With a text
  // height of 16 in this box of 50 it would be 17 + 16 = 33.
  EXPECT_EQ(bottom, (box.Height() - height) / 2 + height);
  Rect ink = InkBounds(canvas.Snapshot(), kWhite);
  EXPECT_NEAR((ink.left + ink.right) / 2, (box.left + box.right) / 2, 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2, (box.top + box.bottom) / 2, 4);

  // Clipped to the rectangle unless kDtNoClip.
  MemoryCanvas clipped(200, 40, kWhite);
  clipped.Dc().SelectFont(Font{u"DejaVu Sans", -14, 400});
  Rect narrow{10, 10, 30, 30};
  clipped.Dc().DrawText(u"Much too long for it", narrow, kDtSingleLine);
  Rect clippedInk = InkBounds(clipped.Snapshot(), kWhite);
  EXPECT_GE(clippedInk.left, 10);
  EXPECT_LE(clippedInk.right, 30);
  // Drawn over the clipped text on the same canvas, so only the right edge can tell the two calls
  // apart.
  clipped.Dc().DrawText(u"Much too long for it", narrow, kDtSingleLine | kDtNoClip);
  EXPECT_GT(InkBounds(clipped.Snapshot(), kWhite).right, 60);

  // An ellipsis keeps a single line inside its width.
  MemoryCanvas ellipsis(200, 40, kWhite);
  ellipsis.Dc().SelectFont(Font{u"DejaVu Sans", -14, 400});
  Rect slot{0, 0, 70, 30};
  // kDtNoClip is set so that the shortened text itself, not clipping, has to keep the ink within
  // 70 pixels.
  ellipsis.Dc().DrawText(u"A rather long file name.txt", slot, kDtSingleLine | kDtEndEllipsis | kDtNoClip);
  EXPECT_LE(InkBounds(ellipsis.Snapshot(), kWhite).right, 70);
}

TEST(DrawContext, OpaqueTextBackgroundAndSystemColours) {
  MemoryCanvas canvas(100, 30, kWhite);
  canvas.Dc().SelectFont(Font{u"DejaVu Sans", -12, 700});
  canvas.Dc().SetBkMode(kOpaque);
  canvas.Dc().SetBkColor(kBlue);
  canvas.Dc().TextOut(5, 5, u"Hi");
  EXPECT_EQ(canvas.GetPixel(5, 5), kBlue);  // the cell's corner carries the background
  // Windows numbers its system colours from 0 to 30, so 31 and -1 lie just outside and answer 0.
  EXPECT_EQ(GetSysColor(31), 0u);
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_NE(GetSysColor(5), GetSysColor(8));  // COLOR_WINDOW and COLOR_WINDOWTEXT differ
}

TEST(DrawContext, BitmapFromBottomUpDib) {
  BitmapInfoHeader header;
  header.width = 3;
  header.height = 2;  // bottom-up
  auto dib = DibSection::Create(header);
  ASSERT_NE(dib, nullptr);
  ASSERT_EQ(dib->Stride(), 12u);
  std::uint8_t* bottom = dib->Bits();
  // With a positive height the first row in memory is the lowest of the picture, so the top row of
  // this two-row bitmap begins one stride later.
  std::uint8_t* top = dib->Bits() + dib->Stride();
  bottom[0] = 255;  // blue at the bottom left
  // A pixel's bytes run blue, green, red, so offset 2 is red and offset 0 is blue.
  top[2] = 255;     // red at the top left
  wxImage image = BitmapFromDib(*dib).ConvertToImage();
  EXPECT_EQ(PixelOf(image, 0, 0), kRed);
  EXPECT_EQ(PixelOf(image, 0, 1), kBlue);
  // Nothing was written to this pixel, so black means the new section's bits started as zero.
  EXPECT_EQ(PixelOf(image, 2, 1), kBlack);
}

TEST(DrawContext, PatternBrushesTileFromTheOriginAndNullBrushesFillNothing) {
  wxBitmap pattern = Checker();  // 4 x 4
  MemoryCanvas canvas(12, 12, kWhite);
  canvas.Dc().FillRect(Rect{2, 2, 10, 10}, Brush{false, 0, &pattern});
  // The first field marks a null brush, so the black beside it is never painted and row 0 stays
  // white.
  canvas.Dc().FillRect(Rect{0, 0, 12, 2}, Brush{true, kBlack, nullptr});
  wxImage image = canvas.Snapshot();
  EXPECT_EQ(PixelOf(image, 0, 0), kWhite);
  EXPECT_EQ(PixelOf(image, 1, 2), kWhite);
  // The pattern is anchored at the canvas origin, not at the filled rectangle. Pixel (2, 2) is
  // therefore pattern pixel (2, 2), blue; tiling from the rectangle's corner would make it
  // magenta.
  for (auto [x, y] : {std::pair{2, 2}, {3, 3}, {5, 2}, {6, 6}, {9, 9}, {4, 8}})
    EXPECT_EQ(PixelOf(image, x, y), x % 4 < 2 ? kMagenta : (y % 4 < 2 ? kRed : kBlue)) << x << "," << y;
}

TEST(DrawContext, BitmapResourcesFromTheirFiles) {
  testsupport::TempDir dir;
  wxImage picture(3, 2);
  picture.SetRGB(2, 1, 255, 0, 0);
  // Saving and decoding PNG both need this handler. It is added only when none is registered yet,
  // and wxImage owns it from then on.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8((dir / "alphakey.png").string()), wxBITMAP_TYPE_PNG));
  testsupport::WriteFile(dir / "broken.png", "not a picture");
  testsupport::WriteFile(dir / "kit.res.xml", R"(<resources>
      <bitmap id="IDB_ALPHAKEY" file="alphakey.png"/>
      <bitmap id="2" file="broken.png"/>
      <bitmap id="3" file="gone.png"/>
      <icon id="IDB_ALPHAKEY" file="alphakey.png"/></resources>)");
  ResourceStore store;
  // Loading succeeds although one image is unreadable and another does not exist: the store keeps
  // paths, and the pictures are opened later by LoadImageResource.
  ASSERT_EQ(store.LoadFile(dir / "kit.res.xml"), kErrorSuccess);
  // The XML names no module, so the file name's stem "kit" is used. The lower-case id matches
  // because ids keep names upper-cased.
  wxBitmap bitmap = LoadImageResource(store, u"kit", ResourceType::kBitmap, ResourceId(u"idb_alphakey"));
  ASSERT_TRUE(bitmap.IsOk());
  EXPECT_EQ(bitmap.GetSize(), wxSize(3, 2));
  EXPECT_EQ(PixelOf(bitmap.ConvertToImage(), 2, 1), kRed);
  EXPECT_TRUE(LoadImageResource(store, u"kit", ResourceType::kIcon, ResourceId(u"IDB_ALPHAKEY")).IsOk());
  // Three ways to get an invalid bitmap: file 2 cannot be decoded, file 3 does not exist, and id 4
  // has no entry in the store.
  EXPECT_FALSE(LoadImageResource(store, u"kit", ResourceType::kBitmap, 2).IsOk());
  EXPECT_FALSE(LoadImageResource(store, u"kit", ResourceType::kBitmap, 3).IsOk());
  EXPECT_FALSE(LoadImageResource(store, u"kit", ResourceType::kBitmap, 4).IsOk());
}

}  // namespace
}  // namespace platform::ui
