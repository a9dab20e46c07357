#include "InstTypes.h"

#include "qvs_xlate.h"

CQvsStringW InstXlate(const char16_t* text) { return Xlate(text); }

namespace instpath {

bool IsPathSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

int FindLastPathSeparator(const CQvsStringW& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i) {
    if (IsPathSeparator(path.GetAt(i))) return i;
  }
  return -1;
}

CQvsStringW GetFolder(const CQvsStringW& path) {
  const int sep = FindLastPathSeparator(path);
  return sep < 0 ? CQvsStringW() : path.Left(sep);
}

CQvsStringW GetFileName(const CQvsStringW& path) {
  const int sep = FindLastPathSeparator(path);
  return sep < 0 ? path : path.Mid(sep + 1);
}

CQvsStringW GetFileTitle(const CQvsStringW& path) {
  CQvsStringW name = GetFileName(path);
  const int dot = name.ReverseFind(u'.');
  return dot < 0 ? name : name.Left(dot);
}

}  // namespace instpath
