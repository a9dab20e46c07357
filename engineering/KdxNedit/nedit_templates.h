// Stand-in for the KdxNedit library's views: the report editor and the text editor views. Each
// template is made by its factory function; the caller owns it until it is added to the
// application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class UNeditDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(UNeditDocument)
};

class UNReportView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UNReportView)
};
class UNeditView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UNeditView)
};

inline constexpr std::uint32_t kNReportInitialTemplateId = 27315;
kdxutils::UDocTemplate* NReportInitialTemplate();
inline constexpr std::uint32_t kNeditInitialTemplateId = 27316;
kdxutils::UDocTemplate* NeditInitialTemplate();

}  // namespace kdx
