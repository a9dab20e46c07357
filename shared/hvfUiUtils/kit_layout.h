// Kit-wide layout functions that the dialog base and the controls share: screen layouts and
// their dialog sizes, the full-screen (tablet) mode, the dialog fonts, control sets, the list
// of open kit dialogs, the dialog depth and the owner window.
#pragma once

#include <cstdint>
#include <vector>

#include "dc.h"
#include "geometry.h"
#include "message_types.h"

namespace hvf_ui {

using platform::ui::WindowHandle;

// Screen layouts.
inline constexpr int kLayoutPortrait = 0;
inline constexpr int kLayoutSmallLandscape = 1;
inline constexpr int kLayoutLargeLandscape = 2;
inline constexpr int kLayoutWideLandscape = 3;

// The current layout (the utility library's screen layout).
int GetUiLayout();
bool IsVgaClassLayout(int layout);
// On a tablet PC: 0 when the screen is narrower than high, else 2; otherwise GetUiLayout.
int GetSettingChangeLayout();

// A screen counts as small when its longer side is at most 1280 pixels or its shorter side at
// most 800 (so 1366 x 768 is small).
bool IsSmallScreenSize(int longer, int shorter);
// IsSmallScreenSize for the screen, computed once.
bool QvsIsSmallScreen();
// Forgets the cached answer (tests change the screen size).
void ResetSmallScreenCache();

// Full-screen (tablet) mode: starts as QvsIsSmallScreen; stays on while the screen is small.
bool IsTabletMode();
void SetTabletMode(bool on);

// The tablet-PC flag (separate from full-screen mode).
bool IsKitTabletPc();
void SetTabletPcFlag(bool on);

platform::ui::Rect GetScreenRect();

// The nominal dialog size of a layout (0 x 0, reported, for an unknown one).
platform::ui::Size GetLayoutDialogSize(int layout);
platform::ui::Size GetCurrentLayoutDialogSize();

// The kit's dialog fonts.
platform::ui::Font MakeDialogLogFont(bool bold);
platform::ui::Font GetKitDialogFont();
void QvsSetBoldDialogFont(bool bold);
bool QvsGetBoldDialogFont();

// Operations of SetControlsState.
inline constexpr int kControlsEnable = 0;
inline constexpr int kControlsDisable = 1;
inline constexpr int kControlsHide = 2;
inline constexpr int kControlsEnableShow = 3;
// Applies the operation to each listed control of the dialog. A count outside 1 to 99, an id
// 0 (skipped) and an unknown operation are reported. True when every control was found and
// handled.
bool SetControlsState(WindowHandle dialog, const int* ids, int count, int operation);

void SetDialogOwnerWindow(WindowHandle window);
WindowHandle GetDialogOwnerWindow();

// The kit-wide dialog depth, changed by one; a negative result is reported (and kept at 0).
int ChangeDialogDepth(bool increase);
int GetDialogDepth();

// The list of open kit dialogs (safe from any thread).
void RegisterOpenDialog(WindowHandle window);
void UnregisterOpenDialog(WindowHandle window);
// The last registered dialog that still exists (gone ones are dropped from the end), or kNull.
WindowHandle GetTopOpenDialog();
// That, else the owner window, else kNull (the desktop).
WindowHandle GetTopOpenDialogOrOwner();

// List-view column widths as whole percentages of the list's width (0 for a list without
// width), and back.
std::vector<int> ColumnWidthsToPercent(const std::vector<int>& widths, int listWidth);
std::vector<int> ColumnWidthsFromPercent(const std::vector<int>& percents, int listWidth);

}  // namespace hvf_ui
