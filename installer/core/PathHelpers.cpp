/*
 * Matches, splits and decodes text, resolves relative paths and formats sizes. The functions share
 * no state: each works on its arguments and hands its result back by value or through an out
 * pointer. Resolving a relative path is the one longer route: leading parent references are
 * counted and cut off, the base climbs one folder for each, and the remainder is joined on.
 */
#include "PathHelpers.h"

#include <cstdio>
#include <string>

using instpath::IsPathSeparator;

bool PathHasExtension(const CQvsStringW& path, const CQvsStringW& extension) {
  if (extension.IsEmpty()) return false;
  const CQvsStringW ext = extension.GetAt(0) == u'.' ? extension.Mid(1) : extension;
  if (ext.IsEmpty() || path.GetLength() <= ext.GetLength()) return false;
  // The length check above leaves at least one character before the extension, so at - 1 is a
  // valid index. ".txt" alone matches, "txt" does not.
  const int at = path.GetLength() - ext.GetLength();
  return path.GetAt(at - 1) == u'.' && path.Mid(at).CompareNoCase(ext) == 0;
}

int FindTextNoCase(const CQvsStringW& text, const CQvsStringW& part, int start) {
  if (start < 0) return -1;
  CQvsStringW t(text), p(part);
  t.MakeLower();
  p.MakeLower();
  if (start + p.GetLength() > t.GetLength()) return -1;
  return t.Find(p.c_str(), start);
}

bool StartsWithNoCase(const CQvsStringW& text, const CQvsStringW& prefix) {
  return text.GetLength() >= prefix.GetLength() && text.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

void SplitText(const CQvsStringW& text, const char16_t* separators, CQvsStringArray* list) {
  int pos = 0;
  while (pos >= 0) {
    CQvsStringW token = text.Tokenize(separators, pos);
    // A negative pos after the call means no token was found; leaving here keeps that result out
    // of the list.
    if (pos < 0) break;
    list->Add(token);
  }
}

bool DecodeUtf8(const uint8_t* bytes, const uint8_t* end, CQvsStringW* text) {
  std::u16string out;
  out.reserve(static_cast<size_t>(end - bytes));
  bool complete = true;
  while (bytes < end) {
    uint32_t cp = *bytes++;
    if (cp >= 0xC0) {
      // The lead byte decides how many bytes follow, and the mask drops its length bits: 0xC3 0xA9
      // gives 3 << 6 | 0x29 = 0xE9.
      const int more = cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
      cp &= more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
      for (int i = 0; i < more && complete; ++i) {
        if (bytes >= end) complete = false;
        else cp = cp << 6 | (*bytes++ & 0x3F);
      }
      // Drops only the cut-off character; the text before it is still stored below.
      if (!complete) break;
    }
    if (cp > 0x10FFFF) {
      out += static_cast<char16_t>(0xFFFD);
    } else if (cp > 0xFFFF) {
      // Beyond 16 bits a surrogate pair is needed: 0x1F600 leaves 0xF600, giving 0xD83D and
      // 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  *text = CQvsStringW(std::u16string_view(out));
  return complete;
}

bool ContainsText(const CQvsStringArray& list, const CQvsStringW& text) {
  for (const CQvsStringW& entry : list) {
    if (entry == text) return true;
  }
  return false;
}

int StripLeadingParentRefs(const CQvsStringW& path, CQvsStringW* rest) {
  int count = 0;
  int pos = 0;
  while (path.Mid(pos, 2) == CQvsStringW(u"..")) {
    ++count;
    pos += 2;
    if (pos < path.GetLength() && IsPathSeparator(path.GetAt(pos))) ++pos;
  }
  // Without a leading ".." the out text stays untouched, so the caller must go on with the
  // original path, as ResolveRelativePath does.
  if (count > 0) *rest = path.Mid(pos);
  return count;
}

CQvsStringW ResolveRelativePath(const CQvsStringW& base, const CQvsStringW& relative) {
  // A colon in second place marks a drive path, which is already absolute.
  if (base.IsEmpty() || (relative.GetLength() > 1 && relative.GetAt(1) == u':')) return relative;
  CQvsStringW rest;
  const int ups = StripLeadingParentRefs(relative, &rest);
  if (ups == 0) return JoinPath(base, relative);
  CQvsStringW folder = base;
  // A base given with a trailing separator names the folder itself.
  while (!folder.IsEmpty() && IsPathSeparator(folder.GetAt(folder.GetLength() - 1))) folder = folder.Left(folder.GetLength() - 1);
  for (int i = 0; i < ups; ++i) folder = instpath::GetFolder(folder);
  return JoinPath(folder, rest);
}

CQvsStringW FormatByteSize(uint64_t size, int decimals, bool allowBytes) {
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 2;
  CQvsStringW text;
  if (size < 1024 && allowBytes) {
    text.Format(u"%d %s", static_cast<int>(size), InstXlate(u"bytes").c_str());
    return text;
  }
  const uint32_t high = static_cast<uint32_t>(size >> 32);
  const uint32_t low = static_cast<uint32_t>(size);
  double value;
  const char16_t* unit;
  // GB starts at 0x40000000 and MB at 0x100000. Sizes under 1024 reach the kB branch when bytes
  // are not allowed: 512 with one decimal gives "0.5 kB".
  if (high != 0 || low > 0x3FFFFFFF) {
    value = static_cast<double>(size) / (1 << 30);
    unit = u"GB";
  } else if (low <= 0xFFFFF) {
    value = static_cast<double>(size) / (1 << 10);
    unit = u"kB";
  } else {
    value = static_cast<double>(size) / (1 << 20);
    unit = u"MB";
  }
  text.Format(u"%.*f %s", decimals, value, InstXlate(unit).c_str());
  return text;
}

bool IsHexText(const CQvsStringW& text) {
  if (text.IsEmpty()) return false;
  for (char16_t c : text.View()) {
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!hex) return false;
  }
  return true;
}
