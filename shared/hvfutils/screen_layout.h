// The screen layout kind (0 to 3) that the dialog kit chooses its dialog templates, fonts and
// images by, and the orientation state it keeps for it.
#pragma once

// Stores the layout kind and the mode of the orientation state (both 2 at process start).
void QvsSetOrientationState(int layoutKind, int mode);
// The stored mode.
int QvsGetOrientationMode();
// The stored layout kind.
int QvsGetOrientationLayout();

// The layout kind:
// - with the debug switch "SwitchingScreens" on, the stored layout kind;
// - on a landscape screen at most 800 pixels wide: the stored mode, after both stored values were
//   set to 3 when the stored kind was 2;
// - otherwise 2 for a landscape screen, 0 for a portrait or square one (and when the screen size
//   is unknown).
// The screen size comes from QvsGetSystemMetrics (SM_CXSCREEN, SM_CYSCREEN), whose provider tests
// can replace.
int GetScreenLayout();
// GetScreenLayout with the "SwitchingScreens" switch given.
int GetScreenLayout(bool switchingScreens);
