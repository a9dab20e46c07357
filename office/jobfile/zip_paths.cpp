/*
 * Splits, joins and compares path text without touching the disk, apart from MakeAbsolutePath,
 * which asks for the current folder. The splitting functions return views into the caller's text,
 * which must outlive them. FileNameOf is the base: ExtensionOf searches within its result, and the
 * title and extension-less forms are cut by the extension's length.
 */
#include "zip_paths.h"

#include <glib.h>

#include <filesystem>

#include "utf.h"

namespace jobfile {

std::u16string MakeAbsolutePath(std::u16string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(ToPosixPath(path), ec);
  // If the current folder cannot be determined, the path is still normalised but stays relative.
  if (ec) p = ToPosixPath(path);
  // ".." is resolved as text, without looking at links: "/a/b/../c" becomes "/a/c". "/a/b/."
  // becomes "/a/b/", and the next step removes that slash because the input did not end in a
  // separator.
  std::string text = p.lexically_normal().string();
  // lexically_normal keeps a trailing "/" of a folder path; a file path never has one.
  if (text.size() > 1 && text.back() == '/' && !IsPathSeparator(path.back())) text.pop_back();
  return platform::text::U16(text);
}

bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && IsPathSeparator(path[0]); }

std::u16string_view FileNameOf(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return path.substr(i);
  }
  return path;
}

// Searching only the last component keeps a dot in a folder name out: "v1.2/readme" has no
// extension. The last dot counts, so "a.tar.gz" gives ".gz", and ".profile" is all extension with
// an empty title.
std::u16string_view ExtensionOf(std::u16string_view path) {
  const std::u16string_view name = FileNameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view{} : name.substr(dot);
}

std::u16string_view FileTitleOf(std::u16string_view path) {
  const std::u16string_view name = FileNameOf(path);
  return name.substr(0, name.size() - ExtensionOf(name).size());
}

// "/a" and "a" both give an empty parent, so the result does not tell the root from no folder.
// "a/b/" gives "a/b".
std::u16string_view ParentOf(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return path.substr(0, i - 1);
  }
  return {};
}

std::u16string_view WithoutExtension(std::u16string_view path) {
  return path.substr(0, path.size() - ExtensionOf(path).size());
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string out = WithTrailingSeparator(folder);
  out += name;
  return out;
}

std::u16string WithTrailingSeparator(std::u16string_view folder) {
  std::u16string out(folder);
  // Empty text stays empty, because a lone "/" would turn a relative path into one below the root.
  // JoinPath with an empty folder thus returns just the name.
  if (!out.empty() && !IsPathSeparator(out.back())) out += u'/';
  return out;
}

char16_t LowerChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // Half of a surrogate pair is not a character by itself, so it has no lower case and is kept.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const gunichar lower = g_unichar_tolower(c);
  return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

namespace {
char16_t FoldPathChar(char16_t c) { return c == u'\\' ? u'/' : LowerChar(c); }
}  // namespace

bool PathEqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // With equal lengths, the prefix test covers the whole text.
  return a.size() == b.size() && PathStartsWithNoCase(a, b);
}

// Compares characters, not components: "/job" is a prefix of "/jobs". To test for a folder, pass
// the prefix with its trailing separator. An empty prefix matches everything.
bool PathStartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldPathChar(text[i]) != FoldPathChar(prefix[i])) return false;
  }
  return true;
}

bool IsSafeEntryPath(std::u16string_view name) {
  if (name.empty() || IsPathSeparator(name[0])) return false;
  if (name.size() >= 2 && name[1] == u':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsPathSeparator(name[end])) ++end;
    // Compares whole components, so "a/../b" is refused at its second one while "a..b" passes.
    if (name.substr(start, end - start) == u"..") return false;
    // After the last component `end` equals the size, so `start` moves past it and the loop ends.
    // A trailing separator gives one more, empty component, for which substr at the size is still
    // valid.
    start = end + 1;
  }
  return true;
}

}  // namespace jobfile
