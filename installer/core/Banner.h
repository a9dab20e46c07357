// Banner images of the wizard in up to four screen variants, whose file names carry a suffix.
#pragma once

#include "InstTypes.h"

// 0 "_ppcV", 1 "_qvga", 2 "_pc", 3 "_ppcH"; empty for any other kind.
CQvsStringW ScreenKindSuffix(int kind);

class Banner {
 public:
  bool IsAvailable(int kind) const { return kind >= 0 && kind < 4 && available[kind]; }
  // BaseName + suffix of the kind (+ ".bmp" or ".jpeg" when asked); empty when not available.
  CQvsStringW GetFileName(int kind, bool withExtension) const;
  Ref<Banner> Clone() const { return std::make_shared<Banner>(*this); }

  CQvsStringW origPath;
  CQvsStringW baseName;
  CQvsStringW link;
  bool available[4] = {false, false, false, false};
  int format[4] = {0, 0, 0, 0};  // 0 JPEG, non-zero BMP
};
