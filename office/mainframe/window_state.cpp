#include "window_state.h"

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
    if (i >= text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !separator(text[i])) ++i;
    *members[next++] = ReadInt(text.substr(start, i - start));
  }
}

}  // namespace office
