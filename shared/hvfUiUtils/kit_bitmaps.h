// The kit's pictures, looked up by resource id: check-box and radio glyphs, the partial mark,
// the menu check mark, the title-bar background and button pictures, and the frames of the
// wait animation. A bitmap the kit's resource file names by file is read from that file;
// every other one is drawn here, so the kit needs no image files.
#pragma once

#include <wx/bitmap.h>

#include "resources.h"

namespace hvf_ui {

// The module whose resource file holds the kit's templates ("hvfUiUtils.res.xml").
inline constexpr char16_t kKitModule[] = u"hvfUiUtils";

// The bitmap of a resource id: from `module`'s resource file when it names one, else the
// kit's own picture; an invalid bitmap when there is neither.
wxBitmap LoadKitBitmap(const platform::ui::ResourceId& id, std::u16string_view module = kKitModule);

// The id of a check-state bitmap (LoadCheckStateBitmap's table) for the state bits of
// kit_draw.h and a layout.
int CheckStateBitmapId(int stateBits, int layout);
// The partial mark's id by layout.
int PartialBitmapId(int layout);
// The password reveal button's picture for the current layout and colour scheme.
int GetEyeBitmapId(bool revealed);
// The menu check mark's id by layout.
int MenuCheckBitmapId(int layout);
// The title-bar background's id for a colour scheme and layout.
int TitlebarBitmapId(int scheme, int layout);
// The id of wait-animation frame `frame` (0 to 11) for a layout.
int WaitFrameBitmapId(int frame, int layout);

// Picks the id of a per-layout record (layouts 0 and 3 / layout 1 / layout 2).
inline int ByLayout(int layout, int vga, int small, int large) {
  return layout == 1 ? small : layout == 2 ? large : vga;
}

// Title-bar button pictures (layouts 0 and 3 / 1 / 2).
inline constexpr int kBmpOk[3] = {13007, 11006, 11007};
inline constexpr int kBmpApply[3] = {13012, 11012, 11013};
inline constexpr int kBmpCancelRight[3] = {13003, 11002, 11003};
inline constexpr int kBmpCancel[3] = {13005, 11004, 11005};
inline constexpr int kBmpBack[3] = {13011, 11010, 11011};
inline constexpr int kBmpCalculator[3] = {13743, 13742, 13744};
// The menu button's picture (the application host may name its own).
inline constexpr int kBmpMenu[3] = {13050, 13051, 13052};
// The big check boxes of lists (unchecked, checked).
inline constexpr int kBmpListUnchecked[3] = {13734, 13733, 13735};
inline constexpr int kBmpListChecked[3] = {13731, 13730, 13732};
inline int LayoutBitmap(const int (&ids)[3], int layout) { return ByLayout(layout, ids[0], ids[1], ids[2]); }

}  // namespace hvf_ui
