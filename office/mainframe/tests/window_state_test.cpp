/*
 * Checks the stored form of the main window's placement from text to rectangle and back: the
 * default text, lenient parsing, the length limit, the round trip, and the fitting of a stored
 * rectangle into a work area. The functions under test work on plain values, so no window or
 * profile is needed.
 */
#include <gtest/gtest.h>

#include "window_state.h"

namespace office {
namespace {

TEST(WindowState, DefaultIsMaximisedOverATenthInset) {
  EXPECT_EQ(DefaultWindowStateText(1920, 1080), u"1, 3, 192, 108, 1728, 972");
  WindowPlacement p;
  ParseWindowPlacement(DefaultWindowStateText(1920, 1080), p);
  EXPECT_EQ(p, (WindowPlacement{1, 3, 192, 108, 1728, 972}));
}

TEST(WindowState, StoredTextsReadBack) {
  struct Case {
    std::u16string text;
    WindowPlacement expected;
  } cases[] = {
      {u"0, 1, 10, 20, 810, 620", {0, 1, 10, 20, 810, 620}},
      {u"2,3,5 5", {2, 3, 5, 5, 0, 0}},                    // fewer tokens: the rest stay zero
      {u"", {0, 0, 0, 0, 0, 0}},                           // nothing stored
      {u"x, 3, 7abc, -40, 100, 200", {0, 3, 7, -40, 100, 200}},  // non-numbers read as 0, leading digits count
      {u"  ,, 1 ,,, 2   3 4 5 6 7 8", {1, 2, 3, 4, 5, 6}},  // runs of separators are one; extras ignored
  };
  for (const Case& c : cases) {
    // Each case needs a new, zeroed placement, because parsing leaves members without a token
    // untouched and values from the previous row would show through.
    WindowPlacement p;
    ParseWindowPlacement(c.text, p);
    EXPECT_EQ(p, c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(WindowState, OnlyTheFirst127CharactersCount) {
  std::u16string text = u"1, 1, 10, 20, 30";
  // The text has 16 characters, so 111 blanks fill it up to 127 and the "40" appended below starts
  // at the 128th, just out of reach.
  text += std::u16string(127 - text.size(), u' ');
  WindowPlacement p;
  ParseWindowPlacement(text + u"40", p);
  EXPECT_EQ(p.bottom, 0);
  ParseWindowPlacement(text.substr(0, 126) + u"40", p);
  EXPECT_EQ(p.bottom, 4);  // "4" is the 127th character
}

TEST(WindowState, FormatRoundTrips) {
  const WindowPlacement p{0, 1, -8, -8, 1928, 1048};
  EXPECT_EQ(FormatWindowPlacement(p), u"0, 1, -8, -8, 1928, 1048");
  WindowPlacement back;
  ParseWindowPlacement(FormatWindowPlacement(p), back);
  EXPECT_EQ(back, p);
}

TEST(WindowState, RestoredRectanglesFitTheWorkArea) {
  // A work area of 1280 x 1000 at (0, 24), as under a panel at the top.
  struct Case {
    const char* what;
    WindowPlacement stored;
    WindowPlacement expected;
  } cases[] = {
      {"fits: kept", {0, 1, 10, 40, 810, 640}, {0, 1, 10, 40, 810, 640}},
      {"huge values: the whole work area", {0, 1, 0, 0, 2000000000, 2000000000}, {0, 1, 0, 24, 1280, 1024}},
      {"far off to the right and below: moved in", {0, 1, 5000, 3000, 5800, 3600}, {0, 1, 480, 424, 1280, 1024}},
      {"off to the left and above: moved in", {0, 1, -2147483647, -900, -2147483000, -300}, {0, 1, 0, 24, 647, 624}},
      {"a transition's 4 x 26: the default", {0, 1, 100, 100, 104, 126}, {0, 1, 128, 124, 1152, 924}},
      {"inside out: the default", {0, 3, 800, 600, 10, 20}, {0, 3, 128, 124, 1152, 924}},
      {"nothing stored: the default", {0, 0, 0, 0, 0, 0}, {0, 0, 128, 124, 1152, 924}},
      {"overflowing width: the whole width", {0, 1, -2000000000, 100, 2000000000, 700}, {0, 1, 0, 100, 1280, 700}},
  };
  for (const Case& c : cases) {
    WindowPlacement p = c.stored;
    ClampNormalRect(p, 0, 24, 1280, 1000);
    EXPECT_EQ(p, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace office
