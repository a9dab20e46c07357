// The kit's pictures, read back pixel by pixel: button faces by kind and state, the check-box
// and radio glyphs, the tri-state marks, the title bar's slots and the painter's colours.
// Text is left out of every compared picture.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "dc.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_painter.h"
#include "app_info.h"
#include "kit_test_support.h"
#include "testsupport.h"
#include "titlebar.h"
#include "utf.h"

namespace hvf_ui {
namespace {

using platform::ui::MemoryCanvas;
using platform::ui::Rect;

// Canvases are filled with this before drawing, so a pixel that still reads kBack was left
// untouched by the code under test.
constexpr ColorRef kBack = 0x123456;  // a colour the kit never draws

// Sets a colour scheme for one block. The destructor goes back to scheme 0, not to the scheme that
// was set before, so nested scopes would not restore the outer one.
struct SchemeScope {
  explicit SchemeScope(int scheme) { SetColorScheme(scheme); }
  ~SchemeScope() { SetColorScheme(0); }
};

// Draws the whole button on a canvas of its own for each probe, so no earlier drawing can show
// through. Only DrawButtonParts is called, which keeps text out of the picture. x and y must lie
// inside w by h.
ColorRef ButtonPixel(const ButtonLook& look, int x, int y, int w = 120, int h = 40) {
  MemoryCanvas canvas(w, h, kBack);
  DrawButtonParts(canvas.Dc(), Rect{0, 0, w, h}, look);
  return canvas.GetPixel(x, y);
}

TEST(KitButtonPixels, FacesByKindAndState) {
  // The looks and the table are built again for each scheme, because C reads the scheme that is
  // current when it is called. The scope therefore has to come before the table.
  for (int scheme : {0, 2}) {
    SchemeScope scope(scheme);
    auto C = [](int index) { return QvsGetColor(index); };
    struct Case {
      const char* name;
      ButtonLook look;
      int x, y;
      ColorRef expected;
    };
    // The first variants are copies of this look with one flag changed, so a wrong pixel points to
    // the handling of that flag.
    ButtonLook normal;
    normal.kind = 1;
    ButtonLook focused = normal;
    focused.focused = true;
    ButtonLook pressed = normal;
    pressed.selected = true;
    ButtonLook disabled = normal;
    disabled.disabled = true;
    ButtonLook hovered = normal;
    hovered.hovered = true;
    ButtonLook toggled;
    toggled.kind = 8;
    toggled.checked = true;
    ButtonLook blackToggle;
    blackToggle.kind = 13;
    blackToggle.checked = true;
    ButtonLook flatIdle;
    flatIdle.kind = 2;
    flatIdle.fillFace = false;
    ButtonLook noFace;
    noFace.kind = 0;
    noFace.faceColour = 0x00FF00;
    // The points follow from the default 120 by 40 size: 0,0 and 119,39 are the corners of the
    // outer frame, 1,1 and 118,38 those of the inner one. Rows 5 and 35 fall on either side of the
    // middle at 20, where the upper and lower half of a face take different colours.
    const Case cases[] = {
        {"normal outer top-left", normal, 0, 0, C(25)},
        {"normal outer bottom-right", normal, 119, 39, C(27)},
        {"normal inner top-left", normal, 1, 1, C(26)},
        {"normal inner bottom-right", normal, 118, 38, C(28)},
        {"normal upper half", normal, 60, 5, MeanColor(C(15), C(16))},
        {"normal lower half", normal, 60, 35, MeanColor(C(17), C(18))},
        {"focused outer", focused, 0, 0, C(21)},
        {"focused inner bottom-right", focused, 118, 38, C(20)},
        {"focused face", focused, 60, 10, C(30)},
        {"pressed outer", pressed, 0, 0, C(28)},
        {"pressed inner", pressed, 1, 1, C(27)},
        {"pressed face", pressed, 60, 30, C(23)},
        {"disabled outer bottom-right", disabled, 119, 39, C(26)},
        {"hovered upper half", hovered, 60, 5, MeanColor(C(19), C(20))},
        {"hovered lower half", hovered, 60, 35, MeanColor(C(21), C(22))},
        {"checked toggle drawn pressed", toggled, 60, 30, C(23)},
        {"checked black toggle", blackToggle, 60, 30, 0x000000},
        {"idle flat button draws nothing", flatIdle, 60, 20, kBack},
        {"no face: face colour", noFace, 60, 20, 0x00FF00},
    };
    for (const Case& c : cases)
      EXPECT_EQ(ButtonPixel(c.look, c.x, c.y), c.expected) << c.name << " in scheme " << scheme;
  }
}

TEST(KitButtonPixels, ArrowsSplitAndOptionMark) {
  SetColorScheme(0);
  // The metrics must be those of the layout set in the looks below, here 2, or the computed
  // positions would miss the arrow and the separator.
  const ButtonMetrics m = ButtonMetricsFor(2);
  ButtonLook drop;
  drop.kind = 3;
  drop.layout = 2;
  // The arrow's first line starts splitWidth from the right edge, at half the height less half
  // the arrow's height; each line is 2 pixels shorter.
  const int w = 200, h = 50;
  // The divisions are whole-number ones done separately, so an odd arrow height rounds down: a
  // height of 9 would give top = 25 - 4 = 21.
  const int left = w - m.splitWidth, top = h / 2 - m.arrowHeight / 2;
  MemoryCanvas canvas(w, h, kBack);
  DrawButtonParts(canvas.Dc(), Rect{0, 0, w, h}, drop);
  EXPECT_EQ(canvas.GetPixel(left, top), QvsGetColor(24));
  // The last pixel of the widest line, which is arrowWidth pixels long and so ends at left +
  // arrowWidth - 1.
  EXPECT_EQ(canvas.GetPixel(left + m.arrowWidth - 1, top), QvsGetColor(24));
  EXPECT_NE(canvas.GetPixel(left, top + 1), QvsGetColor(24));  // the next line starts one further in
  EXPECT_EQ(canvas.GetPixel(left + 1, top + 1), QvsGetColor(24));

  ButtonLook up = drop;
  up.kind = 4;
  MemoryCanvas upCanvas(w, h, kBack);
  DrawButtonParts(upCanvas.Dc(), Rect{0, 0, w, h}, up);
  EXPECT_NE(upCanvas.GetPixel(left, top), QvsGetColor(24));  // the widest line is at the bottom

  ButtonLook disabled = drop;
  disabled.disabled = true;
  // The same point as in the enabled arrow, so only the colour may change, from entry 24 to entry
  // 29.
  EXPECT_EQ(ButtonPixel(disabled, left, top, w, h), QvsGetColor(29));

  ButtonLook split;
  split.kind = 6;
  split.layout = 2;
  // This leaves as much room to the left of the arrow as to its right. With a splitWidth of 30 and
  // an arrowWidth of 16, say, the separator is at 16 + 200 - 60 = 156 and the arrow runs from 170
  // to 186, with 14 pixels on each side.
  const int separator = m.arrowWidth + w - 2 * m.splitWidth;
  EXPECT_EQ(ButtonPixel(split, separator, 10, w, h), QvsGetColor(28));
  EXPECT_EQ(ButtonPixel(split, separator + 1, 10, w, h), QvsGetColor(26));
  split.splitPressed = true;  // the pressed split part is framed sunken instead
  // Row 0 is read instead of row 10, where the unpressed separator already has colour 28 and the
  // check would tell nothing.
  EXPECT_EQ(ButtonPixel(split, separator, 0, w, h), QvsGetColor(28));

  ButtonLook option;
  option.kind = 12;
  option.fillFace = false;
  // The two canvases differ only in the checked flag, so each pixel that differs belongs to the
  // change that flag makes. No exact shape of the mark is required.
  MemoryCanvas unchecked(w, h, kBack);
  DrawButtonParts(unchecked.Dc(), Rect{0, 0, w, h}, option);
  option.checked = true;
  MemoryCanvas checked(w, h, kBack);
  DrawButtonParts(checked.Dc(), Rect{0, 0, w, h}, option);
  int marked = 0;
  // Looks at a strip half the button's height wide that ends 5 pixels from the right edge: columns
  // 170 to 194 here.
  for (int x = w - 5 - h / 2; x < w - 5; ++x)
    for (int y = 0; y < h; ++y) marked += checked.GetPixel(x, y) != unchecked.GetPixel(x, y);
  EXPECT_GT(marked, 10) << "the option mark stands at the right when checked";
}

TEST(KitGlyphPixels, CheckRadioAndPartialMarks) {
  SetColorScheme(0);
  const int size = 28;
  // Gives back the canvas itself, so several states stay readable side by side. The glyph fills
  // the whole square, which puts its frame on row and column 0.
  auto draw = [&](int bits) {
    auto canvas = std::make_unique<MemoryCanvas>(size, size, kBack);
    DrawCheckGlyph(canvas->Dc(), Rect{0, 0, size, size}, bits);
    return canvas;
  };
  auto plain = draw(0);
  auto checked = draw(kGlyphChecked);
  auto disabled = draw(kGlyphDisabled);
  auto focused = draw(kGlyphFocused);
  EXPECT_EQ(plain->GetPixel(0, 0), 0x404040u);  // frame
  EXPECT_EQ(plain->GetPixel(size / 2, size / 2), 0xFFFFFFu);
  // With size 28 this is the pixel at 10, 19: 28 / 3 + 1 = 10 and 28 - 5 - 4 = 19.
  EXPECT_EQ(checked->GetPixel(size / 3 + 1, size - size / 5 - 4), 0x202020u) << "the tick's lower stroke";
  EXPECT_EQ(disabled->GetPixel(0, 0), QvsGetColor(29));
  EXPECT_EQ(focused->GetPixel(2, 2), QvsGetColor(19));

  auto radio = draw(kGlyphRadio);
  auto radioChecked = draw(kGlyphRadio | kGlyphChecked);
  EXPECT_EQ(radio->GetPixel(0, 0), kBack) << "a disc leaves its corners alone";
  EXPECT_EQ(radio->GetPixel(size / 2, 0), 0x404040u);
  EXPECT_EQ(radio->GetPixel(size / 2, size / 2), 0xFFFFFFu);
  EXPECT_EQ(radioChecked->GetPixel(size / 2, size / 2), 0x202020u);

  // The partial mark is grey in the middle but leaves white between itself and the frame, as the
  // pixel at 3, 3 shows.
  MemoryCanvas partial(size, size, kBack);
  DrawPartialGlyph(partial.Dc(), Rect{0, 0, size, size});
  EXPECT_EQ(partial.GetPixel(size / 2, size / 2), 0x808080u);
  EXPECT_EQ(partial.GetPixel(3, 3), 0xFFFFFFu);

  // The pictures by id: every state of every layout exists, with a magenta key at the corner.
  for (int layout : {0, 1, 2})
    for (int bits : {0, kGlyphChecked, kGlyphDisabled, kGlyphChecked | kGlyphDisabled, kGlyphFocused,
                     kGlyphChecked | kGlyphFocused}) {
      // Together with the two loops around it this covers 3 layouts, 6 states and 2 shapes, 36
      // pictures. The key is recognised by its green part, which is 0 in magenta but 0x40 in the
      // glyph's frame colour.
      for (int radioBit : {0, kGlyphRadio}) {
        const int id = CheckStateBitmapId(bits | radioBit, layout);
        wxBitmap bitmap = LoadKitBitmap(static_cast<std::uint32_t>(id));
        ASSERT_TRUE(bitmap.IsOk()) << id;
        EXPECT_EQ(bitmap.ConvertToImage().GetGreen(0, 0), 0) << id;
      }
    }
  // Disabled and focused together does not occur in the loops above, so the id for that mix is
  // fixed here.
  EXPECT_EQ(CheckStateBitmapId(kGlyphChecked | kGlyphDisabled | kGlyphFocused, 2), 15724);
  EXPECT_EQ(CheckStateBitmapId(kGlyphRadio | kGlyphFocused, 1), 15720);
  EXPECT_TRUE(LoadKitBitmap(static_cast<std::uint32_t>(PartialBitmapId(1))).IsOk());
}

TEST(KitGlyphPixels, TransparentBitmaps) {
  // A 24-bit picture leaves out the colour of its top-left pixel; a 32-bit one is blended by
  // its alpha, at half strength when dimmed.
  MemoryCanvas source(4, 4, 0xFF00FF);
  // Leaves a border one pixel wide in the key colour, so 0,0 must let the target show through
  // while 1,1 is copied.
  source.Dc().FillRect(Rect{1, 1, 3, 3}, 0x0000FF);
  MemoryCanvas target(4, 4, 0x00FF00);
  ASSERT_TRUE(DrawTransparentBitmap(target.Dc(), 0, 0, -1, -1, source.Bitmap(), false));
  EXPECT_EQ(target.GetPixel(0, 0), 0x00FF00u);
  EXPECT_EQ(target.GetPixel(1, 1), 0x0000FFu);

  wxImage alpha(2, 1);
  alpha.SetRGB(0, 0, 255, 255, 255);
  alpha.SetRGB(1, 0, 255, 255, 255);
  // The image needs an alpha channel before single alpha values can be set. Both pixels are white,
  // so on black the result shows the alpha alone: 255 gives white and 0 leaves black.
  alpha.SetAlpha();
  alpha.SetAlpha(0, 0, 255);
  alpha.SetAlpha(1, 0, 0);
  wxBitmap blended(alpha, 32);
  MemoryCanvas full(2, 1, 0x000000), dimmed(2, 1, 0x000000);
  DrawTransparentBitmap(full.Dc(), 0, 0, -1, -1, blended, false);
  DrawTransparentBitmap(dimmed.Dc(), 0, 0, -1, -1, blended, true);
  EXPECT_EQ(full.GetPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(full.GetPixel(1, 0), 0x000000u);
  // Half of 255 is 127.5, so a small tolerance allows for either rounding.
  EXPECT_NEAR(platform::ui::RedOf(dimmed.GetPixel(0, 0)), 128, 2);
}

TEST(KitTitlebar, SlotsAndPaint) {
  testing::ScopedLayout layout(2);
  SetColorScheme(0);
  RefreshTitlebarStyle();
  EXPECT_EQ(GetTitlebarHeight(), 52);
  CTitlebar bar;
  bar.SetLayout(2);
  bar.SetRect(Rect{0, 0, 600, 52});
  // A made-up text measure of 10 pixels per character keeps the expected rectangles independent of
  // fonts. "Menu text" has 9 characters, so slot 'A' becomes 90 + 10 = 100 wide.
  const auto width = [](const std::u16string& text) { return static_cast<int>(text.size()) * 10; };
  EXPECT_EQ(bar.AddButton('Z', u"", 2, LayoutBitmap(kBmpCancel, 2)), 'Z');
  EXPECT_EQ(bar.AddButton('Z', u"", 1, LayoutBitmap(kBmpOk, 2)), 'Y') << "a taken key goes to the last free right slot";
  EXPECT_EQ(bar.AddButton('A', u"Menu text", 36069), 'A');
  EXPECT_EQ(bar.SetLabel('B', u"Caption"), 'B');
  bar.AddButton('C', u"after label", 77);
  EXPECT_EQ(bar.AddButton('Q', u"", 5), 0) << "no slot for that key";
  // The rectangles checked below are worked out here from the slots' contents and the bar's
  // rectangle, so this has to follow the adding of the buttons and the label.
  bar.LayoutSlots(width);
  const TitlebarMetrics m = TitlebarMetricsFor(2);
  // 'Z' at the right edge; each picture button is its bitmap's width plus 3.
  EXPECT_EQ(bar.GetSlot('Z')->rect, (Rect{600 - 43, 0, 600, 52}));
  // Right-hand slots are placed from the edge inwards: 'Z' takes 557 to 600, then comes the gap,
  // then 'Y' with another 43 pixels.
  EXPECT_EQ(bar.GetSlot('Y')->rect, (Rect{600 - 43 - m.gap - 43, 0, 600 - 43 - m.gap, 52}));
  // 'A': the larger of the button width and the text width + 10.
  EXPECT_EQ(bar.GetSlot('A')->rect, (Rect{0, 0, 100, 52}));
  // The label runs from after 'A' to the right group; items after it get no rectangle.
  EXPECT_EQ(bar.GetSlot('B')->rect, (Rect{100 + m.gap, 0, 600 - 43 - m.gap - 43 - m.gap, 52}));
  EXPECT_TRUE(bar.GetSlot('C')->rect.IsEmpty());
  // The command still counts as a button's although its slot 'C' got no rectangle, so the answer
  // does not depend on the layout.
  EXPECT_TRUE(bar.IsCommandOfButton(77));
  EXPECT_FALSE(bar.IsCommandOfButton(3));
  EXPECT_EQ(KeyToSlot('Z' | 0x100), 17);
  EXPECT_EQ(SlotToKey(9), 'R');

  // Painting: the background strip, then a bitmap slot centred (magenta left out).
  MemoryCanvas picture(12, 12, 0xFF00FF);
  picture.Dc().FillRect(Rect{2, 2, 10, 10}, 0x00FF00);
  bar.SetSlotBitmap('R', picture.Bitmap());
  // Slot 'R' was filled after the first layout, so the slots are laid out again before its
  // rectangle is used for painting and probing.
  bar.LayoutSlots(width);
  MemoryCanvas canvas(600, 52, kBack);
  bar.Paint(canvas.Dc(), u"");
  const wxImage strip = TitlebarBitmap().ConvertToImage();
  EXPECT_EQ(canvas.GetPixel(300, 0), platform::ui::MakeRgb(strip.GetRed(0, 0), strip.GetGreen(0, 0), strip.GetBlue(0, 0)));
  const Rect r = bar.GetSlot('R')->rect;
  EXPECT_EQ(canvas.GetPixel(r.left + r.Width() / 2, 26), 0x00FF00u);
  // The slot is 12 + 3 = 15 wide, so the middle is column 7 and this probe is column 2. That falls
  // on the picture's magenta border, which must not be painted.
  EXPECT_NE(canvas.GetPixel(r.left + r.Width() / 2 - 5, 26), 0xFF00FFu);
}

TEST(KitPainter, BackgroundColoursAndBitmapsPerLayout) {
  testsupport::TempDir images;
  // The folder starts empty, so the first passes find no background file and must fall back to the
  // plain colour.
  SetImagesDir(qvs_text::CQvsStringW(platform::text::U16(images.path().string()).c_str()));
  for (int layout : {0, 1, 2, 3}) {
    testing::ScopedLayout scope(layout);
    // From the second layout on, files written for earlier layouts are already in the folder. The
    // plain colour is still expected, so a layout must not pick up another one's file.
    for (int scheme : {0, 1, 2, 3, 4}) {
      SetColorScheme(scheme);
      ReloadBackground(true);
      MemoryCanvas canvas(50, 30, kBack);
      EraseKitBackground(canvas.Dc(), Rect{0, 0, 50, 30});
      EXPECT_EQ(canvas.GetPixel(25, 15), QvsGetColorOfScheme(0, scheme)) << "layout " << layout << " scheme " << scheme;
    }
    // The file name depends on the scheme as well as the layout, and the loop above ends in scheme
    // 4. The name must be asked for in the scheme in which the file is loaded.
    SetColorScheme(0);
    // A small background file is stretched to the layout's dialog size once, at load time.
    const std::u16string file = BackgroundFileName(layout);
    wxImage small(32, 24);
    small.SetRGB(wxRect(0, 0, 32, 24), 10, 200, 30);
    // Saving as BMP needs a registered handler. It is added only if missing, and wxImage then owns
    // it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
    ASSERT_TRUE(small.SaveFile(wxString::FromUTF8(platform::text::U8(file)), wxBITMAP_TYPE_BMP));
    const wxBitmap& loaded = ReloadBackground(true);
    ASSERT_TRUE(loaded.IsOk()) << "layout " << layout;
    const platform::ui::Size size = GetLayoutDialogSize(layout);
    EXPECT_EQ(loaded.GetWidth(), size.cx);
    EXPECT_EQ(loaded.GetHeight(), size.cy);
    MemoryCanvas canvas(40, 30, kBack);
    EraseKitBackground(canvas.Dc(), Rect{0, 0, 40, 30});
    // The file has a single colour, so stretching cannot change it and an exact comparison holds.
    EXPECT_EQ(canvas.GetPixel(20, 15), platform::ui::MakeRgb(10, 200, 30));
  }
  EXPECT_NE(BackgroundFileName(0).find(u"/bkgnd_Halcyra_ppc.bmp"), std::u16string::npos);
  SetColorScheme(3);
  EXPECT_NE(BackgroundFileName(2).find(u"/bkgnd_Halcyra_IC_cs3.bmp"), std::u16string::npos);
  SetColorScheme(0);
  // The folder setting and the loaded background outlive this test, while the temporary folder
  // goes away at its end. Both are reset so that later tests do not paint with this picture.
  SetImagesDir(qvs_text::CQvsStringW());
  ReloadBackground(true);
}

}  // namespace
}  // namespace hvf_ui
