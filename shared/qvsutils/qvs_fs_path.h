// Path text: name, title, folder and extension of a path, joining and splitting, separators, the
// "\" form of a path, and shortening a path for display. No file access.
//
// Both "\" and "/" separate folders in every operation. The endings ".rvd.zip" and ".shp.zip"
// (any case) count as one extension; any other name has at most one extension, the text after its
// last ".".
#pragma once

#include <string>
#include <string_view>

#include "qvs_string.h"

namespace qvs_text {

// Number of UTF-16 units before the NUL; 0 for null.
int TextLength(const char16_t* text);

}  // namespace qvs_text

// A copy of the path with every "/" replaced by "\"; nothing else changes.
qvs_text::CQvsStringW ToWindowsPath(const qvs_text::CQvsStringW& path);

// Measures text for CompactPath: the dialog kit gives an adapter for one of its windows.
class IQvsTextExtent {
 public:
  virtual ~IQvsTextExtent() = default;
  // Width of the window's client area, in pixels.
  virtual int GetClientWidth() = 0;
  // Width of the text in the window's font, in pixels.
  virtual int GetTextWidth(const qvs_text::CQvsStringW& text) = 0;
};

namespace qvs_fs {

using qvs_text::CQvsStringW;

// True for "\" or "/" (false for null).
bool IsPathSeparator(const char16_t* c);
bool IsPathSeparator(char16_t c);

// --- Path text as views: the one set of helpers for every layer's path text ---

// The last component (name and extension); the whole text when there is no separator.
std::u16string_view FileNameOf(std::u16string_view path);
// The extension of the last component with its dot (the text from its last "."); empty when
// the name has no ".". (GetExtension below applies the product's own rules for file types.)
std::u16string_view ExtensionOf(std::u16string_view path);
// The last component without ExtensionOf.
std::u16string_view FileTitleOf(std::u16string_view path);
// Everything before the last separator; empty when there is none.
std::u16string_view FolderOf(std::u16string_view path);
// The path without ExtensionOf its last component.
std::u16string_view WithoutExtension(std::u16string_view path);

// `b` when `a` is empty, `a` when `b` is empty; otherwise one separator between them ("/" when
// neither side has one, one of two when both have one).
std::u16string JoinPath(std::u16string_view a, std::u16string_view b);
CQvsStringW JoinPath(const CQvsStringW& a, const CQvsStringW& b);
// The text with `separator` appended unless it is empty or already ends with a separator.
std::u16string WithTrailingSeparator(std::u16string_view folder, char16_t separator = u'/');

// True for a path that begins with a separator.
bool IsAbsolutePath(std::u16string_view path);
// The path made absolute against the current folder, with "." and ".." resolved lexically and
// "/" as separator; a trailing separator stays only when the text had one. "" stays "".
std::u16string MakeAbsolutePath(std::u16string_view path);

// Equality and prefix tests without regard to case (QvsToLower); "\" and "/" count as the same.
bool PathEqualsNoCase(std::u16string_view a, std::u16string_view b);
bool PathStartsWithNoCase(std::u16string_view text, std::u16string_view prefix);

// True for a name that may become one component of a path: not empty, not "." or "..", no "/",
// "\" or ":" and no control character.
bool IsSafePathComponent(std::u16string_view name);
inline bool IsSafePathComponent(const CQvsStringW& name) { return IsSafePathComponent(name.View()); }

// What a relative path from outside (an archive entry, a package's file list) may hold before it
// is joined below a folder. ".." and a start at the root never pass.
struct RelativePathPolicy {
  bool allow_empty_path;      // an empty path names the folder itself
  bool strict_components;     // every component passes IsSafePathComponent; else only a drive
                              // ("C:") at the start is refused besides ".." and the root
};
// Names stored in an archive, extracted below a folder: "a//b" and "./a" pass, "" does not.
inline constexpr RelativePathPolicy kArchiveEntryPath{false, false};
// Relative paths of an installer package: "" passes; every component must be a safe name.
inline constexpr RelativePathPolicy kPackageRelativePath{true, true};

// The walk over the components of `path` ("\" and "/" both separate) under `policy`.
bool IsSafeRelativePath(std::u16string_view path, const RelativePathPolicy& policy);
// Index of the last separator; -1 when there is none or the path is empty.
int FindLastPathSeparator(const CQvsStringW& path);
// Index where the file name starts: one past the last separator, 0 when there is none.
int GetNameStart(const CQvsStringW& path);
// Index of the extension's "."; the path's length when there is no extension. A "." in a folder
// name or at the start of the name does not start an extension.
int FindExtension(const CQvsStringW& path);

CQvsStringW GetFileName(const CQvsStringW& path);  // from the name start to the end
CQvsStringW GetFileTitle(const CQvsStringW& path);  // the file name without its extension
CQvsStringW GetFolder(const CQvsStringW& path);  // text before the last separator; "" without one
// Text up to and including the last separator; "" without one.
CQvsStringW GetFolderWithSeparator(const CQvsStringW& path);
// Text after the extension's "." ("rvd.zip" for a double extension); "" when there is none.
CQvsStringW GetExtension(const CQvsStringW& path);

// The path with "\" appended unless it already ends with a separator; "" stays "".
CQvsStringW AddTrailingSeparator(const CQvsStringW& path);
// The path without its trailing separator, unless that would leave nothing ("/" stays "/").
CQvsStringW RemoveTrailingSeparator(const CQvsStringW& path);

// Joins the parts given (null parts are skipped): drive, then "\" + folder, "\" + name and
// "." + extension (no second "." when the extension starts with one). Every "/" becomes "\" and
// doubled "\" collapse into one (a leading pair too).
void MakePath(CQvsStringW& out, const char16_t* drive, const char16_t* folder, const char16_t* name,
              const char16_t* extension);

// Splits a path into drive (up to and including the first ":"), folder ("/" separators, with
// its trailing "/"), name and extension (with its ".").
void SplitPath(const CQvsStringW& path, CQvsStringW& drive, CQvsStringW& folder, CQvsStringW& name,
               CQvsStringW& extension);

// The path of `name` in the folder of `path` (drive and folder of `path` joined with `name` by
// MakePath); just `name` when `path` is null or empty.
void MakeSiblingPath(const char16_t* path, const char16_t* name, CQvsStringW& out);

// The path, in "\" form, shortened with "..." to fit 90% of the window's client width. Without
// `keepFileName` the last component is dropped first. A path that already holds "..." is returned
// unchanged. The last component is never removed, so the result may stay wider than the window.
// Without a window nothing is measured (and a trailing "\" is dropped).
CQvsStringW CompactPath(IQvsTextExtent* window, const char16_t* path, bool keepFileName);

}  // namespace qvs_fs
