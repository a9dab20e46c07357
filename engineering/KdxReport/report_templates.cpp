/*
 * Builds the report template, pairing UReportView with UReportDocument, whose run-time class is
 * implemented in report_window.cpp.
 */
#include "report_templates.h"

namespace kdx {

using kdxutils::ULibraryView;

IMPLEMENT_DYNCREATE(UReportView, ULibraryView)

kdxutils::UDocTemplate* ReportInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kReportInitialTemplateId, RUNTIME_CLASS(UReportDocument),
                                       RUNTIME_CLASS(UReportView), u"Report");
}

}  // namespace kdx
