// Stand-in for the KdxRoads library's views: the road view. Each template is made by its factory
// function; the caller owns it until it is added to the application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class URoadsDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(URoadsDocument)
};

class URoadView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(URoadView)
};

inline constexpr std::uint32_t kRoadViewInitialTemplateId = 27306;
kdxutils::UDocTemplate* RoadViewInitialTemplate();

}  // namespace kdx
