/*
 * Builds the document templates for the sewer and trench views. Both use USewersDocument and
 * differ in id, view class and title; the IMPLEMENT_DYNCREATE lines define the runtime class data
 * that RUNTIME_CLASS refers to.
 */
#include "sewer_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(USewersDocument, UDocument)
IMPLEMENT_DYNCREATE(USewerView, ULibraryView)
IMPLEMENT_DYNCREATE(UTrenchView, ULibraryView)

kdxutils::UDocTemplate* SewerViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kSewerViewInitialTemplateId, RUNTIME_CLASS(USewersDocument),
                                       RUNTIME_CLASS(USewerView), u"Sewer");
}

kdxutils::UDocTemplate* TrenchViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kTrenchViewInitialTemplateId, RUNTIME_CLASS(USewersDocument),
                                       RUNTIME_CLASS(UTrenchView), u"Trench");
}

}  // namespace kdx
