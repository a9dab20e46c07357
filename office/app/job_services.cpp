/*
 * Finds the job behind the active view pane and turns job titles, paths and format numbers into
 * file names or a choice of importer. Nothing is kept between calls: the application looks the
 * active job up afresh for each export or import, tests the members it needs, then applies the
 * naming rules here.
 */
#include "job_services.h"

#include "app_text.h"
#include "kdrx_doc.h"
#include "qvs_fs_path.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "uview.h"

namespace office {

ActiveJob FindActiveJob() {
  ActiveJob found;
  kdxutils::CViewPane* pane = kdxutils::CViewPane::GetActiveViewPane();
  if (!pane) return found;
  auto* view = dynamic_cast<kdxutils::UView*>(pane->GetView());
  if (!view) return found;
  kdxutils::UDocument* doc = view->GetDocument();
  if (!doc) return found;
  found.survey = doc->GetSurveyDocument();
  if (!found.survey) return found;
  // Null for a view of another kind, though survey and job may still be set, so callers test each
  // member they use.
  found.view = dynamic_cast<kdx::USurveyView*>(view);
  // The survey data's parent is the job: here the job document holds it itself.
  for (kdxutils::UDocument* up = doc; up && !found.job; up = up->GetParent()) found.job = dynamic_cast<KdrxDoc*>(up);
  return found;
}

std::u16string_view ExportExtension(int format) {
  switch (format) {
    case 1: return u".dwg";
    case 2: return u".rvd";
    case 3: return u".kqz";
    case 4:
    case 5: return u".xml";
    // ExportActiveJob takes the empty result as an unknown format and stops before writing.
    default: return u"";
  }
}

std::u16string ExportTargetPath(std::u16string_view folder, std::u16string_view fileName, std::u16string_view jobTitle,
                                int format) {
  std::u16string target = qvs_fs::JoinPath(folder, fileName.empty() ? jobTitle : fileName);
  const std::size_t dot = target.rfind(u'.');
  const std::size_t separator = target.find_last_of(u"/\\");
  // With format 1, "jobs.v2/Road" keeps its folder's dot (4 < 7) and gives "jobs.v2/Road.dwg", but
  // a title "Road 1.5" gives "Road 1.dwg".
  if (dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator)) target.resize(dot);
  return target + std::u16string(ExportExtension(format));
}

std::u16string ProjectArchiveName(std::u16string_view title) {
  std::u16string name(title);
  // Without the length test, size() - 4 would wrap for short titles and substr would throw.
  if (name.size() >= 4 && EqualsNoCase(std::u16string_view(name).substr(name.size() - 4), u".rvp")) return name;
  return name + (!name.empty() && name.back() == u'.' ? u"rvp" : u".rvp");
}

ImportKind ImportKindOf(std::u16string_view path) {
  const std::u16string_view name = qvs_fs::FileNameOf(path);
  const std::u16string_view extension = qvs_fs::ExtensionOf(path);
  // Lengths count UTF-16 units, the extension's including its dot.
  if (name.size() > 259 || extension.size() > 15) return ImportKind::kNone;
  if (EqualsNoCase(extension, u".kqz")) return ImportKind::kKqz;
  if (EqualsNoCase(extension, u".dwg")) return ImportKind::kDwg;
  if (EqualsNoCase(extension, u".rvd") || EqualsNoCase(extension, u".rvdzip")) return ImportKind::kRvd;
  return ImportKind::kNone;
}

}  // namespace office
