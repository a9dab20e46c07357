#include "qvs_fs_path.h"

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

int FindLastPathSeparator(const CQvsStringW& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i) {
    if (IsSeparator(path.GetAt(i))) return i;
  }
  return -1;
}

int GetNameStart(const CQvsStringW& path) { return FindLastPathSeparator(path) + 1; }

int FindExtension(const CQvsStringW& path) {
  const int length = path.GetLength();
  if (EndsWithNoCase(path, u".rvd.zip") || EndsWithNoCase(path, u".shp.zip")) return length - 8;
  const int dot = path.ReverseFind(u'.');
  if (dot < 0 || dot <= GetNameStart(path)) return length;
  return dot;
}

CQvsStringW GetFileName(const CQvsStringW& path) { return path.Mid(GetNameStart(path)); }

CQvsStringW GetFileTitle(const CQvsStringW& path) {
  const int start = GetNameStart(path);
  const int extension = FindExtension(path);
  if (extension < start) return path.Mid(start);
  return path.Mid(start, extension - start);
}

CQvsStringW GetFolder(const CQvsStringW& path) {
  const int last = FindLastPathSeparator(path);
  return last < 0 ? CQvsStringW() : path.Left(last);
}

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
  if (path.IsEmpty() || IsSeparator(path.GetAt(path.GetLength() - 1))) return path;
  return path + u'\\';
}

CQvsStringW RemoveTrailingSeparator(const CQvsStringW& path) {
  CQvsStringW result = AddTrailingSeparator(path);
  if (result.GetLength() > 1) return result.Left(result.GetLength() - 1);
  return result;
}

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
  while (result.Replace(u"\\\\", u"\\") > 0) {
  }
  out = result;
}

void SplitPath(const CQvsStringW& path, CQvsStringW& drive, CQvsStringW& folder, CQvsStringW& name,
               CQvsStringW& extension) {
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
  MakePath(out, drive, folder, name, nullptr);
}

CQvsStringW CompactPath(IQvsTextExtent* window, const char16_t* path, bool keepFileName) {
  CQvsStringW text = ToWindowsPath(CQvsStringW(path));
  if (text.Find(u"...") >= 0) return text;
  if (!keepFileName) text = GetFolder(text);
  bool trailing = false;
  if (text.GetLength() > 2 && text.GetAt(text.GetLength() - 1) == u'\\') {
    text = text.Left(text.GetLength() - 1);
    trailing = true;
  }
  bool measured = false;
  if (window != nullptr && !text.IsEmpty()) {
    const int clientWidth = window->GetClientWidth();
    const int available = clientWidth - clientWidth / 10;
    if (available > 0) {
      measured = true;
      int width = window->GetTextWidth(text);
      int position = 0;
      int dots = -1;  // index of the "\" in front of "..." once a component was shortened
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
