/*
 * Registers a document class and a view class for creation at run time and pairs them in the
 * template its factory function returns.
 */
#include "drawings_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(UDrawingsDocument, UDocument)
IMPLEMENT_DYNCREATE(UDrawingView, ULibraryView)

kdxutils::UDocTemplate* DrawingInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kDrawingInitialTemplateId, RUNTIME_CLASS(UDrawingsDocument),
                                       RUNTIME_CLASS(UDrawingView), u"Drawing");
}

}  // namespace kdx
