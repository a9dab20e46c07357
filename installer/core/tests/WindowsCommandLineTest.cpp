// Splitting command lines by the Windows rules.
#include <gtest/gtest.h>

#include "WindowsCommandLine.h"

namespace {

TEST(WindowsCommandLine, SplitsByTheRulesWindowsProgramsReadThemWith) {
  const struct {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"", {}},
      {u"   \t ", {}},
      {u"prog", {u"prog"}},
      {u"  prog  a   b ", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" /s", {u"C:\\Program Files\\x.exe", u"/s"}},
      {u"C:\\dir\\x.exe \"a b\" c", {u"C:\\dir\\x.exe", u"a b", u"c"}},
      // The program keeps its backslashes, also before a quote.
      {u"\"C:\\dir\\\\\" next", {u"C:\\dir\\\\", u"next"}},
      {u"p a\\\\\\b", {u"p", u"a\\\\\\b"}},             // backslashes alone are plain
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},          // 2n + quote: n, then a quoted part
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},             // 2n+1 + quote: n and a literal quote
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},               // "" inside quotes
      {u"p \"\" x", {u"p", u"", u"x"}},                 // an empty quoted argument
      {u"p a\"b c\"d e", {u"p", u"ab cd", u"e"}},
      {u"p /s \"C:\\a b\\file.dll\"", {u"p", u"/s", u"C:\\a b\\file.dll"}},
      {u"p ; rm -rf / `x` $(y) | z", {u"p", u";", u"rm", u"-rf", u"/", u"`x`", u"$(y)", u"|", u"z"}},
      {u"p \"unterminated arg", {u"p", u"unterminated arg"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.args) << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
