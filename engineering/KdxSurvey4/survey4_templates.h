// Stand-in for the KdxSurvey4 library's views: the resurfacing sections view. Each template is
// made by its factory function; the caller owns it until it is added to the application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class USurvey4Document : public kdxutils::UDocument {
  DECLARE_DYNCREATE(USurvey4Document)
};

class URssView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(URssView)
};

inline constexpr std::uint32_t kRssDocTemplateId = 27303;
kdxutils::UDocTemplate* RssDocTemplate();

}  // namespace kdx
