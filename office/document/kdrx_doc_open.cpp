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
#include "job_pictures_pair.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "paths.h"
#include "program_setup.h"
#include "qvs_fs_path.h"
#include "survey_doc.h"
#include "utf.h"
#include "zip_files.h"
#include "framework_ids.h"
#include "kdx_settings.h"
#include "messages.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "uview.h"
#include "win_app.h"
#include "wx_window.h"

#include <wx/window.h>

namespace office {
namespace stg = platform::storage;

namespace {

constexpr std::u16string_view kWorkingFolderPrefix = u"$HXO";
constexpr const char16_t* kUnableToOpen = u"Unable to Open File";
constexpr char16_t kProjectNameFile[] = u"ProjectName.txt";

// The working copy is ours: a job file the user keeps read-only still gives a writable copy.
void MakeOwnerWritable(const std::u16string& path) {
  const std::string file = platform::paths::ToPosixPath(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) ::chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// A new working folder for the job file (into `folder`, set as soon as it exists) and a copy of
// the file in it, named from it, once the temporary folder has room for it (the user is asked to
// make room when it has not). The file is opened once, only when it is a regular file (never a
// pipe or a device, which would wait or never end), read however others hold it (a writer that
// shares reading included), and copied only when it begins as a job does, no more of it than it
// held when it was opened. The copy is not synced to the disk: the user's file stays as it was,
// so a crash that loses the copy loses nothing, and a sync of a large job costs its open a
// visible wait.
bool MakeWorkingCopy(const std::u16string& source, std::u16string& folder, std::u16string& copy) {
  jobfile::JobFileReader job = jobfile::OpenJobFileForReading(source);
  if (!job) {
    QvsLogPrintf(u"Opening a job: %s", jobfile::JobFileOpenError(job, source).c_str());
    return false;
  }
  if (!jobfile::BeginsAsJobFile(job)) {
    QvsLogPrintf(u"Opening a job: %s is not a job file", source.c_str());
    return false;
  }
  return kdx::CreateUniqueDirectory(JobTempFolder(), std::u16string(kWorkingFolderPrefix), folder, source) &&
         jobfile::EnsureRoomFor(source, folder) && jobfile::CopyToUniqueFile(source, folder, copy, u"tmp", false) &&
         jobfile::CopyOpenedJobFile(job, copy, /*durable=*/false);
}

// The message, translated, to the user.
void Say(const char16_t* text) { TellUser(std::u16string(Xlate(text).View())); }

// Why the job did not open: the parts that are stored but could not be read, when there are any.
void SayWhyNotOpened(const std::vector<std::u16string>& unreadable) {
  if (unreadable.empty()) {
    Say(kUnableToOpen);
    return;
  }
  std::u16string parts;
  for (const std::u16string& part : unreadable) parts += (parts.empty() ? u"" : u"\n") + part;
  TellUser(std::u16string(
      XlateFormat(u"The job was not opened: these parts of it cannot be read, and a save would lose them:\n{1}\n"
                  u"The job file is unchanged.",
                  parts.c_str())
          .View()));
}

// The view pane (a tab of the main window) that holds the window, or null.
kdxutils::CViewPane* PaneHolding(platform::ui::WindowHandle handle) {
  wxWindow* window = platform::ui::WindowFromHandle(handle);
  if (!window) return nullptr;
  for (kdxutils::CViewPane* pane : kdxutils::CViewPane::m_ViewPanes) {
    wxWindow* paneWindow = pane ? pane->GetWxWindow() : nullptr;
    if (paneWindow && (paneWindow == window || paneWindow->IsDescendant(window))) return pane;
  }
  return nullptr;
}

std::u16string JoinPath(const std::u16string& folder, std::u16string_view name) {
  std::u16string path = folder;
  if (!path.empty() && path.back() != u'/') path += u'/';
  return path + std::u16string(name);
}

}  // namespace

bool KdrxDoc::OnOpenDocument(std::u16string_view path) {
  const std::u16string source(path);
  kdx::UAppUIMgr::SetTextProgBar(5, Xlate(u"Opening Project").c_str());
  ReleaseWorkingCopy();
  SetReadOnly(false);
  SetModifiedFlag(true);
  m_ArchiveInfo = {};
  m_RoadFileList.clear();
  ForgetUnreadableParts();
  std::u16string newPath;
  if (!OpenOrUpgradeJobFile(source, newPath)) {
    kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
    Say(kUnableToOpen);
    ReleaseWorkingCopy();
    return false;
  }
  SetPathName(newPath.empty() ? source : newPath, !m_bTemplateVersion);
  // The stored version, then the job database's, decide whether this program can take the job.
  std::uint32_t version = 0;
  const char16_t* refusal = nullptr;
  if (!ReadVersion(version)) {
    refusal = u"Invalid File Format or File Corrupted ";
  } else if (version < kLowestOpenVersion) {
    refusal = u"Obsolete File Format";
  } else if (!m_strTempFileName.empty()) {
    const int database = kdx::UDBSQLite::checkVersion(GetJobDatabasePath(m_strTempFileName));
    if (database < 0) refusal = u"This file is an obsolete interim file format. It cannot be opened.";
    if (database > 0)
      refusal = u"This file was created by a newer version of v4. It cannot open it. Please try to open it with a newer version.";
  }
  if (refusal) {
    ReleaseWorkingCopy();
    Say(refusal);
    return false;
  }
  // A newer program's job opens after a warning; what this program does not know of it stays
  // as it is.
  if (version > kCurrentVersion) Say(u"This file was created with newer version of the program\nIt may not be possible to modify all data");
  bool changed = false;
  bool loaded = false;
  try {
    loaded = LoadJobModel(version, changed);
    if (loaded) ActivateStartUpWindow();
  } catch (const std::exception& error) {
    QvsLogPrintf(u"Opening a job: the load stopped (%s)", error.what());
  }
  if (!loaded) {
    SayWhyNotOpened(GetUnreadableParts());
    kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
    DropLoadedModel();
    return false;
  }
  BuildContainerIndex();
  if (kdx::USurveyDoc* survey = GetSurveyDocument()) {
    DeleteRedlines();
    survey->ConvertCutFilltoSurfaceModel();
    if (survey->m_bRegen) {
      survey->Regen();
      survey->UpdateAllViews(nullptr, 0, nullptr);
    }
    survey->GetSurveySettings().set_ePlan(m_JobDetails.GetEPlan() != 0);
  }
  kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
  m_nVersion = version;
  m_JobSettings.m_nVersion = version;
  SetModified(0);
  if (changed || m_nPointCodeToJobLibraryFlag == 2) SetModified(1);
  m_nPointCodeToJobLibraryFlag = 0;
  if (kdx::IsArchiveFile(source)) m_bSaveAsProjectPrompt = 0;
  // What the job's own sub-documents asked of the open.
  if (GetOpenOutcome() == kOpenRefused || !GetUnreadableParts().empty()) {
    kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
    SayWhyNotOpened(GetUnreadableParts());
    DropLoadedModel();
    return false;
  }
  m_bModelCreated = 1;
  if (GetOpenOutcome() == kOpenSaveAs)
    if (kdxutils::UView* view = GetActiveOrFirstUView())
      view->PostMessage(platform::ui::kWmCommand, platform::framework::ID_FILE_SAVE_AS, 0);
  return true;
}

void KdrxDoc::DropLoadedModel() {
  // The sub-documents hold storages of the working file: they go before it does.
  if (GetDocList()) GetDocList()->DeleteAll();
  m_Entries.fill(nullptr);
  for (std::size_t slot = 0; slot < kContainerIndexSize; ++slot) SetContainer(slot, nullptr);
  m_pImageContainer.reset();
  ReleaseWorkingCopy();
}

void KdrxDoc::ShowActiveJobWindowMaximised() {
  namespace fw = platform::framework;
  auto* main = dynamic_cast<fw::CMDIFrameWnd*>(fw::AfxGetMainWnd());
  // A tab of the main window always fills its group: maximised is the active tab brought forward.
  if (kdx::GetMaximizeWindowFlag() && main)
    if (fw::CMDIChildWnd* active = main->MDIGetActive()) main->MDIActivate(active);
}

void KdrxDoc::ActivateStartUpWindow() {
  namespace fw = platform::framework;
  if (m_hStartUpActiveDoc == platform::ui::WindowHandle::kNull) {
    ShowActiveJobWindowMaximised();
    return;
  }
  if (kdxutils::CViewPane* pane = PaneHolding(m_hStartUpActiveDoc)) {
    // Brought to the top, the pane's tab fills its group: that is the maximised pane.
    if (fw::CMDIFrameWnd* frame = pane->GetMDIFrame()) frame->MDIActivate(pane);
  }
  if (wxWindow* window = platform::ui::WindowFromHandle(m_hStartUpActiveDoc)) window->SetFocus();
  StartSaveTimers(true, true);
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
    Say(kUnableToOpen);
    return false;
  }
  const std::u16string folder = m_strArchiveDirectory;
  MakeOwnerWritable(working);
  // The pictures that carry the job's own generation: those beside it, or those a save left
  // pending when it ended between its renames.
  const std::u16string image = PicturesOfJob(working, kdx::UImageContainer::GetImageContainerFileName(path));
  const std::u16string workingImage = kdx::UImageContainer::GetImageContainerFileName(working);
  if (!image.empty()) {
    if (platform::files::CopyFile(std::u16string_view(image), std::u16string_view(workingImage), false) != 0) {
      Say(kUnableToOpen);
      return false;
    }
    MakeOwnerWritable(workingImage);
  } else {
    platform::files::DeleteFile(workingImage);
  }
  if (stg::StgIsStorageFile(working.c_str()) != stg::S_OK || !OpenWorkingFile(working)) {
    Say(kUnableToOpen);
    return false;
  }
  // A compound job file carries its job database as a stream; it becomes the working "HXO.db".
  if (!TakeOutJobDatabase(*GetRootStorage(), JoinPath(folder, jobfile::kJobDatabaseName), false)) {
    Say(kUnableToOpen);
    return false;
  }
  return true;
}

bool KdrxDoc::OpenProjectArchive(const std::u16string& archive) {
  // Everything is read from a private copy, so the user's file is read once.
  std::u16string copy;
  if (!MakeWorkingCopy(archive, m_strArchiveDirectory, copy)) {
    Say(kUnableToOpen);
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
    Say(kUnableToOpen);
    return false;
  }
  // An archive's own "HXO.db" entry wins over a database carried inside its job storage.
  if (!TakeOutJobDatabase(*GetRootStorage(), JoinPath(folder, jobfile::kJobDatabaseName), true)) {
    Say(kUnableToOpen);
    return false;
  }
  m_ArchiveInfo.m_strProjectName = project;
  m_ArchiveInfo.m_strTempArchivePath.clear();
  // The recovery scan reads the job's path from here.
  platform::files::WriteFileAtomically(JoinPath(folder, kProjectNameFile), platform::text::U8(archive));
  return true;
}

}  // namespace office
