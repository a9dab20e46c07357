// Readers of the job archive for opening a job: the job's companion files, the survey-code
// database and the road separate files. Every file is written inside the folder it is given,
// under a plain file name; an entry whose name would leave it is not extracted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zip_item.h"

namespace jobfile {

inline constexpr std::u16string_view kSurveyCodeDatabaseName = u"SurveyCodes.db";

// Extracts the project's companion entries (P + ".kdxi", ".db", ".mdb", ".kdxd") beside the
// working file, each as the working file's path with that extension. Returns the paths written.
std::vector<std::u16string> ExtractJobCompanions(std::u16string_view archive, std::u16string_view project,
                                                 std::u16string_view working);

// Extracts the first survey-code database entry ("$CSVYCODES$" n "-" name) into the folder as
// `name`, or as `name` with the extension ".mdb" when the entry is of the older form. The path
// written, or empty when the archive has none or it failed.
std::u16string ExtractSurveyCodeDatabase(std::u16string_view archive, std::u16string_view folder,
                                         std::u16string_view name);

// Extracts every road separate file ("$HXO3RD$" n "-" name) into the folder under its name (made
// unique) and lists each as (path on disk, entry name).
void ExtractRoadFiles(std::u16string_view archive, std::u16string_view folder, std::vector<ZipItem>& items);

// The road file's own name in a road entry ("$HXO3RD$2-Main.rd" gives "Main.rd"); empty when the
// entry is no road entry or its name could not be a plain file name.
std::u16string RoadFileNameOf(std::u16string_view entry);

// True when every "$HXO3RD$" entry of `names` has an item of that entry name (case ignored)
// whose file exists.
bool AllRoadFilesExtracted(const std::vector<std::u16string>& names, const std::vector<ZipItem>& items);

// Extracts the archive's preview file (the first root entry whose name ends with ".prv", case
// ignored, with at least one character before it) to `target`; false when there is none or it
// could not be written.
bool ExtractArchivePreviewFile(std::u16string_view archive, std::u16string_view target);

}  // namespace jobfile
