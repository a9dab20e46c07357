// Stand-in for the KdxDrawings library's views: the drawing (plot sheet) view. Each template is
// made by its factory function; the caller owns it until it is added to the application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class UDrawingsDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(UDrawingsDocument)
};

class UDrawingView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UDrawingView)
};

inline constexpr std::uint32_t kDrawingInitialTemplateId = 27302;
kdxutils::UDocTemplate* DrawingInitialTemplate();

}  // namespace kdx
