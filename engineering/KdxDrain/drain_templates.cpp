/*
 * Registers one document class and two view classes for creation at run time, and describes a
 * document template for each view. Both factory functions use the same document class and differ
 * in the view, the id and the text.
 */
#include "drain_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(UDrainageDocument, UDocument)
IMPLEMENT_DYNCREATE(UDrainView, ULibraryView)
IMPLEMENT_DYNCREATE(UDrainSurfaceView, ULibraryView)

kdxutils::UDocTemplate* DrainViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kDrainViewInitialTemplateId, RUNTIME_CLASS(UDrainageDocument),
                                       RUNTIME_CLASS(UDrainView), u"Drainage");
}

kdxutils::UDocTemplate* SurfaceViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kSurfaceViewInitialTemplateId, RUNTIME_CLASS(UDrainageDocument),
                                       RUNTIME_CLASS(UDrainSurfaceView), u"Drainage Surface");
}

}  // namespace kdx
