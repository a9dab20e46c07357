/*
 * Builds the document templates for the symbol and line-style library views. Both pair
 * UServiceDocument with a view class of their own, and the IMPLEMENT_DYNCREATE lines define the
 * runtime class data that RUNTIME_CLASS passes to the template.
 */
#include "service_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(UServiceDocument, UDocument)
IMPLEMENT_DYNCREATE(USymbolLibView, ULibraryView)
IMPLEMENT_DYNCREATE(ULineStyleLibView, ULibraryView)

kdxutils::UDocTemplate* SymbolLibInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kSymbolLibInitialTemplateId, RUNTIME_CLASS(UServiceDocument),
                                       RUNTIME_CLASS(USymbolLibView), u"Symbol Library");
}

kdxutils::UDocTemplate* LineStyleLibInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kLineStyleLibInitialTemplateId, RUNTIME_CLASS(UServiceDocument),
                                       RUNTIME_CLASS(ULineStyleLibView), u"Line Style Library");
}

}  // namespace kdx
