// The job document's save road: the save prompt and its checks (DoSaveEx, DoFileSave,
// SaveModified), the writing of everything into the working storage (SaveJobFile), the exports
// by extension, the automatic recovery save and "Save As (minimized sized)".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "background_pack.h"
#include "db_objects.h"
#include "db_sqlite.h"
#include "db_transaction.h"
#include "doc_template.h"
#include "file_dialog.h"
#include "files.h"
#include "framework_ids.h"
#include "framework_strings.h"
#include "job_archive_extract.h"
#include "job_files.h"
#include "job_host.h"
#include "job_doc_util.h"
#include "job_file_forms.h"
#include "job_paths.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "qvs_log.h"
#include "message_box.h"
#include "paths.h"
#include "survey1_options.h"
#include "survey_doc.h"
#include "utf.h"

namespace office {
namespace fs = std::filesystem;
namespace files = platform::files;
namespace fw = platform::framework;
namespace stg = platform::storage;
using jobpaths::IsArchiveTarget;
using jobpaths::LowerExtension;
using jobpaths::CanDeleteFile;
using jobpaths::Exists;
using jobpaths::Posix;
using platform::text::U16;
using platform::text::U8;

namespace {

constexpr size_t kMaxTargetLength = 257;
constexpr char16_t kRedlinesLayer[] = u"$$$Redlines";
constexpr char16_t kRecoveryMarker[] = u"ProjectName.txt";

// Can the target be opened for exclusive writing (our share locks included)? A file that the
// probe had to create is removed again, so that a refused save leaves nothing behind.
bool CanCreateFileExclusive(std::u16string_view path) {
  files::OpenResult opened = files::OpenFile(path, files::kGenericWrite, files::kShareNone, files::Disposition::kOpenAlways);
  if (!opened) return false;
  opened.file = files::File();
  if (!opened.already_existed) files::DeleteFile(path);
  return true;
}


// Read-only as the Save command sees it: no write permission, or no file at all.
bool IsReadOnlyFile(std::u16string_view path) {
  const std::string posix = Posix(path).string();
  struct stat info {};
  return ::stat(posix.c_str(), &info) != 0 || (info.st_mode & 0222) == 0 || ::access(posix.c_str(), W_OK) != 0;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

std::u16string Format1(std::u16string_view text, std::u16string_view arg) {
  std::u16string out(text);
  const size_t at = out.find(u"{1}");
  if (at != std::u16string::npos) out.replace(at, 3, arg);
  return out;
}

// The recovery copy of a job: "AutoSave/" beside the job file with the job's file name, or in
// the program's data folder as "<job name>.rvp" for a job that has no file yet.
std::u16string AutoSaveFilePath(const std::u16string& jobPath, const std::u16string& jobName) {
  const fs::path job = Posix(jobPath);
  const fs::path folder = jobPath.empty() ? Posix(kdx::GetDataDir(true)) / "AutoSave" : job.parent_path() / "AutoSave";
  ::mkdir(folder.c_str(), 0777);
  return U16((folder / (jobPath.empty() ? platform::text::U8(jobName) + ".rvp" : job.filename().string())).string());
}

}  // namespace

bool KdrxDoc::DeleteRedlines() {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!survey) return false;
  const kdx::ObjectId id = survey->GetLayerId(kRedlinesLayer);
  if (id == 0) return false;
  kdx::UDBLayer layer(survey);
  if (!layer.Load(id)) return false;
  const bool current = survey->GetCurrentLayerId() == id;
  if (!layer.Delete()) return false;
  if (current) survey->SetCurrentLayerId(1, true);
  return true;
}

bool KdrxDoc::ExportVersion5(std::u16string_view target) {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (survey && survey->ExportV5(std::u16string(target), survey->GetActiveOrFirstSurveyView())) {
    m_bSameAsLoad = true;
    m_bRemember = true;
    SetModified(0);
    return true;
  }
  m_nVersion = kCurrentVersion;
  return false;
}

bool KdrxDoc::SaveFontsAndColours() {
  JobTableDoc* tables = GetEntry(1);
  if (!tables || !tables->GetStorage()) return true;
  return (!m_pFontTable || m_pFontTable->Save(std::u16string(kFontsStream), *tables->GetStorage())) &&
         (!m_pColourTable || m_pColourTable->Save(std::u16string(kColoursStream), *tables->GetStorage()));
}

bool KdrxDoc::SaveVersion() {
  kdxutils::UStreamFile version;
  const unsigned char bytes[4] = {static_cast<unsigned char>(m_nVersion), static_cast<unsigned char>(m_nVersion >> 8),
                                  static_cast<unsigned char>(m_nVersion >> 16),
                                  static_cast<unsigned char>(m_nVersion >> 24)};
  const bool written = version.CreateStream(kVersionStream, GetRootStorage(),
                                            stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_WRITE) &&
                       version.Write(bytes, sizeof bytes);
  version.Close();
  return written;
}

bool KdrxDoc::SaveJobFile(std::u16string_view targetView, bool automatic) {
  if (targetView.empty()) return false;
  const std::u16string target(targetView);
  const bool wasModified = IsModified();
  kdx::UAppUIMgr::SetTextProgBar(0, u"Saving Project");
  const ScopedWaitCursor wait;
  m_bSameAsLoad = true;
  const bool isNewPath = target != GetPathName();
  m_strSaveDestPath = target;
  if (isNewPath) {
    if (!CanCreateFileExclusive(target)) {
      TellUser(u"Access Denied");
      return false;
    }
    if (target.size() > kMaxTargetLength) {
      TellUser(u"File path and name exceeds the maximum length.");
      return false;
    }
  }
  // With the redlines gone, the application hears of it on every way out.
  struct RedlinesGone {
    bool gone;
    ~RedlinesGone() {
      if (gone && GetJobHost()) GetJobHost()->SetCloudRedlines(false);
    }
  } redlines{DeleteRedlines()};
  // When the program closes, what temporary kerbs made goes before the job is written.
  if (GetJobHost() && GetJobHost()->IsClosing()) DeleteTempKerbCreatedObjects();

  kdx::USurveyDoc* survey = GetSurveyDocument();
  const std::u16string ext = LowerExtension(target);
  if (ext == u".rep") {
    TellUser(u"Cannot Save Job as a Report");
    return false;
  }
  if (jobfile::IsFieldJobExtension(ext.c_str())) {
    kdx::UDBSQLiteTransaction transaction(survey);
    kdx::ExportTervikJob(target, 0, survey);
    return true;
  }
  if (jobfile::IsDrawingExtension(ext.c_str())) {
    kdx::UDBSQLiteTransaction transaction(survey);
    if (survey) survey->ExportAcad(target, survey->GetActiveOrFirstSurveyView(), 7);
    return true;
  }
  if (ext == u".cfg") m_nVersion = kJobVersion5;
  if (m_nVersion == kJobVersion5) return ExportVersion5(target);

  JobHost* host = GetJobHost();
  if (!automatic && kdx::GetAutoSaveFlag() && host) host->KillTimer(kSaveReminderTimer);
  // The stopped timers run again on every way out.
  struct Restart {
    KdrxDoc* doc;
    bool automatic;
    ~Restart() { doc->StartSaveTimers(!automatic, automatic); }
  } restart{this, automatic};

  if (!SaveAllDocuments()) {
    ReportSaveError();
    return false;
  }
  kdx::UAppUIMgr::SetTextProgBar(10, nullptr);
  if (!SaveFontsAndColours()) {
    ReportSaveError();
    return false;
  }
  if (m_pSQLiteDatabase && m_pSQLiteDatabase->isOpen()) {
    bool saved = m_pSQLiteDatabase->saveSettings();
    // A minimised save gives the database's free pages back before the file is written.
    const bool minimised = !automatic && survey && survey->m_nSaveMinimised != 0;
    if (saved && (minimised || m_bClosing || (host && host->IsClosing()))) {
      std::u16string unused;
      m_pSQLiteDatabase->purge(minimised, unused);
    }
    if (!saved) {
      ReportSaveError();
      return false;
    }
  }
  if (m_pImageContainer && !m_pImageContainer->SaveContainer(m_strTempFileName, IsArchiveTarget(target), isNewPath)) {
    ReportSaveError();
    return false;
  }
  const bool versionWritten = SaveVersion();
  // The automatic save runs on the interface thread while the user works: drawing the preview of
  // a large job would hold it up, so the working storage and its recovery copy keep the preview of
  // the last save the user made, and the next such save draws a new one.
  if (!automatic)
    if (std::unique_ptr<kdx::UBitmap> preview = MakePreviewBitmap()) SavePreviewBitmap(*preview);
  if (!versionWritten || !SaveJobDetails() || !SaveJobSettings() || !CommitAllDocuments()) {
    ReportSaveError();
    return false;
  }
  m_bSameAsLoad = true;
  m_bRemember = true;
  kdx::UAppUIMgr::SetTextProgBar(80, nullptr);
  const bool result = automatic ? true : WriteJobFile(target);
  SetModified(result ? 0 : 1);
  if (automatic && wasModified) SetModified(1);
  m_JobSettings.m_nVersion = m_nVersion;
  kdx::UAppUIMgr::SetTextProgBar(100, nullptr);
  return result;
}

bool KdrxDoc::DoSave(const char16_t* path, bool replace) { return DoSaveEx(path, replace, false); }

bool KdrxDoc::DoSaveEx(const char16_t* path, bool replace, bool automatic) {
  if (automatic && !GetAutoSaveRecoveryModifiedFlag()) {
    StartSaveTimers(false, true);
    return true;
  }
  kdx::USurveyDoc* survey = GetSurveyDocument();
  const bool surveyModified = survey && survey->IsModified();
  std::u16string newName = path ? path : u"";
  m_nVersion = kCurrentVersion;
  std::uint32_t chosenVersion = 0;
  if (!GetPromptFileName()) {
    newName = GetPreSelectedFileName();
    replace = true;
  } else if (newName.empty() || IsReadOnly()) {
    if (automatic) {
      StartSaveTimers(false, true);
      return false;
    }
    newName = GetPathName();
    if (replace && newName.empty()) {
      newName = GetTitle();
      const size_t bad = newName.find_first_of(u" #%;/\\");
      if (bad != std::u16string::npos) newName.resize(bad);
      std::u16string ext;
      if (fw::CDocTemplate* tmpl = GetDocTemplate();
          tmpl && tmpl->GetDocString(ext, fw::CDocTemplate::filterExt) && !ext.empty())
        newName += ext.substr(0, ext.find(u';'));
    }
    JobHost* host = GetJobHost();
    chosenVersion = host ? host->PromptFileNameEx(newName, replace ? fw::AFX_IDS_SAVEFILE : fw::AFX_IDS_SAVEFILECOPY,
                                                  fw::OFN_HIDEREADONLY | fw::OFN_PATHMUSTEXIST)
                         : 0;
    if (chosenVersion == 0) return false;
  }
  if (IsReadOnly() && EqualsNoCase(newName, GetPathName())) {
    if (!automatic) TellUser(Format1(u"File is open Read-Only and cannot be modified:\n{1}", newName));
    return false;
  }
  if (!IsArchiveTarget(newName) && !automatic && !m_ArchiveInfo.m_Attachments.empty() &&
      kdx::AppMessageBox(u"The project file contains attachments that will not be copied. Continue?",
                         platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) != platform::ui::kIdYes)
    return false;
  if (chosenVersion != 0) m_nVersion = chosenVersion;
  const ScopedWaitCursor wait;
  // A save that asked for its name is never minimised; one under a name chosen before (the
  // compress command's new job) keeps the choice made with that name.
  if (survey && GetPromptFileName()) survey->m_nSaveMinimised = 0;
  if (automatic) SetFlagAutoSaveRecovery(true);
  const bool existedBefore = Exists(newName);
  if (!SaveJobFile(newName, automatic)) {
    if (automatic) SetFlagAutoSaveRecovery(false);
    // A failed Save As removes what it created, never a file that was there before.
    if (!path && !existedBefore) files::DeleteFile(newName);
    return false;
  }
  const std::u16string ext = LowerExtension(newName);
  if (replace && !jobfile::IsFieldJobExtension(ext.c_str()) && !jobfile::IsDrawingExtension(ext.c_str())) SetPathName(newName, true);
  if (!automatic) return true;

  SetFlagAutoSaveRecovery(false);
  if (surveyModified) SetModified(1);
  SetAutoSaveRecoveryModifiedFlag(false);
  TouchRecoveryMarker(path ? path : u"");
  const std::u16string recovery = AutoSaveFilePath(GetPathName(), GetTitle());
  if (!StartRecoveryArchive(recovery)) {
    // The recovery copy is the point of the automatic save: its failure is the save's.
    QvsLogPrintfA("automatic save: the recovery archive %s could not be written", U8(recovery).c_str());
    return false;
  }
  return true;
}

bool KdrxDoc::StartRecoveryArchive(const std::u16string& path) {
  if (path.empty() || m_strArchiveDirectory.empty()) return false;
  // A recovery copy of this job still being written: this one waits for the next turn.
  if (jobfile::IsBackgroundPackRunning(path)) return true;
  // Private copies of the working files, taken while nothing changes them; the worker deflates
  // and writes them while the user goes on.
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) return false;
  std::u16string scratch;
  for (int n = 0; n < 1000 && scratch.empty(); ++n) {
    const std::u16string candidate = U16(temp.path) + u"/autosave-" + U16(std::to_string(::getpid())) + u"-" +
                                     U16(std::to_string(n));
    if (::mkdir(Posix(candidate).c_str(), 0700) == 0) scratch = candidate;
  }
  if (scratch.empty()) return false;
  std::u16string preview;
  jobfile::JobArchiveContent content;
  const bool copied = ArchiveContent(path, preview, content) && jobfile::SnapshotFiles(content, scratch);
  if (!preview.empty()) files::DeleteFile(preview);
  if (!copied) {
    std::error_code ec;
    fs::remove_all(Posix(scratch), ec);
    return false;
  }
  JobHost* host = GetJobHost();
  std::function<void(bool)> done = host ? host->RecoveryArchiveListener() : std::function<void(bool)>();
  return jobfile::StartBackgroundPack(std::move(content), path, scratch, std::move(done));
}

bool KdrxDoc::TouchRecoveryMarker(std::u16string_view path) {
  if (m_strArchiveDirectory.empty()) return false;
  const fs::path marker = Posix(m_strArchiveDirectory) / U8(kRecoveryMarker);
  const int fd = ::open(marker.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    // Only the write time changes.
    const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
    const bool touched = ::futimens(fd, times) == 0;
    ::close(fd);
    return touched;
  }
  return files::WriteFileAtomically(U16(marker.string()), U8(path)) == platform::kErrorSuccess;
}

bool KdrxDoc::ArchiveContent(std::u16string_view target, std::u16string& preview, jobfile::JobArchiveContent& content) {
  content = {};
  if (m_pSQLiteDatabase && m_pSQLiteDatabase->isOpen() && !m_pSQLiteDatabase->SettleFile()) {
    QvsLogPrintfA("job archive: the job database %s could not be settled for copying",
                  U8(m_pSQLiteDatabase->path()).c_str());
    return false;
  }
  content.project_name =
      m_ArchiveInfo.m_strProjectName.empty() ? jobpaths::FileTitle(target) : m_ArchiveInfo.m_strProjectName;
  content.job_file = m_strTempFileName;
  preview.clear();
  // The companions in the archive's order: pictures, preview, survey database.
  if (const std::u16string pictures = kdx::UImageContainer::GetImageContainerFileName(m_strTempFileName);
      Exists(pictures))
    content.main_files.push_back(pictures);
  if (MakePreviewFile(preview)) content.main_files.push_back(preview);
  if (const std::u16string survey = kdx::UDatabase::GetDatabaseFileName(m_strTempFileName); Exists(survey))
    content.main_files.push_back(survey);
  if (const std::u16string codes = kdx::UDatabase::GetSurveyCodeDatabaseFileName(m_strTempFileName); Exists(codes)) {
    content.survey_code_db = codes;
    content.survey_code_entry = std::u16string(jobfile::kSurveyCodeDatabaseName);
  }
  content.attachments = m_ArchiveInfo.m_Attachments;
  // The road files the open took out of the archive go back in, under their own names.
  for (const ZipItem& road : m_RoadFileList) {
    const std::u16string name = jobfile::RoadFileNameOf(road.entry_name);
    if (name.empty()) continue;
    content.road_files.push_back(road.file_path);
    content.road_names.push_back(name);
  }
  content.job_db = m_pSQLiteDatabase ? m_pSQLiteDatabase->path() : std::u16string();
  content.job_db_entry = std::u16string(jobfile::kJobDatabaseName);
  return true;
}

bool KdrxDoc::WriteProjectArchive(std::u16string_view path) {
  if (path.empty() || m_strArchiveDirectory.empty()) return false;
  std::u16string preview;
  jobfile::JobArchiveContent content;
  // Packed in the working folder, then put in place whole: an older copy stays until then.
  std::u16string packed;
  bool ok = ArchiveContent(path, preview, content) &&
            jobfile::CopyToUniqueFile(u"recovery.rvp", m_strArchiveDirectory, packed, u"auto", false) &&
            jobfile::PackJobArchive(content, packed) && jobfile::ReplaceFileSafely(packed, path, u"");
  if (!preview.empty()) files::DeleteFile(preview);
  if (!packed.empty()) files::DeleteFile(packed);
  return ok;
}

bool KdrxDoc::DoFileSave() {
  const std::u16string path = GetPathName();
  if (!path.empty() && IsReadOnlyFile(path)) {
    TellUser(Format1(u"The program can not save or create this file. Make sure the disk you want to save this file on is "
                 u"not full or write-protected. \n({1})",
                 path));
    return DoSave(nullptr, true);
  }
  if (m_bSaveAsProjectPrompt && LowerExtension(path) == u".kdx6") {
    JobHost* host = GetJobHost();
    switch (host ? host->PromptSaveAsProject() : platform::ui::kIdCancel) {
      case platform::ui::kIdCancel:
        return false;
      case platform::ui::kIdYes:
        return DoSave(nullptr, true);
      case platform::ui::kIdNo:
        m_bSaveAsProjectPrompt = 0;
        return DoSave(path.c_str(), true);
      default:
        break;
    }
  }
  return DoSave(path.c_str(), true);
}

bool KdrxDoc::SaveModified() {
  if (!IsModified()) return true;
  // Without the save prompt the job is saved at once and the save's own result is the answer.
  if (!GetPromptFileName()) return fw::CDocument::DoFileSave();
  if (!GetPathName().empty()) return fw::CDocument::SaveModified();
  std::u16string name = GetTitle();
  if (name.empty()) name = fw::AfxLoadString(fw::AFX_IDS_UNTITLED);
  name += u" ";
  name += u"Project File";
  const std::u16string prompt = fw::AfxFormatString1(fw::AfxLoadString(fw::AFX_IDP_ASK_TO_SAVE), name);
  switch (kdx::AppMessageBox(prompt, platform::ui::kMbYesNoCancel, fw::AFX_IDP_ASK_TO_SAVE)) {
    case platform::ui::kIdCancel:
      return false;
    case platform::ui::kIdYes:
      return DoFileSave();
    default:
      return true;
  }
}

bool KdrxDoc::SaveAsMinimized() {
  std::u16string folder = kdx::GetInitialOpenSaveJobDir();
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  fw::CFileDialog dialog(false, u"kdx6", folder + u"Untitled", fw::OFN_OVERWRITEPROMPT | fw::OFN_HIDEREADONLY | fw::OFN_PATHMUSTEXIST,
                         u"kestrad6 Files (*.kdx6)|*.kdx6||");
  dialog.m_ofn.lpstrInitialDir = kdx::GetInitialOpenSaveJobDir();
  dialog.m_ofn.lpstrTitle = u"Save As (minimized sized)";
  if (dialog.DoModal() != platform::ui::kIdOk) return false;
  std::u16string path = dialog.GetPathName();
  const size_t first = path.find_first_not_of(u" \t");
  const size_t last = path.find_last_not_of(u" \t");
  path = first == std::u16string::npos ? std::u16string() : path.substr(first, last - first + 1);
  if (path.empty()) return false;
  kdx::SetLastOpenSaveJobDir(U16(Posix(path).parent_path().string()));
  const bool existedBefore = Exists(path);
  if (existedBefore && !CanDeleteFile(path)) {
    TellUser(Format1(u"File {1} is not allowed to be modified. If it is open, close it first.", path));
    return false;
  }
  if (kdx::USurveyDoc* survey = GetSurveyDocument()) survey->m_nSaveMinimised = 1;
  if (!SaveJobFile(path, false)) {
    if (!existedBefore) files::DeleteFile(path);
    return false;
  }
  SetPathName(path, true);
  return true;
}

}  // namespace office
