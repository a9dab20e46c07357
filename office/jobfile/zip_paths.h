// Path text helpers of the zip code. Paths are UTF-16 and may use "\" and "/" as separators;
// they become POSIX paths only at the system call (ToPosixPath).
#pragma once

#include <string>
#include <string_view>

#include "paths.h"

namespace jobfile {

inline bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The UTF-8 POSIX form of a path: "\" becomes "/".
using platform::paths::ToPosixPath;

// The path made absolute against the current folder, with "." and ".." resolved lexically and
// "/" as separator. An empty path stays empty.
std::u16string MakeAbsolutePath(std::u16string_view path);

// True for a path that begins with a separator.
bool IsAbsolutePath(std::u16string_view path);

// The last component (file name and extension); the whole text when there is no separator.
std::u16string_view FileNameOf(std::u16string_view path);
// The extension of the last component, with its dot; empty when it has none.
std::u16string_view ExtensionOf(std::u16string_view path);
// The last component without its extension.
std::u16string_view FileTitleOf(std::u16string_view path);
// Everything before the last separator; empty when there is none.
std::u16string_view ParentOf(std::u16string_view path);
// The path without the extension of its last component.
std::u16string_view WithoutExtension(std::u16string_view path);

// folder + "/" + name, without doubling a separator that the folder already ends with.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);

// The text with a trailing separator ("/") unless it is empty or already ends with one.
std::u16string WithTrailingSeparator(std::u16string_view folder);

// Lower case of one UTF-16 unit by the Unicode simple mapping (a unit whose lower case lies
// outside the basic plane is kept).
char16_t LowerChar(char16_t c);

// Equality and prefix tests without regard to case; "\" and "/" count as the same character.
bool PathEqualsNoCase(std::u16string_view a, std::u16string_view b);
bool PathStartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

// True when an entry name may be written below a target folder: it is not empty, does not begin
// with a separator or a drive ("C:"), and has no ".." component (either separator).
bool IsSafeEntryPath(std::u16string_view name);

}  // namespace jobfile
