/*
 * Composes banner file names by screen kind; the IsAvailable check also bounds the kind to 0-3,
 * which keeps the later format[kind] in range.
 */
#include "Banner.h"

CQvsStringW ScreenKindSuffix(int kind) {
  switch (kind) {
    case 0: return u"_ppcV";
    case 1: return u"_qvga";
    case 2: return u"_pc";
    case 3: return u"_ppcH";
    default: return CQvsStringW();
  }
}

CQvsStringW Banner::GetFileName(int kind, bool withExtension) const {
  if (!IsAvailable(kind)) return CQvsStringW();
  CQvsStringW name = baseName + ScreenKindSuffix(kind);
  if (withExtension) name += format[kind] != 0 ? u".bmp" : u".jpeg";
  return name;
}
