/*
 * Opens version-5 jobs into new jobs, either from a plain configuration file or from an archive
 * that is unpacked first. The plain open fills the survey from the configuration, turns
 * plot-window records into drawings, lets the road, drainage and sewer containers load their own
 * data, and refreshes the views last. The archive class extracts into a folder it owns and passes
 * the configuration found there to the plain open. Saving runs from DoFileSave through DoSave,
 * which settles the name, to OnSaveDocument, which writes or refuses.
 */
#include "kdrx5_doc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ansi_codepage.h"
#include "files.h"
#include "framework_ids.h"
#include "import_docs.h"
#include "job_containers.h"
#include "job_doc_util.h"
#include "job_host.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "paths.h"
#include "qvs_fs_path.h"
#include "survey_calls.h"
#include "survey_doc.h"
#include "utf.h"
#include "version5_files.h"
#include "zip_files.h"

namespace office {
namespace fs = std::filesystem;
namespace fw = platform::framework;

namespace {

constexpr char16_t kVersion5Notice[] = u"Unable to Update Version 5 File - Save As Version 6 File";
constexpr int kPlotWindowTitleBlockPrefix = 14;
constexpr unsigned kRoadFileMode = 0x10;  // read, exclusive
constexpr int kDrawingsEntry = 43;
constexpr int kSewerDataEntry = 53;

}  // namespace

IMPLEMENT_DYNCREATE(Kdrx5Doc, KdrxDoc)

bool Kdrx5Doc::OnOpenDocument(std::u16string_view pathView) {
  if (!KdrxDoc::OnNewDocument()) return false;
  // The job keeps this version after loading, and DoFileSave compares it to decide whether to show
  // the version-5 notice.
  SetVersion(kJobVersion5);
  const std::u16string path(pathView);
  kdx::PBX config;
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!config.Open(path, 0) || !survey || !survey->Load(config)) {
    TellUser(u"Unable to Open File");
    return false;
  }
  SetPathName(path, true);
  // Plot windows: each record of the ".win" companion whose title block reads becomes a drawing.
  std::string windows;
  config.MakeFileName(windows, ".win");
  // The companion is optional: if it cannot be opened, the job simply gets no plot-window
  // drawings.
  if (std::FILE* file = std::fopen(platform::paths::ToPosixPath(jobfile::AnsiToUtf16(windows)).c_str(), "rb")) {
    const std::u16string prefix = config.GetConfigData(kPlotWindowTitleBlockPrefix);
    kdx::PBX_PLOT_WIN_DATA record;
    while (config.ReadPlotWinData(file, record)) {
      const std::u16string name = prefix + jobfile::AnsiToUtf16(record.titleBlockName);
      Version5PlotWindow window;
      window.position = {record.x, record.y, 0.0};
      window.rotation = V5RotationToV6Rotation(record.rotation);
      window.value = record.value;
      UTitleBlockDoc titleBlock(name + u".BTK");
      titleBlock.SetDocument(survey);
      // The upper-case ".BTK" is tried before ".tbk", since the two are different files where
      // names are case-sensitive. The name that parses is kept for the drawing; if neither does,
      // the record is skipped and the loop goes on.
      if (titleBlock.ParseTitleBlock(&window)) {
        window.titleBlock = name + u".BTK";
      } else {
        titleBlock.SetFileName(name + u".tbk");
        if (!titleBlock.ParseTitleBlock(&window)) continue;
        window.titleBlock = name + u".tbk";
      }
      AddPlotWindowDrawing(window, jobfile::AnsiToUtf16(record.windowName));
    }
    std::fclose(file);
  }
  // Closed only here because the plot-window loop above still reads its records and the title
  // block prefix through the configuration.
  config.Close();
  UpdatePropertyBar(*survey, 2);
  // The road, drainage and sewer data: each library finds its file from the configuration's path.
  V5RoadFile roads;
  // From here on nothing changes the result: a road, drainage or sewer file that does not open is
  // passed over, and the job still counts as opened.
  if (roads.Open(jobfile::Utf16ToAnsi(path), kRoadFileMode)) {
    if (URoadDataContainer* container = GetRoadDataContainer()) container->Load(roads);
    roads.Close();
  }
  V5DrainFile drains;
  if (drains.Open(path)) {
    if (UDrainDataContainer* container = GetDrainDataContainer()) container->Load(drains);
    drains.Close();
  }
  V5SewerFile sewers;
  if (sewers.Open(path)) {
    // The cast gives null when the entry is missing or of another type, and the sewer data is then
    // not loaded.
    if (auto* container = dynamic_cast<USewerDataContainer*>(GetEntry(kSewerDataEntry))) container->Load(sewers);
    sewers.Close();
  }
  survey->UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

void Kdrx5Doc::AddPlotWindowDrawing(const Version5PlotWindow& window, const std::u16string& name) {
  auto* drawings = dynamic_cast<UDrawingContainer*>(GetEntry(kDrawingsEntry));
  UDrawingDoc* drawing = drawings ? drawings->CreateDrawingDoc(name) : nullptr;
  // With no drawings container, or when it makes no drawing, the plot window is dropped silently.
  if (!drawing) return;
  drawing->InitializeFromJobSettings();
  drawing->UpdateTitleBlock(window.titleBlock);
  drawing->AddSurveyObject(name, window.position, window.rotation, window.value);
}

bool Kdrx5Doc::OnSaveDocument(std::u16string_view path) { return SaveAsCurrentJob(*this, path); }

bool Kdrx5Doc::SaveModified() { return AskToSaveJob(*this); }

bool Kdrx5Doc::DoFileSave() {
  // This only informs the user; the save goes on afterwards.
  if (GetVersion() < kLowestOpenVersion) kdx::AppMessageBox(kVersion5Notice, 0);
  const std::u16string path = GetPathName();
  const std::u16string ext(qvs_fs::ExtensionOf(path));
  // A ".cfg" path is the version-5 configuration itself, so it is never saved in place but leads
  // to the prompt, as does a file that cannot be written or has no extension.
  const bool saveAs = !IsWritableFile(path) || ext.empty() || qvs_fs::PathEqualsNoCase(ext, u".cfg");
  return DoSave(saveAs ? nullptr : path.c_str(), true);
}

bool Kdrx5Doc::DoSave(const char16_t* path, bool replace) {
  std::u16string name = path ? path : u"";
  // A null or empty path means the user is asked. The suggestion is the current path or, for an
  // unnamed job that is not being saved as a copy, the title cut at the first character unfit for
  // a file name: "Site 12/A" gives "Site".
  if (name.empty()) {
    name = GetPathName();
    if (name.empty() && replace) {
      name = GetTitle();
      const size_t bad = name.find_first_of(u" #%;/\\");
      if (bad != std::u16string::npos) name.resize(bad);
    }
    // The extension is counted with its dot, so "/j/site.cfg" shrinks to "/j/site" and is offered
    // as "/j/site.rvp".
    name.resize(name.size() - qvs_fs::ExtensionOf(name).size());
    name += u".rvp";
    JobHost* host = GetJobHost();
    if (!host || !host->PromptFileName(name, replace ? fw::AFX_IDS_SAVEFILE : fw::AFX_IDS_SAVEFILECOPY,
                                       fw::OFN_HIDEREADONLY | fw::OFN_PATHMUSTEXIST))
      return false;
  }
  // Asked before the save, because afterwards the file may be there either way.
  const bool existed = kdx::IsFileExisting(name) != 0;
  if (!OnSaveDocument(name)) {
    // A failed Save As removes only what this attempt created.
    if (!path && !existed) platform::files::DeleteFile(name);
    return false;
  }
  // Saving a copy (`replace` false) leaves the job under its old path.
  if (replace) SetPathName(name, true);
  return true;
}

IMPLEMENT_DYNCREATE(Kdrx5Z00Doc, Kdrx5Doc)

Kdrx5Z00Doc::~Kdrx5Z00Doc() { DeleteExtractFolder(); }

// Called on reopening, on closing, after a successful save and from the destructor; clearing the
// path makes a repeated call do nothing.
void Kdrx5Z00Doc::DeleteExtractFolder() {
  if (!m_strExtractFolder.empty()) jobfile::DeleteFolderTree(m_strExtractFolder);
  m_strExtractFolder.clear();
}

bool Kdrx5Z00Doc::OnOpenDocument(std::u16string_view pathView) {
  const std::u16string path(pathView);
  // A new, empty folder for every document, in the user's private temporary folder: two archives
  // of the same name never share one, closing one never removes the other's files, and no other
  // user can read or replace what is extracted.
  const std::u16string base = PrivateTempFolder();
  // Must come before the new folder is made, which overwrites the member and would lose track of
  // the earlier folder.
  DeleteExtractFolder();
  std::error_code ec;
  if (base.empty() || !kdx::CreateUniqueDirectory(base, u"Z00ZIP", m_strExtractFolder, path)) {
    TellUser(u"Unable to Open File");
    return false;
  }
  std::vector<std::u16string> written;
  jobfile::ExtractAllFiles(path, m_strExtractFolder, written);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(platform::paths::ToPosixPath(m_strExtractFolder), ec))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order; sorting makes the choice repeatable when the archive
  // holds several configurations.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // For a shorter name the subtraction below would wrap and substr would throw.
    if (name.size() < 3) continue;
    std::string tail = name.substr(name.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The name is appended directly, so the folder path has to end in a separator. The first match
    // in sorted order decides the result, even if opening it fails.
    if (tail == "CFG") return Kdrx5Doc::OnOpenDocument(m_strExtractFolder + platform::text::U16(name));
  }
  kdx::AppMessageBox(u"File open failed, No CFG File found....", 0);
  return false;
}

bool Kdrx5Z00Doc::OnSaveDocument(std::u16string_view path) {
  // Only a ".kdxx" target is written; for any other name the user sees the notice and the save
  // fails.
  if (HasExtensionNoCase(path, u"kdxx")) return Kdrx5Doc::OnSaveDocument(path);
  kdx::AppMessageBox(kVersion5Notice, 0);
  return false;
}

void Kdrx5Z00Doc::OnCloseDocument() {
  DeleteExtractFolder();
  Kdrx5Doc::OnCloseDocument();
}

// The path set on opening points into the extraction folder, which is temporary, so a name is
// asked for every time.
bool Kdrx5Z00Doc::DoFileSave() { return DoSave(nullptr, true); }

bool Kdrx5Z00Doc::DoSave(const char16_t* path, bool replace) {
  const bool ok = Kdrx5Doc::DoSave(path, replace);
  // After a failed save the folder stays, so the extracted files are still there for another try.
  if (ok) DeleteExtractFolder();
  return ok;
}

}  // namespace office
