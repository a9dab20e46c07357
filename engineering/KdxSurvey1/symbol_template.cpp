/*
 * Registers the symbol document and view for creation at run time and pairs them in a library
 * template titled "Symbol".
 */
#include "symbol_template.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(USymbolDocument, UDocument)
IMPLEMENT_DYNCREATE(USymbolView, ULibraryView)

kdxutils::UDocTemplate* SymbolInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kSymbolInitialTemplateId, RUNTIME_CLASS(USymbolDocument),
                                       RUNTIME_CLASS(USymbolView), u"Symbol");
}

}  // namespace kdx
