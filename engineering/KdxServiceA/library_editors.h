// The editors of the symbol and line-style libraries, as the program settings open them: an item
// of a library file to edit, or a new item for it. Stand-in: the calls are recorded
// (engineering/recorder).
#pragma once

#include <string>

namespace kdx {

class USymbolLibDoc {
 public:
  static void EditLibSymbol(const std::u16string& library, const std::u16string& item);
  static void NewLibSymbol(const std::u16string& library);
};

class ULineStyleLibDoc {
 public:
  static void EditLibLineStyle(const std::u16string& library, const std::u16string& item);
  static void NewLibLineStyle(const std::u16string& library);
};

}  // namespace kdx
