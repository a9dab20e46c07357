#include "internal/client_files.h"

#include <string_view>

#include "files.h"
#include "job_doc_util.h"
#include "job_file_access.h"
#include "qvs_fs_path.h"

namespace office::automation {

namespace {

// Files that are no jobs of ours but that File Open takes: their importers read them.
bool IsImportedFile(std::u16string_view path) {
  for (std::u16string_view ext : {u".dwg", u".dxf", u".kqz"})
    if (HasExtensionNoCase(path, ext)) return true;
  return false;
}

}  // namespace

bool ClientPath(const AutoString& s, std::u16string& path) {
  if (!s.present) return false;
  const std::u16string text = s.text.substr(0, s.text.find(u'\0'));
  // Both separators stand for the root: a client may write either.
  if (text.empty() || (text[0] != u'/' && text[0] != u'\\')) return false;
  path = qvs_fs::MakeAbsolutePath(text);
  return true;
}

JobFileCheck CheckClientJobFile(const std::u16string& path) {
  JobFileCheck check;
  jobfile::JobFileReader job = jobfile::OpenJobFileForReading(path);
  if (!job) {
    check.error = job.error;
    check.reason = jobfile::JobFileOpenError(job, path);
    return check;
  }
  if (IsImportedFile(path)) return check;
  if (!jobfile::BeginsAsJobFile(job)) {
    check.error = platform::kErrorInvalidData;
    check.reason = u"Unable to Open File\n" + path + u"\nIt is not a job file.";
  }
  return check;
}

}  // namespace office::automation
