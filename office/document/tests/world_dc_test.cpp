// The off-screen world drawing context of annotation previews, checked by reading back pixels.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>

#include "annotation/world_dc.h"
#include "dc.h"
#include "ui_test_support.h"

namespace office {
namespace {

// Bounding box in pixels. It starts inside out, with left and top huge and right and bottom at -1,
// so the first inked pixel sets all four sides; `right` still at -1 means that nothing was drawn.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool Any() const { return right >= 0; }
};

// A pixel counts as ink when at least one channel is below 128, so a pure red line is found
// through its green and blue channels, while pale edge pixels are ignored.
Ink InkOf(MemoryWorldDC& dc) {
  const wxImage image = dc.Canvas().Snapshot();
  Ink ink;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.GetRed(x, y) < 128 || image.GetGreen(x, y) < 128 || image.GetBlue(x, y) < 128) {
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

// 200 x 200 pixels over 100 x 100 m: the point (50, 50) is the pixel (100, 100).
TEST(MemoryWorldDC, TextStandsOnTheSideItsRotationAndJustificationGive) {
  // The expected side is a compass direction on the image: north is towards row 0 and east towards
  // higher columns.
  struct Case {
    double rotation;
    int justification;
    const char* where;
  } cases[] = {
      {90, kJustifyMiddleLeft, "east"},  {90, kJustifyMiddleRight, "west"}, {270, kJustifyMiddleLeft, "west"},
      {0, kJustifyMiddleLeft, "south"}, {180, kJustifyMiddleLeft, "north"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " " << c.justification);
    // The scale is 2 pixels per metre, and the world y axis points up while rows count down, so y
    // = 10 m lies on row 180.
    MemoryWorldDC dc(200, 200, kdx::UWRect{0, 0, 100, 100});
    EXPECT_EQ(dc.ToDevice({50, 50, 0}), std::make_pair(100, 100));
    dc.WDrawText(u"1+000.000", {50, 50, 0}, 5, c.justification, c.rotation, 8.0, u"");
    const Ink ink = InkOf(dc);
    ASSERT_TRUE(ink.Any());
    const std::string where = c.where;
    // The text runs away from the point in one direction and straddles it across.
    const bool acrossY = ink.top < 100 && ink.bottom > 100, acrossX = ink.left < 100 && ink.right > 100;
    // The limits 98 and 102 allow 2 pixels of play around the anchor at 100, and 130 or 70 demands
    // a run of more than 30 pixels. An unknown direction leaves this false and fails the case.
    bool placed = false;
    if (where == "east") placed = ink.left >= 98 && ink.right > 130 && acrossY;
    if (where == "west") placed = ink.right <= 102 && ink.left < 70 && acrossY;
    if (where == "south") placed = ink.top >= 98 && ink.bottom > 130 && acrossX;
    if (where == "north") placed = ink.bottom <= 102 && ink.top < 70 && acrossX;
    EXPECT_TRUE(placed) << where << ": " << ink.left << "," << ink.top << " - " << ink.right << "," << ink.bottom;
  }
}

TEST(MemoryWorldDC, SizesLinesAndHiddenObjects) {
  MemoryWorldDC dc(200, 200, kdx::UWRect{0, 0, 100, 100});
  const auto short_ = dc.WGetTextSize(u"PI", u"", 2.0);
  const auto long_ = dc.WGetTextSize(u"STA AHEAD = 1+250.000", u"", 2.0);
  EXPECT_DOUBLE_EQ(short_.second, 2.0);
  // The strings have 2 and 21 characters, so a factor of four leaves wide room for differing glyph
  // widths.
  EXPECT_GT(long_.first, 4 * short_.first);
  // Doubling the height must double the width exactly, so the measured size may not be rounded to
  // whole pixels at a given scale.
  EXPECT_DOUBLE_EQ(dc.WGetTextSize(u"STA AHEAD = 1+250.000", u"", 4.0).first, 2 * long_.first);

  // In pixels the line runs along row 180 from column 20 to column 180, so (100, 180) is its
  // middle. It must read as red with no green, while the centre of the image keeps full green.
  dc.WDrawLine({10, 10, 0}, {90, 10, 0}, 1);
  const wxImage image = dc.Canvas().Snapshot();
  EXPECT_EQ(image.GetRed(100, 180), 255);
  EXPECT_EQ(image.GetGreen(100, 180), 0);
  EXPECT_EQ(image.GetGreen(100, 100), 255) << "nothing drawn elsewhere";

  // The flag is set both ways to show that hiding an object can be undone.
  dc.SetDrawingFlag(7, false);
  EXPECT_TRUE(dc.IsHidden(7));
  dc.SetDrawingFlag(7, true);
  EXPECT_FALSE(dc.IsHidden(7));
}

}  // namespace
}  // namespace office
