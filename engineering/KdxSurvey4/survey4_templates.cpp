/*
 * Registers the resurfacing document and view for creation at run time and pairs them in the
 * "Resurface Sections" library template.
 */
#include "survey4_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(USurvey4Document, UDocument)
IMPLEMENT_DYNCREATE(URssView, ULibraryView)

kdxutils::UDocTemplate* RssDocTemplate() {
  return kdxutils::MakeLibraryTemplate(kRssDocTemplateId, RUNTIME_CLASS(USurvey4Document), RUNTIME_CLASS(URssView),
                                       u"Resurface Sections");
}

}  // namespace kdx
