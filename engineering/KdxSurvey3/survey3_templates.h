// Stand-in for the KdxSurvey3 library's views: the survey editors: the split survey view, the
// manual entry views and the cut/fill view. Each template is made by its factory function; the
// caller owns it until it is added to the application.
#pragma once

#include <cstdint>

#include "library_template.h"

namespace kdx {

class USurvey3Document : public kdxutils::UDocument {
  DECLARE_DYNCREATE(USurvey3Document)
};

class USurveySplitterView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(USurveySplitterView)
};
class UManualEntryView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UManualEntryView)
};
class UManualPointEntryView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UManualPointEntryView)
};
class UManualDeedEntryView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UManualDeedEntryView)
};
class UManualRoadEntryView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UManualRoadEntryView)
};
class UManualTraverseEntryView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UManualTraverseEntryView)
};
class UCutFillView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UCutFillView)
};

inline constexpr std::uint32_t kInitialSurveySplitterViewTemplateId = 27301;
kdxutils::UDocTemplate* InitialSurveySplitterViewTemplate();
inline constexpr std::uint32_t kManualEntryViewInitialTemplateId = 27320;
kdxutils::UDocTemplate* ManualEntryViewInitialTemplate();
inline constexpr std::uint32_t kManualPointEntryViewInitialTemplateId = 27321;
kdxutils::UDocTemplate* ManualPointEntryViewInitialTemplate();
inline constexpr std::uint32_t kManualDeedEntryViewInitialTemplateId = 27322;
kdxutils::UDocTemplate* ManualDeedEntryViewInitialTemplate();
inline constexpr std::uint32_t kManualRoadEntryViewInitialTemplateId = 27323;
kdxutils::UDocTemplate* ManualRoadEntryViewInitialTemplate();
inline constexpr std::uint32_t kManualTraverseEntryViewInitialTemplateId = 27324;
kdxutils::UDocTemplate* ManualTraverseEntryViewInitialTemplate();
inline constexpr std::uint32_t kCutFillViewInitialTemplateId = 27325;
kdxutils::UDocTemplate* CutFillViewInitialTemplate();

}  // namespace kdx
