// Stand-in for the KdxReport library's views: the report view. Each template is made by its
// factory function; the caller owns it until it is added to the application.
#pragma once

#include <cstdint>

#include "library_template.h"
#include "report_window.h"

namespace kdx {


class UReportView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(UReportView)
};

inline constexpr std::uint32_t kReportInitialTemplateId = 27314;
kdxutils::UDocTemplate* ReportInitialTemplate();

}  // namespace kdx
