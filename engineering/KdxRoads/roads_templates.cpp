/*
 * Registers the road document and view for creation at run time and builds the template that joins
 * them under the title Road.
 */
#include "roads_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(URoadsDocument, UDocument)
IMPLEMENT_DYNCREATE(URoadView, ULibraryView)

kdxutils::UDocTemplate* RoadViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kRoadViewInitialTemplateId, RUNTIME_CLASS(URoadsDocument),
                                       RUNTIME_CLASS(URoadView), u"Road");
}

}  // namespace kdx
