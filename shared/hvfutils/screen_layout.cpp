/*
 * Chooses a layout kind from the screen size or from an orientation state held in two process-wide
 * atomics.
 */
#include "screen_layout.h"

#include <atomic>

#include "debug_settings.h"
#include "qvs_tablet.h"

namespace {

constexpr int kSmCxScreen = 0;
constexpr int kSmCyScreen = 1;

std::atomic<int> g_layoutKind{2};
std::atomic<int> g_mode{2};

}  // namespace

void QvsSetOrientationState(int layoutKind, int mode) {
  g_layoutKind = layoutKind;
  g_mode = mode;
}

int QvsGetOrientationMode() { return g_mode; }
int QvsGetOrientationLayout() { return g_layoutKind; }

int GetScreenLayout(bool switchingScreens) {
  if (switchingScreens) return g_layoutKind;
  const int w = QvsGetSystemMetrics(kSmCxScreen);
  const int h = QvsGetSystemMetrics(kSmCyScreen);
  // An 800 by 480 screen enters this branch, a 1024 by 600 one gives 2, and a 480 by 800 one gives
  // 0.
  if (w <= 800 && h < w) {
    if (g_layoutKind == 2) QvsSetOrientationState(3, 3);
    return g_mode;
  }
  return h < w ? 2 : 0;
}

int GetScreenLayout() { return GetScreenLayout(DebugSettings::Load().SwitchingScreens); }
