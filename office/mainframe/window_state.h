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

}  // namespace office
