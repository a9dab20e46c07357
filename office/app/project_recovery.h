// Jobs left behind by a run that ended without closing them: their working folders ("$HXO..." in
// the jobs' temporary folder) still hold the working copy, the job database and "ProjectName.txt"
// (first line: the job's path; its write time: when the job was last saved there). The scan lists
// them for the recovery dialog; a recovered job is packed into a job archive of the user's choice.
//
// A job's working folder holds its files itself (no sub-folder): the folder is the record's
// working path.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace office {

struct ProjectFileRecovery {
  std::u16string workingPath;    // the left-over working folder
  std::u16string projectName;    // the first line of its "ProjectName.txt"
  std::int64_t lastSaved = 0;    // the write time of "ProjectName.txt", seconds since 1970
  std::u16string lastSavedText;  // filled by the dialog
};

// True when the folder holds no entry (a folder that cannot be read counts as not empty).
bool IsFolderEmpty(const std::u16string& folder);

// The record of one working folder: empty project name when it holds no "ProjectName.txt" or
// its first line is empty (such a folder is not offered).
ProjectFileRecovery MakeProjectFileRecovery(const std::u16string& workingFolder);

// Empties `records` and fills it with the working folders of `tempFolder` (real folders whose
// name contains "$HXO", case-sensitive) that name their job, leaving out the folders in `inUse`
// (the working folders of jobs open in this run), in the order of the folders' names.
// Unreadable folders and files are skipped.
void ScanRecoverableProjects(const std::u16string& tempFolder, const std::set<std::u16string>& inUse,
                             std::vector<ProjectFileRecovery>& records);

// The last-saved time as the dialog shows it: local time, "%A, %d-%b-%Y,%I:%M:%S %p"; empty
// when it cannot be formatted.
std::u16string FormatLastSaved(std::int64_t time);

// The files a recovered job is packed from and their names in the archive: every regular file of
// the folder except "*.ldb" (extension compared with case) and "ProjectName.txt"; a name with
// "_tmp" at index 2 or later is cut there (the working copy "site_tmp1.kdx11" becomes
// "site.kdx11"; without an extension it gets ".kdx6"). Sorted by name.
struct RecoveryEntries {
  std::vector<std::u16string> files;
  std::vector<std::u16string> names;
};
RecoveryEntries ListRecoveryEntries(const std::u16string& folder);
// The name a working-folder file gets in the archive (see above).
std::u16string RecoveryEntryName(const std::u16string& fileName);

// Packs the folder into a job archive at `target`, replacing it in one step (the archive is made
// in the temporary folder first). A database that the killed run left with its write-ahead log or
// a hot journal beside it is settled first, so that the archive carries its last commits in the
// database file itself. False when a database cannot be settled, a file cannot be read or the
// target not written; the target then stays as it was.
bool PackRecoveryFolder(const std::u16string& folder, const std::u16string& target);

}  // namespace office
