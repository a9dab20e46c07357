// The job document's file life cycle: working copy, new job, opening a job archive or compound
// job file, saving and closing.
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "db_sqlite.h"
#include "job_archive.h"
#include "job_database_stream.h"
#include "job_files.h"
#include "job_host.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "kdx_settings.h"
#include "paths.h"
#include "survey_doc.h"
#include "utf.h"
#include "zip_files.h"

namespace office {
namespace fs = std::filesystem;
namespace stg = platform::storage;
using platform::text::U16;

namespace {

constexpr std::u16string_view kWorkingFolderPrefix = u"$HXO";
constexpr size_t kMaxTargetLength = 257;
// The working file is ours to write; others (the archive packer) may read it.
constexpr std::uint32_t kWorkingShare = stg::STGM_SHARE_DENY_WRITE;

fs::path Posix(std::u16string_view path) { return fs::path(platform::paths::ToPosixPath(path)); }

std::u16string TempFolder() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  return U16(dir.string());
}

std::u16string LowerExtension(std::u16string_view path) {
  std::u16string ext = U16(Posix(path).extension().string());
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

bool IsArchiveTarget(std::u16string_view path) {
  return LowerExtension(path) == u".rvp" || kdx::IsArchiveFile(std::u16string(path)) != 0;
}

// Can the target be written: an existing file opens for writing, a new one's folder is writable.
bool CanWriteTarget(std::u16string_view target) {
  const fs::path path = Posix(target);
  std::error_code ec;
  if (fs::exists(path, ec)) return ::access(path.c_str(), W_OK) == 0;
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return ::access(parent.c_str(), W_OK | X_OK) == 0;
}

void Tell(const std::u16string& text) { kdx::AppMessageBox(text, 0); }

}  // namespace

bool KdrxDoc::CreateWorkingStorage(const char16_t* path) {
  m_strArchiveDirectory.clear();
  m_lpRootStg.reset();
  DetachStorage();
  std::u16string folder;
  const std::u16string jobName = path ? std::u16string(path) : GetTitle();
  if (!kdx::CreateUniqueDirectory(TempFolder(), std::u16string(kWorkingFolderPrefix), folder, jobName)) return false;
  m_strArchiveDirectory = folder;
  std::u16string working;
  if (!jobfile::CopyToUniqueFile(path ? std::u16string_view(path) : u"untitled", folder, working, u"tmp", false))
    return false;
  stg::StoragePtr root;
  if (stg::StgCreateDocfile(working.c_str(), stg::STGM_CREATE | kWorkingShare | stg::STGM_READWRITE,
                            &root) != stg::S_OK)
    return false;
  m_strTempFileName = working;
  m_lpRootStg = root;
  AttachStorage(root);
  return true;
}

bool KdrxDoc::OpenJobDatabase() {
  m_pSQLiteDatabase = std::make_unique<kdx::UDBSQLite>();
  m_pSurveyDoc = std::make_unique<kdx::USurveyDoc>();
  if (m_strArchiveDirectory.empty()) return false;
  std::u16string dbPath = m_strArchiveDirectory;
  if (dbPath.back() != u'/') dbPath += u'/';
  dbPath += jobfile::kJobDatabaseName;
  if (!m_pSQLiteDatabase->openDB(dbPath)) return false;
  m_pSurveyDoc->SetDatabase(m_pSQLiteDatabase.get());
  return true;
}

void KdrxDoc::StartSaveTimers(bool reminder, bool autosave) {
  JobHost* host = GetJobHost();
  if (!host) return;
  if (reminder && kdx::GetAutoSaveFlag() && kdx::GetAutoSaveInterval() > 0)
    host->SetTimer(kSaveReminderTimer, static_cast<std::uint32_t>(kdx::GetAutoSaveInterval()) * 60000u);
  if (autosave && kdx::GetAutoActualSaveFlag() && kdx::GetDefaultAutoActualSaveInterval() > 0)
    host->SetTimer(kAutoSaveTimer, static_cast<std::uint32_t>(kdx::GetDefaultAutoActualSaveInterval()) * 60000u);
}

bool KdrxDoc::CreateJobModel(const char16_t* path) {
  if (!CreateWorkingStorage(path)) return false;
  OpenJobDatabase();
  OpenJobDatabases();
  m_pColourTable = std::make_unique<kdx::UColourTable>();
  m_pFontTable = std::make_unique<kdx::UFontTable>();
  CreateEntries();
  m_pColourTable->LoadFromLibrary();
  CreateAllDocuments();
  SeedFromDefaultJob();
  SyncSurveyCodeLibrary();
  if (!m_bTemplateVersion) {
    StartSaveTimers(true, true);
    BuildContainerIndex();
  }
  SetModified(0);
  m_bModelCreated = 1;
  return true;
}

bool KdrxDoc::OnNewDocument() {
  SetReadOnly(false);
  ChooseDefaultJob();
  if (!CDocument::OnNewDocument()) return false;
  return CreateJobModel(nullptr);
}

bool KdrxDoc::LoadVersion() {
  kdxutils::UStreamFile stream;
  if (!stream.OpenStream(kVersionStream, GetRootStorage())) return false;
  unsigned char bytes[4];
  if (!stream.Read(bytes, sizeof bytes)) return false;
  m_nVersion = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return m_nVersion >= kLowestOpenVersion && m_nVersion <= kCurrentVersion;
}

bool KdrxDoc::OpenWorkingFile(const std::u16string& working) {
  stg::StoragePtr root;
  if (stg::StgOpenStorage(working.c_str(), kWorkingShare | stg::STGM_READWRITE, &root) != stg::S_OK)
    return false;
  m_strTempFileName = working;
  m_lpRootStg = root;
  AttachStorage(root);
  return true;
}

bool KdrxDoc::ReportSaveError() {
  Tell(u"Error Saving Data - Data Not Saved. Close the job.");
  return true;
}

bool KdrxDoc::DoSave(const char16_t* path, bool replace) {
  if (!path || !*path) return false;  // the file prompt belongs to the program's main window
  const std::u16string target(path);
  if (!SaveJobFile(target, false)) return false;
  if (replace) SetPathName(target, true);
  return true;
}

bool KdrxDoc::SaveModified() {
  if (!IsModified()) return true;
  if (!GetPromptFileName()) return DoFileSave();
  return CDocument::SaveModified();
}

bool KdrxDoc::SaveJobFile(std::u16string_view targetView, bool automatic) {
  if (targetView.empty()) return false;
  const std::u16string target(targetView);
  m_bSameAsLoad = true;
  const bool isNewPath = target != GetPathName();
  m_strSaveDestPath = target;
  if (isNewPath) {
    if (target.size() > kMaxTargetLength) {
      Tell(u"File path and name exceeds the maximum length.");
      return false;
    }
    if (!CanWriteTarget(target)) {
      Tell(u"Access Denied");
      return false;
    }
  }
  if (LowerExtension(target) == u".rep") {
    Tell(u"Cannot Save Job as a Report");
    return false;
  }
  JobHost* host = GetJobHost();
  const bool stopReminder = !automatic && kdx::GetAutoSaveFlag();
  if (stopReminder && host) host->KillTimer(kSaveReminderTimer);
  // The stopped timers run again on every way out.
  struct Restart {
    KdrxDoc* doc;
    bool automatic;
    ~Restart() { doc->StartSaveTimers(!automatic, automatic); }
  } restart{this, automatic};

  kdx::UAppUIMgr::SetTextProgBar(0, u"Saving Project");
  if (!SaveAllDocuments()) {
    ReportSaveError();
    return false;
  }
  kdx::UAppUIMgr::SetTextProgBar(10, nullptr);
  JobTableDoc* tables = GetEntry(1);
  if (tables && tables->GetStorage()) {
    if ((m_pFontTable && !m_pFontTable->Save(std::u16string(kFontsStream), *tables->GetStorage())) ||
        (m_pColourTable && !m_pColourTable->Save(std::u16string(kColoursStream), *tables->GetStorage()))) {
      ReportSaveError();
      return false;
    }
  }
  if (m_pSQLiteDatabase && m_pSQLiteDatabase->isOpen() && !m_pSQLiteDatabase->saveSettings()) {
    ReportSaveError();
    return false;
  }
  kdxutils::UStreamFile version;
  const unsigned char bytes[4] = {static_cast<unsigned char>(m_nVersion), static_cast<unsigned char>(m_nVersion >> 8),
                                  static_cast<unsigned char>(m_nVersion >> 16),
                                  static_cast<unsigned char>(m_nVersion >> 24)};
  const bool versionWritten = version.CreateStream(kVersionStream, GetRootStorage(),
                                                   stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_WRITE) &&
                              version.Write(bytes, sizeof bytes);
  version.Close();
  if (!versionWritten || !SaveJobDetails() || !SaveJobSettings() || !CommitAllDocuments()) {
    ReportSaveError();
    return false;
  }
  m_bSameAsLoad = true;
  m_bRemember = true;
  kdx::UAppUIMgr::SetTextProgBar(80, nullptr);
  bool result = true;
  if (!automatic) {
    result = WriteJobFile(target);
    SetModified(result ? 0 : 1);
  }
  kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
  return result;
}

bool KdrxDoc::WriteJobFile(std::u16string_view target) {
  const bool isNewPath = target != GetPathName();
  if (IsArchiveTarget(target)) return WriteJobArchiveFile(target, isNewPath);
  const std::u16string backup =
      !isNewPath && kdx::GetCopyBeforeSaveFlag() ? jobfile::GetBackupFilePath(target) : std::u16string();
  // A snapshot of the working copy beside it is what replaces the job file.
  std::u16string snapshot;
  if (!jobfile::CopyToUniqueFile(u"snapshot.kdx11", m_strArchiveDirectory, snapshot, u"save", false) ||
      !jobfile::SnapshotFile(m_strTempFileName, snapshot) || !EmbedJobDatabase(snapshot, m_pSQLiteDatabase.get())) {
    Tell(u"Failed to write " + std::u16string(target) + u". \nTry later or Save as another file.");
    return false;
  }
  const bool replaced = jobfile::ReplaceFileSafely(snapshot, target, backup);
  std::error_code ec;
  fs::remove(Posix(snapshot), ec);
  if (!replaced) {
    Tell(u"Failed to write " + std::u16string(target) + u". \nTry later or Save as another file.");
    return false;
  }
  m_ArchiveInfo.m_strProjectName.clear();
  m_ArchiveInfo.m_strTempArchivePath.clear();
  m_ArchiveInfo.m_Attachments.clear();
  return true;
}

bool KdrxDoc::WriteJobArchiveFile(std::u16string_view target, bool isNewPath) {
  jobfile::JobArchiveContent content;
  content.project_name = m_ArchiveInfo.m_strProjectName.empty() ? U16(Posix(target).stem().string())
                                                                 : m_ArchiveInfo.m_strProjectName;
  content.job_file = m_strTempFileName;
  content.attachments = m_ArchiveInfo.m_Attachments;
  content.job_db = m_pSQLiteDatabase ? m_pSQLiteDatabase->path() : std::u16string();
  content.job_db_entry = std::u16string(jobfile::kJobDatabaseName);
  // The archive is packed beside the working copy, then put in place of the job file.
  std::u16string archive;
  if (!jobfile::CopyToUniqueFile(u"tmpzip.rvp", m_strArchiveDirectory, archive, u"pack", false) ||
      !jobfile::PackJobArchive(content, archive))
    return false;
  if (!m_ArchiveInfo.m_strTempArchivePath.empty() && m_ArchiveInfo.m_strTempArchivePath != archive) {
    std::error_code ec;
    fs::remove(Posix(m_ArchiveInfo.m_strTempArchivePath), ec);
  }
  m_ArchiveInfo.m_strTempArchivePath = archive;
  const std::u16string backup =
      !isNewPath && kdx::GetCopyBeforeSaveFlag() ? jobfile::GetBackupFilePath(target) : std::u16string();
  if (!jobfile::ReplaceFileSafely(archive, target, backup)) {
    Tell(u"Failed to write " + std::u16string(target) + u". \nTry later or Save as another file.");
    return false;
  }
  m_ArchiveInfo.m_strProjectName = content.project_name;
  return true;
}

void KdrxDoc::ReleaseWorkingCopy() {
  CloseJobDatabases();
  if (m_pSQLiteDatabase) m_pSQLiteDatabase->closeDB();
  m_pSurveyDoc.reset();
  m_pSQLiteDatabase.reset();
  m_lpRootStg.reset();
  DetachStorage();
  // Only a folder this job made (its name begins with "$HXO") is ever removed.
  if (!m_strArchiveDirectory.empty()) {
    const fs::path folder = Posix(m_strArchiveDirectory).lexically_normal();
    const std::string name = folder.has_filename() ? folder.filename().string() : folder.parent_path().filename().string();
    if (name.rfind("$HXO", 0) == 0) jobfile::DeleteFolderTree(m_strArchiveDirectory);
  }
  m_strArchiveDirectory.clear();
  m_strTempFileName.clear();
  m_ArchiveInfo.m_strTempArchivePath.clear();
}

void KdrxDoc::OnCloseDocument() {
  m_bClosing = 1;
  if (GetDocList()) GetDocList()->DeleteAll();
  m_Entries.fill(nullptr);
  FreeContainerIndex();
  ReleaseWorkingCopy();
  CDocument::OnCloseDocument();
}

}  // namespace office
