// Splitting a Windows command line into its arguments, so that a program can be started from an
// argument list instead of through a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a command line by the rules Windows programs read their command line with:
// - the first argument (the program) runs to the next blank or tab, or, when it begins with a
//   double quote, to the next double quote; backslashes are plain characters in it;
// - the other arguments are separated by blanks and tabs outside double quotes; a double quote
//   starts or ends a quoted part; 2n backslashes before a double quote give n backslashes (and
//   the quote starts or ends a quoted part), 2n+1 give n backslashes and a literal double quote;
//   backslashes before anything else are plain; inside a quoted part "" gives one literal double
//   quote.
// An empty or blank command line gives no arguments.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view commandLine);
