#include "import_docs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "db_transaction.h"
#include "framework_ids.h"
#include "job_doc_util.h"
#include "qvs_fs_path.h"
#include "job_file_forms.h"
#include "kdx_app.h"
#include "paths.h"
#include "survey1_options.h"
#include "survey_doc.h"
#include "win_app.h"

namespace office {
namespace {

constexpr int kPumpRounds = 500;
constexpr uint32_t kYesNoCancel = 3;
constexpr uint32_t kSaveFileHelpId = 0xF103;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;

void PumpMessages() {
  for (int i = 0; i < kPumpRounds; ++i) kdxutils::UDocument::PumpWaitingMessages();
}

}  // namespace

bool AskToSaveJob(KdrxDoc& doc) {
  if (!doc.IsModified()) return true;
  const int answer = kdx::AppMessageBox(u"Save File?", kYesNoCancel, kSaveFileHelpId);
  if (answer == kIdCancel) return false;
  if (answer == kIdYes) return doc.DoFileSave();
  return true;
}

bool SaveAsCurrentJob(KdrxDoc& doc, std::u16string_view path) {
  doc.SetVersion(kCurrentVersion);
  return doc.SaveJobFile(path, false);
}

bool ImportedJobDoc::OnSaveDocument(std::u16string_view path) { return SaveAsCurrentJob(*this, path); }

bool ImportedJobDoc::SaveModified() { return AskToSaveJob(*this); }

bool ImportedJobDoc::DoFileSave() {
  const std::u16string path = GetPathName();
  const std::u16string ext(qvs_fs::ExtensionOf(path));
  // Only a file this document wrote is written in place: the source file, and a job file that
  // merely has the name the import suggested, go through Save As.
  const bool inPlace = m_bWrotePathName && IsWritableFile(path) && !IsSourceExtension(ext.c_str());
  return DoSave(inPlace ? path.c_str() : nullptr, true);
}

bool ImportedJobDoc::DoSave(const char16_t* path, bool replace) {
  const bool ok = path && *path ? KdrxDoc::DoSave(path, replace) : CDocument::DoSave(nullptr, replace);
  if (ok && replace) m_bWrotePathName = true;
  return ok;
}

IMPLEMENT_DYNCREATE(UTervikDoc, KdrxDoc)

bool UTervikDoc::IsSourceExtension(const char16_t* extension) const { return jobfile::IsFieldJobExtension(extension); }

bool UTervikDoc::OnOpenDocument(std::u16string_view path) {
  if (!KdrxDoc::OnNewDocument()) return false;
  PumpMessages();
  kdx::USurveyDoc* survey = GetSurveyDocument();
  kdx::ImportTervikJob(std::u16string(path), survey ? survey->GetActiveOrFirstSurveyView() : nullptr, 0);
  // The job keeps no path until it is saved.
  return true;
}

IMPLEMENT_DYNCREATE(UAutoCADDoc, KdrxDoc)

bool UAutoCADDoc::IsSourceExtension(const char16_t* extension) const { return jobfile::IsDrawingExtension(extension); }

bool UAutoCADDoc::OnOpenDocument(std::u16string_view pathView) {
  if (!KdrxDoc::OnNewDocument()) return false;
  PumpMessages();
  std::u16string path(pathView);
  const std::u16string ext(qvs_fs::ExtensionOf(path));
  const std::u16string type = ext.empty() ? ext : ext.substr(1);
  kdx::USurveyDoc* survey = GetSurveyDocument();
  {
    kdx::UDBSQLiteTransaction transaction(survey);
    int count = 0;
    kdx::ImportAutoCAD(type, u"CL2", survey, survey ? survey->GetActiveOrFirstSurveyView() : nullptr, path, &count,
                       nullptr, 0.0, 0.0, false, 0);
  }
  // The job is named after the drawing, beside it; that name is only a suggestion (File Save
  // asks before writing there).
  const std::u16string source(pathView);
  SetPathName(source.substr(0, source.size() - ext.size()) + u".rvp", false);
  return true;
}

}  // namespace office
