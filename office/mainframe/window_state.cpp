/*
 * Converts the main window's placement to and from its profile text and makes a stored rectangle
 * usable on the current screen. Parsing accepts whatever the text holds and does not judge the
 * numbers, so ClampNormalRect has to follow it before the rectangle is applied to a window.
 */
#include "window_state.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "utf.h"

namespace office {

namespace {

// A leading optional sign and decimal digits, as _wtoi reads them; 0 without digits.
int ReadInt(std::u16string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == u'-' || token[i] == u'+')) negative = token[i++] == u'-';
  long long value = 0;
  for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i) {
    value = value * 10 + (token[i] - u'0');
    // Capping at every digit keeps a long run of digits from overflowing. The cap is 2^31, one
    // above the largest int, so that -2147483648 can still be read; a positive 3000000000 ends as
    // 2147483647.
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(value);
}

}  // namespace

std::u16string FormatWindowPlacement(const WindowPlacement& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%d, %d, %d, %d, %d, %d", p.flags, p.showCmd, p.left, p.top, p.right, p.bottom);
  return platform::text::U16(text);
}

std::u16string DefaultWindowStateText(int w, int h) {
  return FormatWindowPlacement(WindowPlacement{1, kShowMaximized, w / 10, h / 10, w - w / 10, h - h / 10});
}

void ParseWindowPlacement(std::u16string_view text, WindowPlacement& placement) {
  text = text.substr(0, 127);
  int* members[] = {&placement.flags, &placement.showCmd, &placement.left,
                    &placement.top,   &placement.right,   &placement.bottom};
  std::size_t next = 0;
  std::size_t i = 0;
  const auto separator = [](char16_t c) { return c == u',' || c == u' '; };
  while (next < 6) {
    while (i < text.size() && separator(text[i])) ++i;
    // Only separators were left, so no token begins here and the remaining members keep their
    // values.
    if (i >= text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !separator(text[i])) ++i;
    *members[next++] = ReadInt(text.substr(start, i - start));
  }
}

bool IsSensibleNormalSize(int width, int height) { return width >= kMinNormalWidth && height >= kMinNormalHeight; }

void ClampNormalRect(WindowPlacement& placement, int workLeft, int workTop, int workWidth, int workHeight) {
  if (workWidth <= 0 || workHeight <= 0) return;
  const long long left = placement.left, top = placement.top;
  long long width = static_cast<long long>(placement.right) - left;
  long long height = static_cast<long long>(placement.bottom) - top;
  // On a work area narrower than 320 the limit shrinks with it; otherwise even a window filling
  // that area would count as too small.
  const long long minWidth = std::min<long long>(kMinNormalWidth, workWidth);
  const long long minHeight = std::min<long long>(kMinNormalHeight, workHeight);
  if (width < minWidth || height < minHeight) {
    placement.left = workLeft + workWidth / 10;
    placement.top = workTop + workHeight / 10;
    placement.right = workLeft + workWidth - workWidth / 10;
    placement.bottom = workTop + workHeight - workHeight / 10;
    return;
  }
  width = std::min<long long>(width, workWidth);
  height = std::min<long long>(height, workHeight);
  // The width was cut to the work area first, so the upper bound is never below the lower one, as
  // std::clamp requires. A left edge of 5000 with width 800 in a 1280 wide area at 0 becomes 480.
  const long long x = std::clamp<long long>(left, workLeft, static_cast<long long>(workLeft) + workWidth - width);
  const long long y = std::clamp<long long>(top, workTop, static_cast<long long>(workTop) + workHeight - height);
  placement.left = static_cast<int>(x);
  placement.top = static_cast<int>(y);
  placement.right = static_cast<int>(x + width);
  placement.bottom = static_cast<int>(y + height);
}

}  // namespace office
