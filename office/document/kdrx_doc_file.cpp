// The job document's file life cycle: working copy, new job, opening a job archive or compound
// job file, saving and closing.
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "db_sqlite.h"
#include "files.h"
#include "job_archive.h"
#include "job_database_stream.h"
#include "job_files.h"
#include "job_host.h"
#include "job_pictures_pair.h"
#include "job_doc_util.h"
#include "job_paths.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "kdx_settings.h"
#include "message_types.h"
#include "paths.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "program_setup.h"
#include "style_managers.h"
#include "survey_doc.h"
#include "utf.h"
#include "zip_files.h"

namespace office {
namespace fs = std::filesystem;
namespace stg = platform::storage;
using platform::text::U16;

namespace {

constexpr std::u16string_view kWorkingFolderPrefix = u"$HXO";
// The working file is ours to write; others (the archive packer) may read it.
constexpr std::uint32_t kWorkingShare = stg::STGM_SHARE_DENY_WRITE;

using jobpaths::IsArchiveTarget;
using jobpaths::Posix;

}  // namespace

bool KdrxDoc::CreateWorkingStorage(const char16_t* path) {
  m_strArchiveDirectory.clear();
  m_lpRootStg.reset();
  DetachStorage();
  std::u16string folder;
  const std::u16string jobName = path ? std::u16string(path) : GetTitle();
  if (!kdx::CreateUniqueDirectory(JobTempFolder(), std::u16string(kWorkingFolderPrefix), folder, jobName)) return false;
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
  CopyProgramSetupToJobSettings();
  CopyProgramSetupToJobDetails();
  if (kdx::IsQVSProduct()) m_JobSettings.m_dScalableSymbolSize = 1.0;
  OpenJobDatabases();
  OpenJobDatabase();
  m_pColourTable = std::make_unique<kdx::UColourTable>();
  m_pFontTable = std::make_unique<kdx::UFontTable>();
  m_pImageContainer = std::make_unique<kdx::UImageContainer>(0);
  // "Tables" and the tables below it, seeded from the libraries; the symbols and line styles.
  CreateEntries(1, 39);
  m_pColourTable->LoadFromLibrary();
  SeedStyleDefaults();
  SeedSurveyLibraryDefaults();
  CreateEntries(40, 41);
  CreateManagers();
  CreateAllDocuments();
  CreateEntries(42, 54);
  // The survey data draws its texts at the job's text scale.
  if (kdx::USurveyDoc* survey = GetSurveyDocument()) survey->SetTextScale(m_JobSettings.m_dTextScale);
  if (!m_bTemplateVersion) {
    ShowActiveJobWindowMaximised();
    StartSaveTimers(true, true);
    BuildContainerIndex();
  }
  SeedFromDefaultJob();
  WriteLayerTransTable();
  SyncSurveyCodeLibrary();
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

bool KdrxDoc::ReadVersion(std::uint32_t& version) {
  kdxutils::UStreamFile stream;
  if (!stream.OpenStream(kVersionStream, GetRootStorage())) return false;
  unsigned char bytes[4];
  if (!stream.Read(bytes, sizeof bytes)) return false;
  version = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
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
  const std::u16string full = DiskFullNote(u"", false);
  TellUser(u"Error Saving Data - Data Not Saved. Close the job." + (full.empty() ? u"" : u"\n" + full));
  return true;
}

std::u16string KdrxDoc::DiskFullNote(std::u16string_view target, bool archive) const {
  std::error_code ec;
  std::uint64_t bytes = 0;
  const auto add = [&](const std::u16string& file) {
    const std::uintmax_t size = fs::file_size(Posix(file), ec);
    if (!ec) bytes += size;
  };
  add(m_strTempFileName);
  if (!m_strArchiveDirectory.empty()) add(m_strArchiveDirectory + u"/" + std::u16string(jobfile::kJobDatabaseName));
  if (archive)
    for (const ZipItem& item : m_ArchiveInfo.m_Attachments) add(item.file_path);
  std::vector<std::u16string> folders{m_strArchiveDirectory};
  if (!target.empty()) {
    const fs::path parent = Posix(target).parent_path();
    folders.push_back(platform::text::U16(parent.empty() ? std::string(".") : parent.string()));
  }
  return jobfile::DiskFullSentence(folders, bytes);
}

void KdrxDoc::TellWriteFailed(std::u16string_view target, bool archive) {
  const std::u16string full = DiskFullNote(target, archive);
  TellUser(u"Failed to write " + std::u16string(target) + u". \n" + (full.empty() ? u"" : full + u"\n") +
           u"Try later or Save as another file.");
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
    if (!snapshot.empty()) platform::files::DeleteFile(snapshot);
    TellWriteFailed(target, false);
    return false;
  }
  const bool replaced = ReplaceJobAndPictures(snapshot, target, backup);
  std::error_code ec;
  fs::remove(Posix(snapshot), ec);
  if (!replaced) {
    TellWriteFailed(target, false);
    return false;
  }
  m_ArchiveInfo.m_strProjectName.clear();
  m_ArchiveInfo.m_strTempArchivePath.clear();
  m_ArchiveInfo.m_Attachments.clear();
  return true;
}

bool KdrxDoc::ReplaceJobAndPictures(const std::u16string& snapshot, std::u16string_view target,
                                    const std::u16string& backup) {
  const std::u16string working = kdx::UImageContainer::GetImageContainerFileName(m_strTempFileName);
  const std::u16string pictures = kdx::UImageContainer::GetImageContainerFileName(std::u16string(target));
  const std::u16string pending = PendingPicturesPath(pictures);
  const bool withPictures =
      m_pImageContainer && m_pImageContainer->GetSepFileLPStorage() && kdx::IsFileExisting(working);
  // An earlier save that ended between its two renames left the job's own pictures pending: they
  // take their place first, so that the pending name is free and the old pair stays whole.
  const bool hadJob = kdx::IsFileExisting(std::u16string(target));
  std::u16string oldPictures = hadJob ? PicturesOfJob(target, pictures) : std::u16string();
  if (oldPictures == pending) {
    if (platform::files::ReplaceFile(pending, pictures) != platform::kErrorSuccess) return false;
    oldPictures = pictures;
  }
  // Job and pictures carry one new generation; the new pictures wait under the pending name
  // until the job is in place, so that a crash at any point leaves one whole pair to open.
  const std::string generation = NewPicturesGeneration();
  if (!WritePicturesGeneration(snapshot, generation)) return false;
  if (withPictures) {
    std::u16string stamped;
    const bool ready = jobfile::CopyToUniqueFile(u"pictures.kdxi", m_strArchiveDirectory, stamped, u"save", false) &&
                       jobfile::SnapshotFile(working, stamped, false) && WritePicturesGeneration(stamped, generation) &&
                       jobfile::ReplaceFileSafely(stamped, pending, u"");
    if (!stamped.empty()) platform::files::DeleteFile(stamped);
    if (!ready) {
      platform::files::DeleteFile(pending);
      return false;
    }
  }
  // The backup pair is the old job with its own pictures.
  if (!backup.empty() && !oldPictures.empty() &&
      !jobfile::ReplaceFileSafely(oldPictures, jobfile::GetBackupFilePath(pictures), u"")) {
    platform::files::DeleteFile(pending);
    return false;
  }
  if (!jobfile::ReplaceFileSafely(snapshot, target, backup)) {
    platform::files::DeleteFile(pending);
    return false;
  }
  if (withPictures) {
    // The job is in place: its pictures follow. Should the rename fail, the open still finds
    // them under the pending name by their mark.
    if (platform::files::ReplaceFile(pending, pictures) != platform::kErrorSuccess)
      QvsLogPrintf(u"Saving a job: the pictures stay as %s", pending.c_str());
  } else {
    // A job without pictures of its own leaves none of an earlier file beside it.
    platform::files::DeleteFile(pictures);
    platform::files::DeleteFile(pending);
  }
  return true;
}

bool KdrxDoc::WriteJobArchiveFile(std::u16string_view target, bool isNewPath) {
  std::u16string preview;
  jobfile::JobArchiveContent content;
  // The archive is packed beside the working copy, then put in place of the job file.
  std::u16string archive;
  const bool packed = ArchiveContent(target, preview, content) &&
                      jobfile::CopyToUniqueFile(u"tmpzip.rvp", m_strArchiveDirectory, archive, u"pack", false) &&
                      jobfile::PackJobArchive(content, archive);
  if (!preview.empty()) platform::files::DeleteFile(preview);
  if (!packed) {
    if (!archive.empty()) platform::files::DeleteFile(archive);
    TellWriteFailed(target, true);
    return false;
  }
  if (!m_ArchiveInfo.m_strTempArchivePath.empty() && m_ArchiveInfo.m_strTempArchivePath != archive) {
    std::error_code ec;
    fs::remove(Posix(m_ArchiveInfo.m_strTempArchivePath), ec);
  }
  m_ArchiveInfo.m_strTempArchivePath = archive;
  const std::u16string backup =
      !isNewPath && kdx::GetCopyBeforeSaveFlag() ? jobfile::GetBackupFilePath(target) : std::u16string();
  while (!jobfile::ReplaceFileSafely(archive, target, backup)) {
    // The packed archive stays ready: the user may free the target (or room on its disk) and try
    // again.
    JobHost* host = GetJobHost();
    std::u16string message(
        XlateFormat(u"Failed to write {1}. \nPress Retry to try again or Cancel and Save as another file.",
                    std::u16string(target).c_str())
            .View());
    // A full disk is said on a line of its own after the first.
    if (const std::u16string full = DiskFullNote(target, true); !full.empty()) {
      const size_t line = message.find(u'\n');
      message.insert(line == std::u16string::npos ? message.size() : line + 1, full + u"\n");
    }
    const std::u16string retry(Xlate(u"Retry").View()), cancel(Xlate(u"Cancel").View());
    if (!host) {
      TellUser(message);
      return false;
    }
    if (host->CustomisedMessage(message, u"", retry, cancel) != platform::ui::kIdOk) return false;
  }
  m_ArchiveInfo.m_strProjectName = content.project_name;
  return true;
}

void KdrxDoc::ReleaseWorkingCopy() {
  CloseJobDatabases();
  if (m_pSQLiteDatabase) m_pSQLiteDatabase->closeDB();
  m_pSymbolManager.reset();
  m_pLineStyleManager.reset();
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
  NotifyJobClosing(*this);
  m_bClosing = 1;
  if (GetDocList()) GetDocList()->DeleteAll();
  m_Entries.fill(nullptr);
  FreeContainerIndex();
  ReleaseWorkingCopy();
  CDocument::OnCloseDocument();
}

}  // namespace office
