// The kit's colours: a table of 31 colours in five colour schemes (0 dark, 1 yellow, 2 blue,
// 3 gray, 4 green), the kit-wide current scheme, and small colour helpers.
#pragma once

#include <cstdint>

#include "dc.h"

namespace hvf_ui {

using platform::ui::ColorRef;

inline constexpr int kKitColorCount = 31;
inline constexpr int kColorSchemeCount = 5;

// A caller's own table: kKitColorCount rows of kColorSchemeCount colours.
using KitColorTable = ColorRef[kKitColorCount][kColorSchemeCount];

// The colour of the index in the current scheme; 0 (reported) for an index outside 0 to 30.
ColorRef QvsGetColor(int index);
// The same from a caller's table; `count` must be 31.
ColorRef QvsGetColorFrom(int index, const KitColorTable& table, int count);
// The colour of the index in a given scheme.
ColorRef QvsGetColorOfScheme(int index, int scheme);

// Sets the kit-wide scheme; a scheme outside 0 to 4 is reported and ignored. A new scheme
// calls the change listener (the background and the title-bar bitmaps are reloaded there).
void SetColorScheme(int scheme);
int GetColorScheme();
// "" for scheme 0, else "_cs1" to "_cs4".
const char16_t* GetColorSchemeSuffix();
// Called after the scheme changed (one listener; null removes it).
void SetColorSchemeListener(void (*listener)());

// The channel-wise mean of two colours.
ColorRef MeanColor(ColorRef a, ColorRef b);
// The colour with its HSV value set to fraction x 255; a grey stays a grey of the new level.
ColorRef ColorWithValue(ColorRef color, double fraction);

}  // namespace hvf_ui
