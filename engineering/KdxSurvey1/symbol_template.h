// Stand-in for the survey options library's symbol view and its template.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class USymbolDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(USymbolDocument)
};
class USymbolView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(USymbolView)
};

inline constexpr std::uint32_t kSymbolInitialTemplateId = 27305;
// The caller owns it until it is added to the application.
kdxutils::UDocTemplate* SymbolInitialTemplate();

}  // namespace kdx
