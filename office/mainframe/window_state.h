// The main window's placement as the profile keeps it: section "Settings\Window State", entry
// "MainFrame", six integers "flags, show command, left, top, right, bottom" of the normal
// (restored) position.
#pragma once

#include <string>
#include <string_view>

namespace office {

inline constexpr std::u16string_view kWindowStateSection = u"Settings\\Window State";
inline constexpr std::u16string_view kMainFrameEntry = u"MainFrame";
inline constexpr std::u16string_view kMinimizedRibbonEntry = u"Minimized Ribbon";

// Show commands as Windows numbers them.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;

struct WindowPlacement {
  int flags = 0;
  int showCmd = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowPlacement&) const = default;
};

// "%d, %d, %d, %d, %d, %d" of the placement.
std::u16string FormatWindowPlacement(const WindowPlacement& placement);
// The text stored when there is none: maximised (flags 1, show command 3) over a normal
// rectangle inset by a tenth of the screen on each side.
std::u16string DefaultWindowStateText(int screenWidth, int screenHeight);
// Reads at most the first 127 characters: tokens split at commas and blanks go in order to
// flags, show command, left, top, right and bottom (each read as a leading decimal number, 0
// when there is none); members without a token keep their value.
void ParseWindowPlacement(std::u16string_view text, WindowPlacement& placement);

// The smallest normal rectangle worth keeping or restoring: anything smaller is a window caught
// in a transition (a maximise in progress), not one the user made.
inline constexpr int kMinNormalWidth = 320;
inline constexpr int kMinNormalHeight = 200;

// True when a normal rectangle of this size is worth recording.
bool IsSensibleNormalSize(int width, int height);

// Fits the placement's normal rectangle into the work area (left, top, width, height): a
// rectangle too small or turned inside out becomes the default (the work area inset by a tenth on
// each side); a larger one is cut to the work area's size and moved inside it. Stored values of
// any size are safe here (the arithmetic does not overflow).
void ClampNormalRect(WindowPlacement& placement, int workLeft, int workTop, int workWidth, int workHeight);

}  // namespace office
