// Stand-in for the KdxDrain library's views: the drainage and drainage-surface views. Each
// template is made by its factory function; the caller owns it until it is added to the
// application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class UDrainageDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(UDrainageDocument)
};

class UDrainView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UDrainView)
};
class UDrainSurfaceView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UDrainSurfaceView)
};

inline constexpr std::uint32_t kDrainViewInitialTemplateId = 27308;
kdxutils::UDocTemplate* DrainViewInitialTemplate();
inline constexpr std::uint32_t kSurfaceViewInitialTemplateId = 27309;
kdxutils::UDocTemplate* SurfaceViewInitialTemplate();

}  // namespace kdx
