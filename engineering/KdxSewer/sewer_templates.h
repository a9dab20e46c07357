// Stand-in for the KdxSewer library's views: the sewer and trench views. Each template is made by
// its factory function; the caller owns it until it is added to the application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class USewersDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(USewersDocument)
};

class USewerView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(USewerView)
};
class UTrenchView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UTrenchView)
};

inline constexpr std::uint32_t kSewerViewInitialTemplateId = 27310;
kdxutils::UDocTemplate* SewerViewInitialTemplate();
inline constexpr std::uint32_t kTrenchViewInitialTemplateId = 27311;
kdxutils::UDocTemplate* TrenchViewInitialTemplate();

}  // namespace kdx
