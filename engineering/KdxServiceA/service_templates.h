// Stand-in for the KdxServiceA library's views: the symbol library and line-style library views.
// Each template is made by its factory function; the caller owns it until it is added to the
// application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class UServiceDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(UServiceDocument)
};

class USymbolLibView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(USymbolLibView)
};
class ULineStyleLibView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(ULineStyleLibView)
};

inline constexpr std::uint32_t kSymbolLibInitialTemplateId = 27312;
kdxutils::UDocTemplate* SymbolLibInitialTemplate();
inline constexpr std::uint32_t kLineStyleLibInitialTemplateId = 27313;
kdxutils::UDocTemplate* LineStyleLibInitialTemplate();

}  // namespace kdx
