/*
 * Registers the editor document and its two views for creation at run time and builds one template
 * for each view, both on UNeditDocument.
 */
#include "nedit_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(UNeditDocument, UDocument)
IMPLEMENT_DYNCREATE(UNReportView, ULibraryView)
IMPLEMENT_DYNCREATE(UNeditView, ULibraryView)

kdxutils::UDocTemplate* NReportInitialTemplate() {
  // Unlike the text editor, this template also passes a resource-style name after its title.
  return kdxutils::MakeLibraryTemplate(kNReportInitialTemplateId, RUNTIME_CLASS(UNeditDocument),
                                       RUNTIME_CLASS(UNReportView), u"Report Editor", u"NREPORTDOCTEMPLATE");
}

kdxutils::UDocTemplate* NeditInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kNeditInitialTemplateId, RUNTIME_CLASS(UNeditDocument),
                                       RUNTIME_CLASS(UNeditView), u"Text Editor");
}

}  // namespace kdx
