// Opening a job: the open step (upgrading old job files, the write probe, the private working
// copy of a compound job file or the unpacked job archive) and the load that follows it.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "atomic_file.h"
#include "db_sqlite.h"
#include "files.h"
#include "image_container.h"
#include "job_archive.h"
#include "job_archive_extract.h"
#include "job_database_stream.h"
#include "job_doc_util.h"
#include "job_file_access.h"
#include "job_files.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "paths.h"
#include "program_setup.h"
#include "qvs_fs_path.h"
#include "survey_doc.h"
#include "utf.h"
#include "zip_files.h"

namespace office {
namespace stg = platform::storage;

namespace {

constexpr std::u16string_view kWorkingFolderPrefix = u"$HXO";
constexpr char16_t kUnableToOpen[] = u"Unable to Open File";
constexpr char16_t kProjectNameFile[] = u"ProjectName.txt";

// The working copy is ours: a job file the user keeps read-only still gives a writable copy.
void MakeOwnerWritable(const std::u16string& path) {
  const std::string file = platform::paths::ToPosixPath(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) ::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// A new working folder for the job file (into `folder`, set as soon as it exists) and a copy of
// the file in it, named from it. The file is read however others hold it (a writer that shares
// reading included). The copy is not synced to the disk: the user's file stays as it was, so a
// crash that loses the copy loses nothing, and a sync of a large job costs its open a visible wait.
bool MakeWorkingCopy(const std::u16string& source, std::u16string& folder, std::u16string& copy) {
  return kdx::CreateUniqueDirectory(JobTempFolder(), std::u16string(kWorkingFolderPrefix), folder, source) &&
         jobfile::CopyToUniqueFile(source, folder, copy, u"tmp", false) &&
         jobfile::SnapshotFile(source, copy, /*durable=*/false);
}

std::u16string JoinPath(const std::u16string& folder, std::u16string_view name) {
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path + std::u16string(name);
}

}  // namespace

bool KdrxDoc::OnOpenDocument(std::u16string_view path) {
  const std::u16string source(path);
  kdx::UAppUIMgr::SetTextProgBar(5, u"Opening Project");
  ReleaseWorkingCopy();
  SetReadOnly(false);
  m_ArchiveInfo = {};
  m_RoadFileList.clear();
  std::u16string newPath;
  if (!OpenOrUpgradeJobFile(source, newPath)) {
    kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
    TellUser(kUnableToOpen);
    ReleaseWorkingCopy();
    return false;
  }
  const std::u16string jobPath = newPath.empty() ? source : newPath;
  if (!LoadVersion()) {
    TellUser(u"The job file is damaged or of an unknown version:\n" + jobPath);
    ReleaseWorkingCopy();
    return false;
  }
  if (!OpenJobDatabase()) {
    TellUser(u"The job database of this job cannot be opened:\n" + jobPath);
    ReleaseWorkingCopy();
    return false;
  }
  m_JobSettings.m_dScalableSymbolSize = kdx::IsQVSProduct() ? 1.0 : 2.0;
  if (!LoadJobSettings()) TellUser(kUnableToOpen);
  if (!m_bTemplateVersion) CheckSurveyCodeDatabase();
  OpenJobDatabases();
  m_pColourTable = std::make_unique<kdx::UColourTable>();
  m_pFontTable = std::make_unique<kdx::UFontTable>();
  // The pictures file beside the working copy, when the job has one.
  m_pImageContainer = std::make_unique<kdx::UImageContainer>(0);
  m_pImageContainer->OpenContainer(m_strTempFileName);
  OpenEntries();
  if (JobTableDoc* tables = GetEntry(1); tables && tables->GetStorage()) {
    m_pFontTable->Load(std::u16string(kFontsStream), *tables->GetStorage());
    m_pColourTable->Load(std::u16string(kColoursStream), *tables->GetStorage());
  }
  OpenAllDocuments();
  if (!m_bTemplateVersion) {
    SyncSurveyCodeLibrary();
    EnsurePolylineBreaklineFlags();
    EnsureAttributesDisplayProperty();
    RemoveOrphanStationEquations();
  }
  LoadJobDetails();
  // The ePlan menus follow the jurisdiction of the job details, so they merge once those are in.
  const bool attributeMenusChanged = !m_bTemplateVersion && UpdateEPlanAttributeMenuList() != 0;
  BuildContainerIndex();
  if (kdx::USurveyDoc* survey = GetSurveyDocument())
    survey->GetSurveySettings().set_ePlan(m_JobDetails.GetEPlan() != 0);
  SetPathName(jobPath, !m_bTemplateVersion);
  SetModified(0);
  if (attributeMenusChanged || m_nPointCodeToJobLibraryFlag == 2) SetModified(1);
  m_nPointCodeToJobLibraryFlag = 0;
  if (kdx::IsArchiveFile(source)) m_bSaveAsProjectPrompt = 0;
  m_bModelCreated = 1;
  // A job opened as a template (the default job, a compared job) runs no save timers.
  if (!m_bTemplateVersion) StartSaveTimers(true, true);
  kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
  return true;
}

bool KdrxDoc::OpenOrUpgradeJobFile(std::u16string_view pathView, std::u16string& newPath) {
  const std::u16string path(pathView);
  const bool isKdx6 = HasExtensionNoCase(path, u".kdx6");
  m_strArchiveDirectory.clear();
  newPath.clear();
  std::u16string current = path;

  if (kdx::IsArchiveFile(path)) {
    const int v = kdx::GetVersionJob(path);
    if (v <= 0) {
      if (v == -1) TellUser(u"Job is an obsolete v3.0 job file.");
      if (v == -2) TellUser(u"Job is created by a newer version and can not be opened.");
      return false;
    }
    if (v == 2 || v == 3 || v == 31) {
      // The upgraders rewrite the job file: only one that may be written is upgraded.
      if (jobfile::ProbeJobFileAccess(path) != jobfile::JobFileAccess::kReadWrite) {
        TellUser(u"File is open Read-Only and cannot be modified:\n" + path);
        return false;
      }
      auto takeNewPath = [&](const std::u16string& before) {
        if (!qvs_fs::PathEqualsNoCase(current, before)) newPath = current;
      };
      kdx::UAppUIMgr::SetTextProgBar(5, u"Upgrading Job. This may take some time.");
      if (v == 2) {
        const std::u16string before = current;
        kdx::UVersionUpgrader_V2_V3 v2(m_pSQLiteDatabase.get());
        if (!v2.UpgradeVersion2Job(path, u"", u"SQLite.db", current)) return false;
        takeNewPath(before);
      }
      const std::u16string before = current;
      kdx::UVersionUpgrader_V3_1_V4 v31;
      if (!v31.UpgradeVersion31Job(current, u"SQLite.db", std::u16string(jobfile::kJobDatabaseName),
                                   std::u16string(jobfile::kDataXmlName), u"", v == 2, current))
        return false;
      takeNewPath(before);
    }
  } else if (isKdx6) {
    // The version-6 job is packed alone into "<name>.kdx6.rvp" and upgraded there. An archive
    // of that name that exists already (an earlier upgrade, or anything else) is never
    // recreated: it is opened instead.
    if (jobfile::ProbeJobFileAccess(path) == jobfile::JobFileAccess::kNone) return false;
    current = jobfile::UpgradedArchivePath(path);
    switch (jobfile::PackIntoNewArchive(path, current)) {
      case jobfile::NewArchiveResult::kFailed:
        return false;
      case jobfile::NewArchiveResult::kExists:
        TellUser(u"The job was upgraded before; its upgraded job is opened:\n" + current);
        break;
      case jobfile::NewArchiveResult::kCreated: {
        kdx::UVersionUpgrader_V2_V3 v2(m_pSQLiteDatabase.get());
        kdx::UVersionUpgrader_V3_1_V4 v31;
        std::u16string upgraded = current;
        const bool ok =
            v2.UpgradeVersion2Job(upgraded, u"", u"SQLite.db", upgraded) &&
            v31.UpgradeVersion31Job(upgraded, u"SQLite.db", std::u16string(jobfile::kJobDatabaseName),
                                    std::u16string(jobfile::kDataXmlName), u"", true, upgraded);
        if (!ok) {
          // A half-upgraded archive of ours would be taken for a finished one next time.
          platform::files::DeleteFile(current);
          return false;
        }
        current = upgraded;
        TellUser(u"The job is of obsolete format, upgraded as\n" + current);
        break;
      }
    }
    newPath = current;
  }

  switch (jobfile::ProbeJobFileAccess(current)) {
    case jobfile::JobFileAccess::kNone:
      return false;
    case jobfile::JobFileAccess::kReadOnly:
      SetReadOnly(true);
      if (!m_bTemplateVersion) TellUser(u"File is open Read-Only and cannot be modified:\n" + path);
      break;
    case jobfile::JobFileAccess::kReadWrite:
      break;
  }
  if (kdx::IsArchiveFile(current)) return OpenProjectArchive(current);
  return OpenCompoundJobFile(current);
}

bool KdrxDoc::OpenCompoundJobFile(const std::u16string& path) {
  std::u16string working;
  if (!MakeWorkingCopy(path, m_strArchiveDirectory, working)) {
    TellUser(kUnableToOpen);
    return false;
  }
  const std::u16string folder = m_strArchiveDirectory;
  MakeOwnerWritable(working);
  const std::u16string image = kdx::UImageContainer::GetImageContainerFileName(path);
  const std::u16string workingImage = kdx::UImageContainer::GetImageContainerFileName(working);
  if (kdx::IsFileExisting(image)) {
    if (platform::files::CopyFile(std::u16string_view(image), std::u16string_view(workingImage), false) != 0) {
      TellUser(kUnableToOpen);
      return false;
    }
    MakeOwnerWritable(workingImage);
  } else {
    platform::files::DeleteFile(workingImage);
  }
  if (stg::StgIsStorageFile(working.c_str()) != stg::S_OK || !OpenWorkingFile(working)) {
    TellUser(kUnableToOpen);
    return false;
  }
  // A compound job file carries its job database as a stream; it becomes the working "HXO.db".
  if (!TakeOutJobDatabase(*GetRootStorage(), JoinPath(folder, jobfile::kJobDatabaseName), false)) {
    TellUser(kUnableToOpen);
    return false;
  }
  return true;
}

bool KdrxDoc::OpenProjectArchive(const std::u16string& archive) {
  // Everything is read from a private copy, so the user's file is read once.
  std::u16string copy;
  if (!MakeWorkingCopy(archive, m_strArchiveDirectory, copy)) {
    TellUser(kUnableToOpen);
    return false;
  }
  const std::u16string folder = m_strArchiveDirectory;
  std::vector<std::u16string> names;
  const std::u16string project = jobfile::ListArchiveEntries(copy, names) ? jobfile::FindProjectName(names) : u"";
  std::u16string working;
  if (project.empty() || !jobfile::CopyToUniqueFile(project + u".kdx11", folder, working, u"tmp", false) ||
      !jobfile::ExtractNamedEntry(copy, project + u".kdx11", working)) {
    platform::files::DeleteFile(copy);
    return false;
  }
  for (const std::u16string& file : jobfile::ExtractJobCompanions(copy, project, working))
    if (HasExtensionNoCase(file, u".mdb")) kdx::CMdbDatabase(file).ConvertToSQLite(nullptr, false);
  const std::u16string codes = jobfile::ExtractSurveyCodeDatabase(copy, folder, jobfile::kSurveyCodeDatabaseName);
  if (HasExtensionNoCase(codes, u".mdb")) kdx::CMdbDatabase(codes).ConvertToSQLite(nullptr, false);
  jobfile::ExtractNamedEntry(copy, jobfile::kJobDatabaseName, JoinPath(folder, jobfile::kJobDatabaseName));
  jobfile::ExtractAttachments(copy, folder, project, m_ArchiveInfo.m_Attachments);
  jobfile::ExtractRoadFiles(copy, folder, m_RoadFileList);
  if (!jobfile::AllRoadFilesExtracted(names, m_RoadFileList)) {
    platform::files::DeleteFile(copy);
    TellUser(u"Unable to open the project. Please try again.\nIf the problem persists, please contact your local support "
         u"team.");
    return false;
  }
  platform::files::DeleteFile(copy);
  if (stg::StgIsStorageFile(working.c_str()) != stg::S_OK || !OpenWorkingFile(working)) {
    TellUser(kUnableToOpen);
    return false;
  }
  // An archive's own "HXO.db" entry wins over a database carried inside its job storage.
  if (!TakeOutJobDatabase(*GetRootStorage(), JoinPath(folder, jobfile::kJobDatabaseName), true)) {
    TellUser(kUnableToOpen);
    return false;
  }
  m_ArchiveInfo.m_strProjectName = project;
  m_ArchiveInfo.m_strTempArchivePath.clear();
  // The recovery scan reads the job's path from here.
  platform::files::WriteFileAtomically(JoinPath(folder, kProjectNameFile), platform::text::U8(archive));
  return true;
}

}  // namespace office
