/*
 * Walks the line once with a single index, first for the program name and then for the other
 * arguments, whose quote state and backslash runs decide where each one ends.
 */
#include "WindowsCommandLine.h"

namespace {
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
}  // namespace

std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) return args;

  // The program.
  std::u16string program;
  if (line[i] == u'"') {
    ++i;
    while (i < line.size() && line[i] != u'"') program.push_back(line[i++]);
    if (i < line.size()) ++i;  // the closing quote
  }
  // Text that follows the closing quote up to the next blank still joins the program, without its
  // quotes.
  while (i < line.size() && !IsBlank(line[i])) {
    if (line[i] != u'"') program.push_back(line[i]);
    ++i;
  }
  args.push_back(std::move(program));

  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        // Three backslashes and a quote give count 3, so 3 / 2 = 1 backslash and a literal quote.
        size_t count = 0;
        while (i < line.size() && line[i] == u'\\') {
          ++count;
          ++i;
        }
        if (i < line.size() && line[i] == u'"') {
          arg.append(count / 2, u'\\');
          if (count % 2) {
            arg.push_back(u'"');
            ++i;
          }
          // an even count leaves the quote to the code below
        } else {
          arg.append(count, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(line[i++]);
    }
    // A lone pair of quotes arrives here as an empty argument and is kept.
    args.push_back(std::move(arg));
  }
  return args;
}
