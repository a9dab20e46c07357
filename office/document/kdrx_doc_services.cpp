// Services of the job document once its model exists: title, closing by the last view, the
// attribute database and survey-code library, the one-time fix-ups of opening, the default job
// and copying a job's tables into another, and the removal of a job's working folders.
#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "db_sqlite.h"
#include "db_transaction.h"
#include "atomic_file.h"
#include "files.h"
#include "job_doc_util.h"
#include "job_host.h"
#include "job_archive.h"
#include "job_file_access.h"
#include "job_files.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "kdx_settings.h"
#include "messages.h"
#include "paths.h"
#include "survey_doc.h"
#include "utf.h"
#include "view.h"
#include "win_app.h"
#include "zip_files.h"

namespace office {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSyncSurveyCodesBit = 0x10;
constexpr std::uint32_t kBreaklineFlagsBit = 0x100;
constexpr std::uint32_t kAttributesDisplayBit = 0x200;

// A copy of the file in a new working folder of its own (keeping its name); empty on failure.
std::u16string PrivateCopyOf(const std::u16string& file) {
  std::u16string folder;
  if (!kdx::CreateUniqueDirectory(JobTempFolder(), u"$HXO", folder, file)) return {};
  const std::u16string copy = folder + platform::text::U16(fs::path(platform::paths::ToPosixPath(file)).filename().string());
  if (platform::files::CopyFile(std::u16string_view(file), std::u16string_view(copy), false) != 0) {
    jobfile::DeleteFolderTree(folder);
    return {};
  }
  return copy;
}

}  // namespace

std::u16string GetJobDatabasePath(std::u16string_view jobFile) {
  const size_t slash = jobFile.find_last_of(u"/\\");
  const std::u16string folder = slash == std::u16string_view::npos ? u"" : std::u16string(jobFile.substr(0, slash + 1));
  return folder + std::u16string(jobfile::kJobDatabaseName);
}

void DeleteJobTempFolders(std::u16string_view file) {
  std::error_code ec;
  const fs::path temp = fs::weakly_canonical(fs::temp_directory_path(ec), ec);
  fs::path at = fs::path(platform::paths::ToPosixPath(file)).lexically_normal();
  for (int pass = 0; pass < 2; ++pass) {
    if (!at.has_parent_path() || at.parent_path() == at) return;
    const fs::path folder = at.parent_path();
    // The temporary folder and what lies above it are never touched; only a job's own working
    // folder (its name begins with "$HXO") is removed.
    if (fs::weakly_canonical(folder, ec) == temp) return;
    if (folder.filename().string().rfind("$HXO", 0) == 0 && fs::is_directory(fs::symlink_status(folder, ec)))
      jobfile::DeleteFolderTree(platform::text::U16(folder.string()));
    at = folder;
  }
}

void KdrxDoc::SetTitle(std::u16string_view title) {
  if (!title.empty()) CDocument::SetTitle(title);
  if (kdxutils::UDocList* list = GetDocList())
    for (UDocument* doc : list->Docs()) doc->SetTitle(title);
}

void KdrxDoc::OnChangedViewList() {
  // The application deletes documents left without views, with their working folders.
  if (GetViewCount() == 0) platform::ui::PostThreadMessage(kDeleteViewlessDocumentsMessage, 0, 0);
}

bool KdrxDoc::CanCloseFrame(platform::framework::CFrameWnd* frame) {
  // The frame that closes still holds its own views: only a view of the job in another frame
  // lets it go without the question.
  for (platform::framework::POSITION pos = GetFirstViewPosition(); pos;) {
    platform::framework::CView* view = GetNextView(pos);
    if (view && (!frame || view->GetParentFrame() != frame)) return true;
  }
  m_bClosing = 1;
  const bool go = SaveModified();
  m_bClosing = 0;
  if (!go) return false;
  m_bCloseConfirmed = 1;
  return true;
}

bool OpenJobSurveyData(KdrxDoc* doc, std::u16string_view path, std::vector<std::u16string>& tempFiles) {
  if (!doc) return false;
  // Read from a copy: an old job is upgraded there, never in the file being compared.
  std::u16string copy;
  const std::u16string folder = PrivateTempFolder();
  if (folder.empty() || !jobfile::CopyToUniqueFile(path, folder, copy, u"cmp", true)) {
    TellUser(u"Unable to Open File");
    return false;
  }
  tempFiles.push_back(copy);
  doc->SetTemplateVersion(true);
  return doc->OnOpenDocument(copy);
}

bool KdrxDoc::OpenJobDatabases() {
  m_pAttributeDatabase = std::make_unique<kdx::UDatabase>();
  if (m_strTempFileName.empty()) return false;
  m_pSurveyCodeLibrary = std::make_unique<kdx::USvyCodeLib>(true);
  if (m_bTemplateVersion) return true;
  m_pAttributeDatabase->OpenDatabase(
      m_strTempFileName,
      kdx::UDatabase::GetAttributesTableTableType() | kdx::UDatabase::GetAttributesDataTableType(), true);
  if (LoadSurveyCodeLibrary(m_strTempFileName)) m_nPointCodeToJobLibraryFlag = 2;
  return true;
}

void KdrxDoc::CloseJobDatabases() {
  if (m_pAttributeDatabase) m_pAttributeDatabase->CloseDatabase();
  m_pAttributeDatabase.reset();
  m_pSurveyCodeLibrary.reset();
}

int KdrxDoc::LoadSurveyCodeLibrary(const std::u16string& databasePath) {
  if (!m_pSurveyCodeLibrary || databasePath.empty()) return 0;
  bool changed = false;
  m_pSurveyCodeLibrary->LoadFromDB(databasePath, changed);
  if (!changed) return 0;
  SetModified(1);
  return 1;
}

void KdrxDoc::CheckSurveyCodeDatabase() {
  const std::u16string codes = kdx::UDatabase::GetSurveyCodeDatabaseFileName(m_strTempFileName);
  if (!kdx::IsFileExisting(codes)) m_nPointCodeToJobLibraryFlag = 1;
}

void KdrxDoc::SyncSurveyCodeLibrary() {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !m_pSurveyCodeLibrary) return;
  if (!(survey->GetFixUpFlags() & kSyncSurveyCodesBit)) {
    m_pSurveyCodeLibrary->UpdateDataRelatingJobLib(survey);
    survey->SetFixUpFlags(survey->GetFixUpFlags() | kSyncSurveyCodesBit);
    survey->SetModified(true);
  }
  if (m_pSurveyCodeLibrary->UpdateLayerData(survey)) m_pSurveyCodeLibrary->Save(false, true);
}

namespace {

// Runs a fix-up once per job: its bit in the survey data says it ran.
template <typename Fix>
void RunOnce(kdx::USurveyDoc* survey, std::uint32_t bit, Fix fix) {
  if (!survey) return;
  kdx::UDBSQLiteTransaction transaction(survey);
  if (survey->GetFixUpFlags() & bit) return;
  fix(*survey);
  survey->SetFixUpFlags(survey->GetFixUpFlags() | bit);
  survey->SetModified(true);
}

}  // namespace

void KdrxDoc::EnsureAttributesDisplayProperty() {
  RunOnce(GetSurveyDocument(), kAttributesDisplayBit, [](kdx::USurveyDoc& s) { s.UpdateAttributesDisplayProperty(); });
}

void KdrxDoc::EnsurePolylineBreaklineFlags() {
  RunOnce(GetSurveyDocument(), kBreaklineFlagsBit, [](kdx::USurveyDoc& s) { s.UpdatePolylinesBreaklineFlag(); });
}

void KdrxDoc::CopyDocument(kdxutils::UDocument* targetDoc) const {
  auto* target = dynamic_cast<KdrxDoc*>(targetDoc);
  if (!target) return;
  target->m_JobSettings = m_JobSettings;
  target->m_JobDetails = m_JobDetails;
  if (m_pColourTable && target->m_pColourTable) *target->m_pColourTable = *m_pColourTable;
  if (m_pFontTable && target->m_pFontTable) *target->m_pFontTable = *m_pFontTable;
  for (int number = 1; number <= 54; ++number) {
    const JobTableDoc* from = GetEntry(number);
    JobTableDoc* to = target->GetEntry(number);
    if (from && to) to->Table() = from->Table();
  }
  if (m_pImageContainer && target->m_pImageContainer) target->m_pImageContainer->CopyPictures(*m_pImageContainer);
  target->SetModified(1);
}

void KdrxDoc::ChooseDefaultJob() {
  m_strDefaultJobFile.clear();
  JobHost* host = GetJobHost();
  if ((host && host->IsCompressing()) || !kdx::GetNewJobWithTemplateFlag()) return;
  platform::framework::CWinApp* app = platform::framework::AfxGetApp();
  if (!app) return;
  std::u16string name = app->GetProfileString(u"", u"DefaultJobName");
  const size_t first = name.find_first_not_of(u" \t\r\n");
  const size_t last = name.find_last_not_of(u" \t\r\n");
  name = first == std::u16string::npos ? u"" : name.substr(first, last - first + 1);
  if (name.empty()) return;
  if (kdx::IsArchiveFile(name) ||
      platform::storage::StgIsStorageFile(name.c_str()) == platform::storage::S_OK)
    m_strDefaultJobFile = name;
}

void KdrxDoc::SeedFromDefaultJob() {
  if (m_strDefaultJobFile.empty()) return;
  const int version = kdx::GetVersionJob(m_strDefaultJobFile);
  if (version == -1) {
    TellUser(u"Default file is an obsolete v3.0 job file.");
    return;
  }
  if (version <= 0) return;
  if (jobfile::ProbeJobFileAccess(m_strDefaultJobFile) == jobfile::JobFileAccess::kNone) {
    TellUser(u"Default file cannot be accessed. It may be open.");
    return;
  }
  // The default job opens from a private copy into a document of its own, so that upgrading an
  // old one never touches the user's file.
  const std::u16string copy = PrivateCopyOf(m_strDefaultJobFile);
  auto* source = new KdrxDoc;
  source->SetTemplateVersion(true);
  const bool opened = !copy.empty() && source->OnOpenDocument(copy);
  if (opened) {
    source->CopyDocument(this);
    kdx::UDBSQLite* from = source->GetSQLiteDatabaseFromJob();
    kdx::UDBSQLite* to = GetSQLiteDatabaseFromJob();
    if (from && to && from->isOpen() && to->isOpen()) {
      // The survey data: the default job's database copied into this job's, then read again.
      const std::u16string path = to->path();
      sqlite3_backup* backup = sqlite3_backup_init(to->handle(), "main", from->handle(), "main");
      if (backup) {
        sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
      }
      to->closeDB();
      to->openDB(path);
    }
  }
  source->OnCloseDocument();
  if (!copy.empty()) DeleteJobTempFolders(copy);
  if (!opened) TellUser(u"Default file cannot be accessed. It may be open.");
  SetModified(0);
}

}  // namespace office
