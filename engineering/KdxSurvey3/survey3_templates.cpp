/*
 * Makes the split survey, manual entry and cut/fill editors available as library templates. The
 * macros register one shared document class and the view classes for creation at run time, and the
 * factories hand those runtime classes to MakeLibraryTemplate with an id and a title. The
 * factories keep no state and no pointer to what they return, so they can be called in any order.
 */
#include "survey3_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

// RUNTIME_CLASS in the factories refers to the class objects defined by these macros. A new view
// needs DECLARE_DYNCREATE in its class and a matching line here, with its direct base as the
// second argument, because runtime type checks follow that link.
IMPLEMENT_DYNCREATE(USurvey3Document, UDocument)
IMPLEMENT_DYNCREATE(USurveySplitterView, ULibraryView)
IMPLEMENT_DYNCREATE(UManualEntryView, ULibraryView)
IMPLEMENT_DYNCREATE(UManualPointEntryView, ULibraryView)
IMPLEMENT_DYNCREATE(UManualDeedEntryView, ULibraryView)
IMPLEMENT_DYNCREATE(UManualRoadEntryView, ULibraryView)
IMPLEMENT_DYNCREATE(UManualTraverseEntryView, ULibraryView)
IMPLEMENT_DYNCREATE(UCutFillView, ULibraryView)

kdxutils::UDocTemplate* InitialSurveySplitterViewTemplate() {
  return kdxutils::MakeLibraryTemplate(kInitialSurveySplitterViewTemplateId, RUNTIME_CLASS(USurvey3Document),
                                       RUNTIME_CLASS(USurveySplitterView), u"Survey Splitter");
}

kdxutils::UDocTemplate* ManualEntryViewInitialTemplate() {
  // The view's runtime class has the same C++ type whichever view is named, so the compiler does
  // not notice an id or title paired with the wrong view. Keep the three in step when adding a
  // template.
  return kdxutils::MakeLibraryTemplate(kManualEntryViewInitialTemplateId, RUNTIME_CLASS(USurvey3Document),
                                       RUNTIME_CLASS(UManualEntryView), u"Manual Entry");
}

kdxutils::UDocTemplate* ManualPointEntryViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kManualPointEntryViewInitialTemplateId, RUNTIME_CLASS(USurvey3Document),
                                       RUNTIME_CLASS(UManualPointEntryView), u"Manual Point Entry");
}

kdxutils::UDocTemplate* ManualDeedEntryViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kManualDeedEntryViewInitialTemplateId, RUNTIME_CLASS(USurvey3Document),
                                       RUNTIME_CLASS(UManualDeedEntryView), u"Manual Deed Entry");
}

kdxutils::UDocTemplate* ManualRoadEntryViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kManualRoadEntryViewInitialTemplateId, RUNTIME_CLASS(USurvey3Document),
                                       RUNTIME_CLASS(UManualRoadEntryView), u"Manual Road Entry");
}

kdxutils::UDocTemplate* ManualTraverseEntryViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kManualTraverseEntryViewInitialTemplateId, RUNTIME_CLASS(USurvey3Document),
                                       RUNTIME_CLASS(UManualTraverseEntryView), u"Manual Traverse Entry");
}

kdxutils::UDocTemplate* CutFillViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kCutFillViewInitialTemplateId, RUNTIME_CLASS(USurvey3Document),
                                       RUNTIME_CLASS(UCutFillView), u"Cut/Fill");
}

}  // namespace kdx
