/*
 * Opens a version-4 file into a fresh job and saves it by the common job routes. The version-4
 * file is a member, so it stays open after loading until the document closes.
 */
#include "kdrx4_doc.h"

#include "job_doc_util.h"
#include "qvs_fs_path.h"
#include "survey_doc.h"

namespace office {

IMPLEMENT_DYNCREATE(Kdrx4Doc, KdrxDoc)

bool Kdrx4Doc::OnOpenDocument(std::u16string_view pathView) {
  const std::u16string path(pathView);
  if (!KdrxDoc::OnNewDocument() || !m_V4File.Open(path)) return false;
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !LoadSurveyFromV4File(*survey, m_V4File)) return false;
  SetPathName(path, true);
  UpdatePropertyBar(*survey, 2);
  return true;
}

bool Kdrx4Doc::OnSaveDocument(std::u16string_view path) { return SaveJobFile(path, false); }

void Kdrx4Doc::OnCloseDocument() {
  m_V4File.Close();
  KdrxDoc::OnCloseDocument();
}

bool Kdrx4Doc::DoFileSave() {
  const std::u16string path = GetPathName();
  const std::u16string_view ext = qvs_fs::ExtensionOf(path);
  // A null path makes DoSave ask for a name; otherwise the job is saved under its present path.
  if (!IsWritableFile(path) || ext.empty() || qvs_fs::PathEqualsNoCase(ext, u".CRZ")) return DoSave(nullptr, true);
  return DoSave(path.c_str(), true);
}

}  // namespace office
