/*
 * Splits, joins, compares and checks paths as text, taking "/" and "\" as equal separators; of
 * these functions, MakeAbsolutePath alone depends on the current folder. The functions on string
 * views return pieces of the caller's text, those on CQvsStringW return strings of their own. The
 * two groups see extensions differently: ExtensionOf takes the last dot of the name, while
 * FindExtension, on which GetFileTitle and GetExtension rest, knows two double endings and ignores
 * a leading dot. SplitPath and MakePath together replace one name by another in MakeSiblingPath.
 */
#include "qvs_fs_path.h"

#include <filesystem>

#include "paths.h"
#include "utf.h"

namespace qvs_text {

int TextLength(const char16_t* text) {
  if (text == nullptr) return 0;
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace qvs_text

qvs_text::CQvsStringW ToWindowsPath(const qvs_text::CQvsStringW& path) {
  qvs_text::CQvsStringW result(path);
  result.Replace(u'/', u'\\');
  return result;
}

namespace qvs_fs {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool EndsWithNoCase(const CQvsStringW& path, const char16_t* ending) {
  const int n = qvs_text::TextLength(ending);
  return path.GetLength() >= n && path.Right(n).CompareNoCase(ending) == 0;
}

}  // namespace

bool IsPathSeparator(const char16_t* c) { return c != nullptr && IsSeparator(*c); }
bool IsPathSeparator(char16_t c) { return IsSeparator(c); }

// The result points into the caller's text and lives no longer than it. A path that ends in a
// separator gives an empty name.
std::u16string_view FileNameOf(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return path.substr(i);
  }
  return path;
}

// Looks for the dot in the name only, so "a.b/c" has no extension. The dot is included: "x.tar.gz"
// gives ".gz", and ".profile" is all extension.
std::u16string_view ExtensionOf(std::u16string_view path) {
  const std::u16string_view name = FileNameOf(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view{} : name.substr(dot);
}

std::u16string_view FileTitleOf(std::u16string_view path) {
  const std::u16string_view name = FileNameOf(path);
  return name.substr(0, name.size() - ExtensionOf(name).size());
}

// "a/b" gives "a"; both "/a" and a bare "a" give an empty text.
std::u16string_view FolderOf(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) return path.substr(0, i - 1);
  }
  return {};
}

std::u16string_view WithoutExtension(std::u16string_view path) {
  return path.substr(0, path.size() - ExtensionOf(path).size());
}

// Puts exactly one separator at the seam: "a/" and "\b" give "a/b". A separator at the start of
// `b` does not make it replace `a`.
std::u16string JoinPath(std::u16string_view a, std::u16string_view b) {
  if (a.empty()) return std::u16string(b);
  if (b.empty()) return std::u16string(a);
  const bool a_ends = IsSeparator(a.back());
  const bool b_starts = IsSeparator(b.front());
  std::u16string out(a);
  if (a_ends && b_starts) {
    out += b.substr(1);
  } else {
    if (!a_ends && !b_starts) out += u'/';
    out += b;
  }
  return out;
}

CQvsStringW JoinPath(const CQvsStringW& a, const CQvsStringW& b) {
  return CQvsStringW(std::u16string_view(JoinPath(a.View(), b.View())));
}

std::u16string WithTrailingSeparator(std::u16string_view folder, char16_t separator) {
  std::u16string out(folder);
  // An empty folder stays empty, because a lone separator would turn it into the root.
  if (!out.empty() && !IsSeparator(out.back())) out += separator;
  return out;
}

// Only a leading separator counts, so "C:\x" is not absolute here.
bool IsAbsolutePath(std::u16string_view path) { return !path.empty() && IsSeparator(path[0]); }

// Removes "." and ".." by text alone, without following links. If the current folder cannot be
// determined, the path is only normalized and may stay relative.
std::u16string MakeAbsolutePath(std::u16string_view path) {
  if (path.empty()) return {};
  const std::string posix = platform::paths::ToPosixPath(path);
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(posix, ec);
  if (ec) p = posix;
  std::string text = p.lexically_normal().string();
  // lexically_normal keeps a trailing "/" of a folder path; a file path never has one.
  if (text.size() > 1 && text.back() == '/' && !IsSeparator(path.back())) text.pop_back();
  return platform::text::U16(text);
}

namespace {
char16_t FoldPathChar(char16_t c) { return c == u'\\' ? u'/' : qvs_text::QvsToLower(c); }
}  // namespace

bool PathEqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && PathStartsWithNoCase(a, b);
}

// Compares characters, not components: "/data/ab" starts with "/data/a". To test for a folder, the
// prefix must end in a separator.
bool PathStartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (FoldPathChar(text[i]) != FoldPathChar(prefix[i])) return false;
  }
  return true;
}

bool IsSafePathComponent(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F || IsSeparator(c) || c == u':') return false;
  }
  return true;
}

bool IsSafeRelativePath(std::u16string_view path, const RelativePathPolicy& policy) {
  if (path.empty()) return policy.allow_empty_path;
  if (IsSeparator(path[0])) return false;
  // Strict components refuse every ":" themselves, so the drive letter needs this test only in the
  // other mode.
  if (!policy.strict_components && path.size() >= 2 && path[1] == u':') return false;
  size_t start = 0;
  // The "<=" gives a trailing separator one more turn: "a/" is checked as "a" and then as an empty
  // component, which strict mode refuses and the other accepts.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::u16string_view component = path.substr(start, end - start);
    if (policy.strict_components ? !IsSafePathComponent(component) : component == u"..") return false;
    start = end + 1;
  }
  return true;
}

int FindLastPathSeparator(const CQvsStringW& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i) {
    if (IsSeparator(path.GetAt(i))) return i;
  }
  return -1;
}

// Without a separator the search gives -1, so the name starts at 0.
int GetNameStart(const CQvsStringW& path) { return FindLastPathSeparator(path) + 1; }

// Returns the index of the dot, or the length when there is no extension. "map.shp.zip" has 11
// characters and gives 3, not the 7 of the last dot.
int FindExtension(const CQvsStringW& path) {
  const int length = path.GetLength();
  if (EndsWithNoCase(path, u".rvd.zip") || EndsWithNoCase(path, u".shp.zip")) return length - 8;
  const int dot = path.ReverseFind(u'.');
  // Refuses a dot in a folder name and one that begins the file name: ".profile" has no extension.
  if (dot < 0 || dot <= GetNameStart(path)) return length;
  return dot;
}

CQvsStringW GetFileName(const CQvsStringW& path) { return CQvsStringW(FileNameOf(path.View())); }

CQvsStringW GetFileTitle(const CQvsStringW& path) {
  const int start = GetNameStart(path);
  const int extension = FindExtension(path);
  if (extension < start) return path.Mid(start);
  return path.Mid(start, extension - start);
}

CQvsStringW GetFolder(const CQvsStringW& path) { return CQvsStringW(FolderOf(path.View())); }

// Keeps the root, which GetFolder loses: "/a" gives "/" here and an empty text there.
CQvsStringW GetFolderWithSeparator(const CQvsStringW& path) {
  const int last = FindLastPathSeparator(path);
  return last < 0 ? CQvsStringW() : path.Left(last + 1);
}

CQvsStringW GetExtension(const CQvsStringW& path) {
  const int extension = FindExtension(path);
  if (extension + 1 >= path.GetLength()) return CQvsStringW();
  return path.Mid(extension + 1);
}

CQvsStringW AddTrailingSeparator(const CQvsStringW& path) {
  return CQvsStringW(std::u16string_view(WithTrailingSeparator(path.View(), u'\\')));
}

CQvsStringW RemoveTrailingSeparator(const CQvsStringW& path) {
  // Adding first means one character can be cut in either case: "a" and "a\" both give "a". A lone
  // separator is kept.
  CQvsStringW result = AddTrailingSeparator(path);
  if (result.GetLength() > 1) return result.Left(result.GetLength() - 1);
  return result;
}

// Assembles in a local string, so `out` is not changed before all the parts have been read.
// Surplus separators at the seams are tolerated and folded at the end.
void MakePath(CQvsStringW& out, const char16_t* drive, const char16_t* folder, const char16_t* name,
              const char16_t* extension) {
  CQvsStringW result;
  if (drive != nullptr) result += drive;
  if (folder != nullptr) {
    if (!result.IsEmpty()) result += u'\\';
    result += folder;
  }
  if (name != nullptr) {
    if (!result.IsEmpty()) result += u'\\';
    result += name;
  }
  if (extension != nullptr && extension[0] != 0) {
    if (extension[0] != u'.') result += u'.';
    result += extension;
  }
  result.Replace(u'/', u'\\');
  // One pass only halves a run: four "\" become two, and the next pass leaves one.
  while (result.Replace(u"\\\\", u"\\") > 0) {
  }
  out = result;
}

// "C:\a\b.txt" gives "C:", "/a/", "b" and ".txt". The folder keeps its closing separator, and the
// separators come out as "/".
void SplitPath(const CQvsStringW& path, CQvsStringW& drive, CQvsStringW& folder, CQvsStringW& name,
               CQvsStringW& extension) {
  // Copied before the outputs are emptied, so `path` may be one of them.
  CQvsStringW rest(path);
  rest.Replace(u'\\', u'/');
  drive.Empty();
  folder.Empty();
  name.Empty();
  extension.Empty();
  if (const int colon = rest.Find(u':'); colon >= 0) {
    drive = rest.Left(colon + 1);
    rest = rest.Mid(colon + 1);
  }
  const int dot = rest.ReverseFind(u'.');
  if (dot >= 0 && dot > rest.ReverseFind(u'/')) {
    extension = rest.Mid(dot);
    rest = rest.Left(dot);
  }
  const int slash = rest.ReverseFind(u'/');
  if (slash < 0) {
    name = rest;
    rest.Empty();
  } else {
    name = rest.Mid(slash + 1);
    rest = rest.Left(slash + 1);
  }
  folder = rest;
}

void MakeSiblingPath(const char16_t* path, const char16_t* name, CQvsStringW& out) {
  if (path == nullptr || path[0] == 0) {
    out = name;
    return;
  }
  CQvsStringW drive, folder, title, extension;
  SplitPath(CQvsStringW(path), drive, folder, title, extension);
  // The new name brings its own extension, so none is passed: "C:\a\b.txt" with "c.ini" gives
  // "C:\a\c.ini".
  MakePath(out, drive, folder, name, nullptr);
}

CQvsStringW CompactPath(IQvsTextExtent* window, const char16_t* path, bool keepFileName) {
  CQvsStringW text = ToWindowsPath(CQvsStringW(path));
  // A text that already holds "..." is taken as shortened and is not cut again.
  if (text.Find(u"...") >= 0) return text;
  if (!keepFileName) text = GetFolder(text);
  bool trailing = false;
  if (text.GetLength() > 2 && text.GetAt(text.GetLength() - 1) == u'\\') {
    text = text.Left(text.GetLength() - 1);
    trailing = true;
  }
  // Stays false without a window, without text or without usable width; a "\" cut off above is
  // then not put back.
  bool measured = false;
  if (window != nullptr && !text.IsEmpty()) {
    const int clientWidth = window->GetClientWidth();
    // Leaves a tenth of the width free: 200 gives 180.
    const int available = clientWidth - clientWidth / 10;
    if (available > 0) {
      measured = true;
      int width = window->GetTextWidth(text);
      int position = 0;
      int dots = -1;  // index of the "\" in front of "..." once a component was shortened
      // Shortens from the left until the text fits. "C:\alpha\beta\x.txt" becomes
      // "C:\...\beta\x.txt" and, if still too wide, "C:\...\x.txt"; after that nothing is left to
      // remove and the loop ends, even if the text is too wide.
      while (width > available) {
        if (dots < 0) {
          const int start = text.Find(u'\\', position);
          if (start < 0) break;
          const int end = text.Find(u'\\', start + 1);
          if (end < 0) break;  // the last component stays
          if (end - start - 1 < 3) {
            position = start + 1;  // a short name, or the empty one of a leading "\\"
            continue;
          }
          text.Delete(start + 1, end - start - 1);
          text.Insert(start + 1, u"...");
          dots = start;
        } else {
          const int from = dots + 4;  // the "\" after "..."
          const int next = text.Find(u'\\', from + 1);
          if (next < 0) break;
          // Removes the next component together with the "\" before it, so the "\" after it now
          // follows the dots and `dots` stays valid.
          text.Delete(from, next - from);
        }
        width = window->GetTextWidth(text);
      }
    }
  }
  if (trailing && measured) text += u'\\';
  return text;
}

}  // namespace qvs_fs
