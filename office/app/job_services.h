// What the application does for the engineering libraries with the job behind the active view:
// the active-job lookup, and the naming rules of its exports and imports.
#pragma once

#include <string>
#include <string_view>

namespace kdx {
class USurveyDoc;
class USurveyView;
}  // namespace kdx

namespace office {

class KdrxDoc;

// The active job: the active view pane's view (an engineering view), its document, that
// document's survey data, and the job document that holds them. Members stay null from the first
// step that fails.
struct ActiveJob {
  kdx::USurveyDoc* survey = nullptr;
  KdrxDoc* job = nullptr;
  kdx::USurveyView* view = nullptr;
};
ActiveJob FindActiveJob();

// The extension an export format writes (".dwg", ".rvd", ".kqz", ".xml", ".xml"); "" outside 1-5.
std::u16string_view ExportExtension(int format);
// The export's target: `folder` joined with the file name (the job's title when empty), cut at a
// dot of its name part, plus the format's extension.
std::u16string ExportTargetPath(std::u16string_view folder, std::u16string_view fileName, std::u16string_view jobTitle,
                                int format);
// The project archive's name for a job title: the title when it ends in ".rvp" (any case), else
// the title with "rvp" (after a trailing dot) or ".rvp" appended.
std::u16string ProjectArchiveName(std::u16string_view title);

enum class ImportKind { kNone, kKqz, kDwg, kRvd };
// The importer for a path by its extension (without case); kNone for another extension, an
// extension longer than 15 characters or a name longer than 259.
ImportKind ImportKindOf(std::u16string_view path);

}  // namespace office
