/*
 * Looks up colours in a fixed table with one row per index and one column per scheme, and does
 * small colour arithmetic. The current scheme is one atomic number that lookups read afresh, so a
 * switch shows at the next lookup, while anything painted earlier keeps its old colours until it
 * is redrawn. A change stores the new scheme first and then calls the single listener on the same
 * thread, so the listener already reads the new colours.
 */
#include "kit_colors.h"

#include <algorithm>
#include <atomic>

#include "qvs_log.h"

namespace hvf_ui {
namespace {

// Values hold blue, green, red from the high byte down: 0x52F3FF is red FF, green F3, blue 52, the
// yellow of scheme 1. Rows are addressed by position, so inserting one shifts the meaning of all
// later indices.
constexpr KitColorTable kColors = {
    {0x000000, 0x52F3FF, 0xFFE7CE, 0xEFEFEF, 0x73BA94},  // 0 dialog background
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000},  // 1 text
    {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},  // 2 control background
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000},  // 3 control text
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000},  // 4 combo list frame
    {0xFFFFFF, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F, 0x7F7F7F},  // 5 combo frame
    {0x333333, 0x12E2F8, 0xCC9966, 0xB7B7B7, 0x90C4A8},  // 6 list header
    {0x515151, 0x51F5FE, 0xFFCC99, 0xDCDCDC, 0xD0E8D8},  // 7 header item pressed
    {0x4FADE6, 0x000000, 0x000000, 0x000000, 0x000000},  // 8 header text
    {0x000000, 0x52F3FF, 0xFFE7CE, 0xEFEFEF, 0x73BA94},  // 9 menu background
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000},  // 10 title-bar and menu text
    {0x0A92DF, 0x0A92DF, 0xFFCC99, 0x0A92DF, 0x2D9875},  // 11 selection background
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000},  // 12 selection text
    {0x388EF7, 0x388EF7, 0x388EF7, 0x388EF7, 0x388EF7},  // 13
    {0x2820CF, 0x2820CF, 0x2820CF, 0x2820CF, 0x2820CF},  // 14
    {0x808080, 0x7FFEFF, 0xFFE5CA, 0xEEEEEE, 0xC0E0D0},  // 15 button face, upper
    {0x404040, 0x23EDFE, 0xFFE5CA, 0xEEEEEE, 0xC0E0D0},  // 16
    {0x202020, 0x15E4FA, 0xFFCC99, 0xDCDCDC, 0x90C8A8},  // 17 button face, lower
    {0x000000, 0x10E0F6, 0xFFCC99, 0xDCDCDC, 0x90C8A8},  // 18
    {0x4FADE6, 0x4FADE6, 0xFFCC99, 0xBBEEFF, 0x2D9875},  // 19 focus inner / hover upper
    {0x0A92DF, 0x0A92DF, 0xFFCC99, 0xBBEEFF, 0x2D9875},  // 20
    {0x007DC8, 0x007DC8, 0xCC9966, 0x66CCFF, 0x1B8663},  // 21 focus outer / hover lower
    {0x0068A5, 0x0068A5, 0xCC9966, 0x66CCFF, 0x1B8663},  // 22
    {0x007DC8, 0x149CE9, 0xCC9966, 0x149CE9, 0x1B8663},  // 23 pressed face
    {0xFFFFFF, 0x000000, 0x000000, 0x000000, 0x000000},  // 24 button text, arrow
    {0xE3E3E3, 0x000000, 0x000000, 0x000000, 0x000000},  // 25 3D frames
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},  // 26
    {0x696969, 0x000000, 0x000000, 0x000000, 0x000000},  // 27
    {0xA0A0A0, 0xA0A0A0, 0xA0A0A0, 0xA0A0A0, 0xA0A0A0},  // 28
    {0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0xC0C0C0, 0x008080},  // 29 disabled text
    {0x505050, 0x12E2F8, 0xDCDCDC, 0xB7B7B7, 0xD0E8D8},  // 30 focused face, dim blend
};

// Stays within 0 to 4: it starts at 0 and SetColorScheme, its one writer, rejects other values.
std::atomic<int> g_scheme{0};
std::atomic<void (*)()> g_listener{nullptr};

}  // namespace

// The error result 0 is also black, a real entry of the table, so a caller can't tell a bad index
// from a black colour by the result.
ColorRef QvsGetColorFrom(int index, const KitColorTable& table, int count) {
  int scheme = g_scheme.load();
  if (count != kKitColorCount || index < 0 || index >= kKitColorCount || scheme < 0 ||
      scheme >= kColorSchemeCount) {
    QVS_DBGCHK("colour index or scheme out of range");
    return 0;
  }
  return table[index][scheme];
}

ColorRef QvsGetColor(int index) { return QvsGetColorFrom(index, kColors, kKitColorCount); }

ColorRef QvsGetColorOfScheme(int index, int scheme) {
  if (index < 0 || index >= kKitColorCount || scheme < 0 || scheme >= kColorSchemeCount) {
    QVS_DBGCHK("colour index or scheme out of range");
    return 0;
  }
  return kColors[index][scheme];
}

void SetColorScheme(int scheme) {
  if (scheme < 0 || scheme >= kColorSchemeCount) {
    QVS_DBGCHK("colour scheme out of range");
    return;
  }
  // The exchange stores and fetches the old value in one step, so setting the scheme that is
  // already current ends here without a listener call.
  if (g_scheme.exchange(scheme) == scheme) return;
  // The pointer is read once into a local, so removing the listener meanwhile can't turn it null
  // between the test and the call.
  if (auto listener = g_listener.load()) listener();
}

int GetColorScheme() { return g_scheme.load(); }

const char16_t* GetColorSchemeSuffix() {
  static constexpr const char16_t* kSuffixes[] = {u"", u"_cs1", u"_cs2", u"_cs3", u"_cs4"};
  return kSuffixes[g_scheme.load()];
}

void SetColorSchemeListener(void (*listener)()) { g_listener = listener; }

// Halves round down: FF and 00 give 7F.
ColorRef MeanColor(ColorRef a, ColorRef b) {
  using namespace platform::ui;
  return MakeRgb((RedOf(a) + RedOf(b)) / 2, (GreenOf(a) + GreenOf(b)) / 2, (BlueOf(a) + BlueOf(b)) / 2);
}

// Red 200, green 100, blue 50 with fraction 0.5 gives value 127, saturation 191 and hue 10240 in
// sector 0, hence p = 31, t = 63 and the result 127, 63, 31.
ColorRef ColorWithValue(ColorRef color, double fraction) {
  using namespace platform::ui;
  // HSV with channels 0 to 255; hue in 1/30720 steps of a 60-degree sector, as the kit's
  // conversion keeps it. Only the value changes.
  const int r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  const int maxC = std::max({r, g, b});
  const int minC = std::min({r, g, b});
  const int value = std::clamp(static_cast<int>(fraction * 255.0), 0, 255);
  // Besides handling greys, this keeps the divisions below from dividing by zero: delta is at
  // least 1 afterwards, and so is maxC, since black leaves here too.
  if (maxC == minC) return MakeRgb(value, value, value);
  const long long delta = maxC - minC;
  const long long sat = delta * 255 / maxC;
  constexpr long long kSector = 30720;
  long long hue;  // 0 .. 6 * kSector
  if (maxC == r) {
    hue = (g - b) * kSector / delta;
    // Reds leaning to blue come out negative and wrap to the end of the circle: -30720 becomes
    // 153600, the start of sector 5.
    if (hue < 0) hue += 6 * kSector;
  } else if (maxC == g) {
    hue = 2 * kSector + (b - r) * kSector / delta;
  } else {
    hue = 4 * kSector + (r - g) * kSector / delta;
  }
  const long long sector = hue / kSector;
  const long long f = hue % kSector;
  const long long v = value;
  const long long p = v * (255 - sat) / 255;
  const long long q = v * (255 * kSector - sat * f) / (255 * kSector);
  const long long t = v * (255 * kSector - sat * (kSector - f)) / (255 * kSector);
  long long rr = v, gg = v, bb = v;
  switch (sector % 6) {
    case 0: rr = v; gg = t; bb = p; break;
    case 1: rr = q; gg = v; bb = p; break;
    case 2: rr = p; gg = v; bb = t; break;
    case 3: rr = p; gg = q; bb = v; break;
    case 4: rr = t; gg = p; bb = v; break;
    default: rr = v; gg = p; bb = q; break;
  }
  return MakeRgb(static_cast<int>(rr), static_cast<int>(gg), static_cast<int>(bb));
}

}  // namespace hvf_ui
