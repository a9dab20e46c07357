/*
 * Supplies bitmaps by resource id, taking the picture from the resource store when it holds a
 * usable one and painting a replacement otherwise. LoadKitBitmap is the entry for this; its
 * fallback, DrawnBitmap, works back from the id to a kind of picture, a layout and a state, and
 * hands these to one of the Draw functions. The id functions at the end go the other way, from
 * state and layout to an id. Both directions rest on the same numbers, in part through kCheckIds
 * and in part written out twice, so an id changed on one side must be changed on the other.
 */
#include "kit_bitmaps.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cmath>

#include "dc.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_layout.h"

namespace hvf_ui {
namespace {

using platform::ui::MemoryCanvas;
using platform::ui::Rect;

constexpr ColorRef kKey = 0xFF00FF;  // magenta: the transparent colour of drawn pictures

struct CheckEntry {
  int bits;
  int ids[3];  // layouts 0/3, 1, 2
};
// Read both ways: DrawnBitmap searches the ids to find the bits, CheckStateBitmapId searches the
// bits to find an id. Bits are compared for equality, so a combination without its own row, such
// as checked, disabled and focused together, has to be reduced before the search.
constexpr CheckEntry kCheckIds[] = {
    {0, {15711, 15710, 15729}},
    {kGlyphChecked, {15705, 15704, 15726}},
    {kGlyphDisabled, {15707, 15706, 15727}},
    {kGlyphChecked | kGlyphDisabled, {15701, 15700, 15724}},
    {kGlyphFocused, {15709, 15708, 15728}},
    {kGlyphChecked | kGlyphFocused, {15703, 15702, 15725}},
    {kGlyphRadio, {15723, 15722, 15735}},
    {kGlyphRadio | kGlyphChecked, {15717, 15716, 15732}},
    {kGlyphRadio | kGlyphDisabled, {15719, 15718, 15733}},
    {kGlyphRadio | kGlyphChecked | kGlyphDisabled, {15713, 15712, 15730}},
    {kGlyphRadio | kGlyphFocused, {15721, 15720, 15734}},
    {kGlyphRadio | kGlyphChecked | kGlyphFocused, {15715, 15714, 15731}},
};

// Any layout other than 1 and 2, 3 included, uses column 0.
int LayoutIndex(int layout) { return layout == 1 ? 1 : layout == 2 ? 2 : 0; }
int LayoutOfIndex(int index) { return index == 1 ? 1 : index == 2 ? 2 : 0; }
int GlyphSize(int layout) { return layout == 1 ? 13 : layout == 2 ? 28 : 24; }

wxBitmap Finish(MemoryCanvas& canvas) { return canvas.Bitmap(); }

// The glyph keeps a one-pixel margin in the key colour on each side, so layout 1 gives a 15 x 15
// bitmap around a 13-pixel glyph.
wxBitmap DrawGlyphBitmap(int bits, int layout) {
  const int size = GlyphSize(layout);
  MemoryCanvas canvas(size + 2, size + 2, kKey);
  DrawCheckGlyph(canvas.Dc(), Rect{1, 1, size + 1, size + 1}, bits);
  return Finish(canvas);
}

// The big check boxes of lists: a glyph half as large again as the dialogs' ones.
wxBitmap DrawBigListBox(int layout, bool checked) {
  // Integer division rounds down: 13 becomes 19, 24 becomes 36 and 28 becomes 42, before the
  // margin is added.
  const int size = GlyphSize(layout) * 3 / 2;
  MemoryCanvas canvas(size + 2, size + 2, kKey);
  DrawCheckGlyph(canvas.Dc(), Rect{1, 1, size + 1, size + 1}, checked ? kGlyphChecked : 0);
  return Finish(canvas);
}

wxBitmap DrawPartialBitmap(int layout) {
  const int size = GlyphSize(layout);
  MemoryCanvas canvas(size + 2, size + 2, kKey);
  DrawPartialGlyph(canvas.Dc(), Rect{1, 1, size + 1, size + 1});
  return Finish(canvas);
}

wxBitmap DrawMenuCheck(int width, int height) {
  MemoryCanvas canvas(width, height, kKey);
  // A fifth of the shorter side, but at least 2 pixels: a 22 x 20 picture gets an inset of 4.
  const int inset = std::max(2, std::min(width, height) / 5);
  DrawTick(canvas.Dc(), Rect{inset, inset, width - inset, height - inset}, 0x22A022);
  return Finish(canvas);
}

wxBitmap DrawTitlebarBackground(int scheme, int layout) {
  const int height = layout == 1 ? 25 : 52;
  const int width = layout == 1 ? 320 : layout == 2 ? 1280 : 640;
  // No key colour is needed here, as the gradient and the two one-pixel lines below it cover every
  // row of the canvas.
  MemoryCanvas canvas(width, height, 0);
  const ColorRef top = QvsGetColorOfScheme(scheme == 0 ? 30 : 19, scheme);
  const ColorRef bottom = QvsGetColorOfScheme(scheme == 0 ? 18 : 22, scheme);
  canvas.Dc().GradientFill(Rect{0, 0, width, height - 2}, top, bottom, true);
  canvas.Dc().FillRect(Rect{0, height - 2, width, height - 1}, QvsGetColorOfScheme(28, scheme));
  canvas.Dc().FillRect(Rect{0, height - 1, width, height}, QvsGetColorOfScheme(27, scheme));
  return Finish(canvas);
}

enum class Picture { kOk, kApply, kCancel, kBack, kCalculator, kMenu, kEmpty, kAlphaKey };

wxBitmap DrawTitlePicture(Picture picture, int layout) {
  const int size = layout == 1 ? 20 : 40;
  MemoryCanvas canvas(size, size, kKey);
  auto& dc = canvas.Dc();
  const ColorRef ink = 0xFFFFFF;
  const ColorRef disc = 0x505050;
  const int pad = size / 5;
  const Rect inner{pad, pad, size - pad, size - pad};
  // Builds a thick line from one-pixel lines, each a row lower than the last, so the thickness is
  // measured downwards whatever the slope.
  auto stroke = [&](int x1, int y1, int x2, int y2, int thick) {
    for (int t = 0; t < thick; ++t) {
      dc.SelectPen(platform::ui::Pen{platform::ui::kPsSolid, 1, ink});
      dc.MoveTo(x1, y1 + t);
      dc.LineTo(x2, y2 + t);
    }
  };
  const int thick = std::max(1, size / 10);
  // The plate leaves a one-pixel edge in the key colour; the empty picture gets no plate and stays
  // wholly in that colour.
  if (picture != Picture::kEmpty) dc.FillRect(Rect{1, 1, size - 1, size - 1}, disc);
  switch (picture) {
    case Picture::kOk:
      DrawTick(dc, inner, ink);
      break;
    case Picture::kApply:
      DrawTick(dc, Rect{pad, pad, size - pad, size - pad}, 0x22C022);
      break;
    case Picture::kCancel:
      // The diagonals are thickened sideways, the first to the right and the second to the left.
      // At size 40 they start at x 8 to 11 and at x 31 down to 28.
      for (int t = 0; t < thick; ++t) {
        stroke(inner.left + t, inner.top, inner.right + t, inner.bottom, 1);
        stroke(inner.right - 1 - t, inner.top, inner.left - 1 - t, inner.bottom, 1);
      }
      break;
    case Picture::kBack: {
      const int mid = size / 2;
      stroke(inner.left, mid - thick / 2, inner.right, mid - thick / 2, thick);
      // The arrow head grows from the left end of the shaft, one block up and one down per step.
      // Blocks are wider than the one-pixel step, so the two arms have no gaps.
      for (int i = 0; i < size / 4; ++i) {
        dc.FillRect(Rect{inner.left + i, mid - i - thick / 2, inner.left + i + thick, mid - i + thick / 2 + 1}, ink);
        dc.FillRect(Rect{inner.left + i, mid + i - thick / 2, inner.left + i + thick, mid + i + thick / 2 + 1}, ink);
      }
      break;
    }
    case Picture::kCalculator:
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          // At size 40 the inner square is 24 wide and a cell 8; taking a pixel off each side
          // leaves 6-pixel keys with 2-pixel gaps.
          int cell = inner.Width() / 3;
          dc.FillRect(Rect{inner.left + c * cell + 1, inner.top + r * cell + 1, inner.left + (c + 1) * cell - 1,
                           inner.top + (r + 1) * cell - 1},
                      ink);
        }
      break;
    case Picture::kMenu:
      for (int i = 0; i < 3; ++i) {
        int y = inner.top + i * inner.Height() / 3 + thick / 2;
        dc.FillRect(Rect{inner.left, y, inner.right, y + thick}, ink);
      }
      break;
    case Picture::kAlphaKey:
      dc.FillRect(Rect{inner.left, inner.top + inner.Height() / 3, inner.right, inner.bottom}, ink);
      break;
    case Picture::kEmpty:
      break;
  }
  return Finish(canvas);
}

// Frame i of the wait animation: twelve spokes, the current one darkest.
wxBitmap DrawWaitFrame(int frame, int layout) {
  const int size = layout == 1 ? 32 : 64;
  MemoryCanvas canvas(size, size, kKey);
  const double centre = size / 2.0;
  for (int spoke = 0; spoke < 12; ++spoke) {
    // The number of frames since this spoke was the current one; adding 12 keeps the remainder
    // from going negative for frames 0 to 11. In frame 3, spoke 3 has age 0 and level 40, spoke 2
    // has age 1 and level 58, and spoke 4 has age 11 and level 238.
    const int age = (frame - spoke + 12) % 12;
    const int level = std::min(255, 40 + age * 18);
    const ColorRef colour = platform::ui::MakeRgb(level, level, level);
    const double angle = spoke * M_PI / 6.0;
    const int dotHalf = std::max(1, size / 16);
    // Spoke 0 is at the top and the numbers run clockwise, since y grows downwards. At size 64 the
    // radius is about 23, which puts spoke 3 at (55, 32).
    const int cx = static_cast<int>(std::lround(centre + std::sin(angle) * size * 0.36));
    const int cy = static_cast<int>(std::lround(centre - std::cos(angle) * size * 0.36));
    canvas.Dc().FillRect(Rect{cx - dotHalf, cy - dotHalf, cx + dotHalf, cy + dotHalf}, colour);
  }
  return Finish(canvas);
}

// The password reveal button's eye; `crossed` strikes it through.
wxBitmap DrawEye(int layout, bool crossed) {
  const int size = layout == 1 ? 16 : layout == 2 ? 32 : 24;
  MemoryCanvas canvas(size, size, kKey);
  auto& dc = canvas.Dc();
  const ColorRef ink = 0x404040;
  dc.SelectPen(platform::ui::Pen{platform::ui::kPsSolid, 1, ink});
  const int mid = size / 2;
  const int half = size / 2 - 1;
  // Upper and lower lids: two flat arcs drawn as steps.
  for (int x = 1; x < size - 1; ++x) {
    // Runs from -1 at the left corner to 0 in the middle, so the parabola below is flat at the
    // corners and highest at the centre. At size 24 the lift is 0 at x = 1 and 6 at x = 12.
    const double t = (x - mid) / static_cast<double>(half);
    const int lift = static_cast<int>(std::lround((1.0 - t * t) * size / 4.0));
    dc.FillRect(Rect{x, mid - lift, x + 1, mid - lift + 1}, ink);
    dc.FillRect(Rect{x, mid + lift, x + 1, mid + lift + 1}, ink);
  }
  const int iris = std::max(2, size / 6);
  FillDisc(dc, Rect{mid - iris, mid - iris, mid + iris + 1, mid + iris + 1}, ink);
  if (crossed)
    for (int i = 1; i < size - 1; ++i) dc.FillRect(Rect{i, size - 1 - i, i + 2, size - i}, 0x2020C0);
  return Finish(canvas);
}

// Returns an invalid bitmap for an id it has no drawing for, so callers need to check IsOk.
wxBitmap DrawnBitmap(const platform::ui::ResourceId& id) {
  if (!id.IsNumber()) {
    if (id == platform::ui::ResourceId(u"IDB_TITLEBAR_EMPTY")) return DrawTitlePicture(Picture::kEmpty, 2);
    if (id == platform::ui::ResourceId(u"IDB_ALPHAKEY")) return DrawTitlePicture(Picture::kAlphaKey, 2);
    return wxBitmap();
  }
  const int n = static_cast<int>(id.Number());
  for (const CheckEntry& entry : kCheckIds)
    for (int i = 0; i < 3; ++i)
      if (entry.ids[i] == n) return DrawGlyphBitmap(entry.bits, LayoutOfIndex(i));
  for (int i = 0; i < 3; ++i) {
    if (n == kBmpListUnchecked[i]) return DrawBigListBox(LayoutOfIndex(i), false);
    if (n == kBmpListChecked[i]) return DrawBigListBox(LayoutOfIndex(i), true);
  }
  if (n == 15753) return DrawPartialBitmap(0);
  if (n == 15752) return DrawPartialBitmap(1);
  if (n == 15754) return DrawPartialBitmap(2);
  // Each run of three ids goes through layouts 2, 1, 0, and the second run is the crossed eye:
  // 15759 gives 2 - 4 % 3 = 1, so layout 1, crossed.
  if (n >= 15755 && n <= 15760) return DrawEye(LayoutOfIndex(2 - (n - 15755) % 3), n >= 15758);
  if (n == 15675 || n == 13675) return DrawMenuCheck(32, 32);
  if (n == 13676) return DrawMenuCheck(22, 20);
  for (int scheme = 0; scheme < 5; ++scheme) {
    if (n == 13020 + scheme) return DrawTitlebarBackground(scheme, 0);
    if (n == 13030 + scheme) return DrawTitlebarBackground(scheme, 1);
    if (n == 13040 + scheme) return DrawTitlebarBackground(scheme, 2);
  }
  // The three runs of twelve ids touch without overlapping: layout 2 from 13681, layout 0 from
  // 13693, layout 1 from 13705.
  for (int frame = 0; frame < 12; ++frame) {
    if (n == 13693 + frame) return DrawWaitFrame(frame, 0);
    if (n == 13705 + frame) return DrawWaitFrame(frame, 1);
    if (n == 13681 + frame) return DrawWaitFrame(frame, 2);
  }
  struct Named {
    const int (*ids)[3];
    Picture picture;
  };
  const Named pictures[] = {{&kBmpOk, Picture::kOk},         {&kBmpApply, Picture::kApply},
                            {&kBmpCancelRight, Picture::kCancel}, {&kBmpCancel, Picture::kCancel},
                            {&kBmpBack, Picture::kBack},     {&kBmpCalculator, Picture::kCalculator},
                            {&kBmpMenu, Picture::kMenu}};
  for (const Named& named : pictures)
    for (int i = 0; i < 3; ++i)
      if ((*named.ids)[i] == n) return DrawTitlePicture(named.picture, LayoutOfIndex(i));
  return wxBitmap();
}

}  // namespace

wxBitmap LoadKitBitmap(const platform::ui::ResourceId& id, std::u16string_view module) {
  const auto& store = platform::ui::ResourceStore::Global();
  if (store.FindImage(module, platform::ui::ResourceType::kBitmap, id)) {
    // An image that is found but cannot be turned into a valid bitmap also falls through to the
    // drawn one.
    wxBitmap fromFile = platform::ui::LoadImageResource(store, module, platform::ui::ResourceType::kBitmap, id);
    if (fromFile.IsOk()) return fromFile;
  }
  return DrawnBitmap(id);
}

int CheckStateBitmapId(int stateBits, int layout) {
  // Checked and disabled, checked and focused, checked, disabled, focused: first match wins.
  const int radio = stateBits & kGlyphRadio;
  const bool checked = stateBits & kGlyphChecked;
  const bool disabled = stateBits & kGlyphDisabled;
  const bool focused = stateBits & kGlyphFocused;
  // The radio bit is carried along unchanged, while the other bits shrink to one of the table's
  // combinations. A disabled and focused check box becomes just disabled, which is 15706 in layout
  // 1.
  int want = radio;
  if (checked && disabled) want |= kGlyphChecked | kGlyphDisabled;
  else if (checked && focused) want |= kGlyphChecked | kGlyphFocused;
  else if (checked) want |= kGlyphChecked;
  else if (disabled) want |= kGlyphDisabled;
  else if (focused) want |= kGlyphFocused;
  for (const CheckEntry& entry : kCheckIds)
    if (entry.bits == want) return entry.ids[LayoutIndex(layout)];
  // Not reached while the table has a row for each of the six reduced states, both with and
  // without the radio bit.
  return 0;
}

// The result depends on the current colour scheme and layout as well as on the argument, so an id
// kept by a caller goes stale when either changes.
int GetEyeBitmapId(bool revealed) {
  // Scheme 0 shows the other picture of the pair for the same state.
  const bool setA = (GetColorScheme() == 0) ? revealed : !revealed;
  const int layout = GetUiLayout();
  return setA ? ByLayout(layout, 15757, 15756, 15755) : ByLayout(layout, 15760, 15759, 15758);
}

int PartialBitmapId(int layout) { return ByLayout(layout, 15753, 15752, 15754); }
int MenuCheckBitmapId(int layout) { return ByLayout(layout, 15675, 13676, 13675); }
int TitlebarBitmapId(int scheme, int layout) { return ByLayout(layout, 13020, 13030, 13040) + scheme; }
// The frame must be 0 to 11: in layout 0, frame 12 would give 13705, which is the first frame of
// layout 1.
int WaitFrameBitmapId(int frame, int layout) { return ByLayout(layout, 13693, 13705, 13681) + frame; }

}  // namespace hvf_ui
