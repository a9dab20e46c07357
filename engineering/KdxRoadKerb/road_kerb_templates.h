// Stand-in for the KdxRoadKerb library's views: the pavement, kerb, temporary kerb, intersection
// and quick-profile views. Each template is made by its factory function; the caller owns it until
// it is added to the application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class URoadKerbDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(URoadKerbDocument)
};

class UPavementView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UPavementView)
};
class UKerbView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UKerbView)
};
class UTempKerbView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UTempKerbView)
};
class UIntersectionView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UIntersectionView)
};
class UTempKerbQuickProfileView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UTempKerbQuickProfileView)
};

inline constexpr std::uint32_t kPavementViewInitialTemplateId = 27307;
kdxutils::UDocTemplate* PavementViewInitialTemplate();
inline constexpr std::uint32_t kKerbViewInitialTemplateId = 27317;
kdxutils::UDocTemplate* KerbViewInitialTemplate();
inline constexpr std::uint32_t kTempKerbViewInitialTemplateId = 27318;
kdxutils::UDocTemplate* TempKerbViewInitialTemplate();
inline constexpr std::uint32_t kIntersectionViewInitialTemplateId = 27319;
kdxutils::UDocTemplate* IntersectionViewInitialTemplate();
inline constexpr std::uint32_t kTempKerbViewQuickProfileInitialTemplateId = 27327;
kdxutils::UDocTemplate* TempKerbViewQuickProfileInitialTemplate();

}  // namespace kdx
