// KdrxDoc: the job document. One per open job; it keeps the job in a private working compound
// file inside its own "$HXO" working folder, beside the job database "HXO.db", and writes them
// back to the user's job file (a ".rvp" job archive or a compound job file) only when saved.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "annotation/plot_window.h"
#include "image_container.h"
#include "job_archive.h"
#include "job_details.h"
#include "job_settings.h"
#include "job_table_doc.h"
#include "kdx_types.h"
#include "message_types.h"
#include "named_table.h"
#include "storage_names.h"
#include "udocument.h"
#include "zip_item.h"

#include "survey_calls.h"
#include "temp_kerb.h"

namespace kdx {
class UDBSQLite;
class USurveyDoc;
class UDisplayObject;
class USymbolMgr;
class ULineStyleMgr;
}  // namespace kdx

namespace kdxutils {
class UDocTemplate;
}

namespace office {

class UWorldDC;
class URoadDataContainer;
class UKerbDataContainer;
class UIntersectionDataContainer;
class UDrainDataContainer;
class UDrawingContainer;
class USewerDataContainer;
class UTrenchDataContainer;
class USymbolContainer;
class ULineStyleContainer;
class USurveyDataContainer;
struct URoadTemplateLeg;

using ZipItem = jobfile::ZipItem;

struct ProjectArchiveInfo {
  std::u16string m_strTempArchivePath;
  std::u16string m_strProjectName;
  std::vector<ZipItem> m_Attachments;
};

inline constexpr std::uint32_t kJobVersion5 = 0x50000;
inline constexpr std::uint32_t kLowestOpenVersion = 0x60000;
// Jobs before it have no usable road, kerb, intersection, pavement, cut/fill, temporary-kerb,
// drainage, sewer and trench data: opening makes those new.
inline constexpr std::uint32_t kFirstRoadFamilyVersion = 0x60001;
// Jobs before it keep their details and diary in one stream.
inline constexpr std::uint32_t kFirstDetailsStreamsVersion = 0x60002;
inline constexpr std::uint32_t kCurrentVersion = 0x80002;
// Posted to the application's thread when a job's last view is gone.
inline constexpr unsigned kDeleteViewlessDocumentsMessage = 0x41;

// The folder of the job file followed by "HXO.db".
std::u16string GetJobDatabasePath(std::u16string_view jobFile);
// Removes the working folders of a job: the folder that holds `file` and the one above it, each
// only when it is a job working folder (its name begins with "$HXO"); the temporary folder and
// what lies above it are never touched.
void DeleteJobTempFolders(std::u16string_view file);

class KdrxDoc;
// Opens another job file into `doc` far enough to read its survey data (the compare command):
// a copy of the file (added to `tempFiles`, which the caller deletes) opens as a template (not in
// the recent-file list, no fix-ups) in its own working folder. Versions below 0x60000 are refused.
bool OpenJobSurveyData(KdrxDoc* doc, std::u16string_view path, std::vector<std::u16string>& tempFiles);

class KdrxDoc : public kdxutils::UDocument {
  DECLARE_DYNCREATE(KdrxDoc)

 public:
  KdrxDoc();
  ~KdrxDoc() override;

  // File life cycle.
  bool OnNewDocument() override;
  bool OnOpenDocument(std::u16string_view path) override;
  void OnCloseDocument() override;
  // The open step: upgrades an old job file, probes whether the job file may be written, and
  // opens a private working copy as the root storage. `newPath` is set when the job now lives
  // under another path (an upgraded job).
  bool OpenOrUpgradeJobFile(std::u16string_view path, std::u16string& newPath);
  bool OpenProjectArchive(const std::u16string& archive);
  bool DoSave(const char16_t* path, bool replace = true) override;
  // Without the save prompt the job is saved at once and the save's own result is the answer.
  bool SaveModified() override;
  virtual bool SaveJobFile(std::u16string_view target, bool automatic);
  // The save flow with the file prompt, the attachment warning and, for `automatic`, the
  // recovery save: the working storage, the marker "ProjectName.txt" and a job archive in the
  // "AutoSave" folder, never the job file. A null or empty path asks for a name.
  virtual bool DoSaveEx(const char16_t* path, bool replace, bool automatic);
  bool DoFileSave() override;
  // "Save As (minimized sized)": asks for a ".kdx6" name and saves the job minimised there.
  bool SaveAsMinimized();
  // Packs the open job into a job archive at `path` (written beside it and renamed) without
  // changing the document's path, project name or attachments.
  bool WriteProjectArchive(std::u16string_view path);

  // The job's picture: 320 x 320, the survey's extents squared around their centre, on black.
  std::unique_ptr<kdx::UBitmap> MakePreviewBitmap();
  bool SavePreviewBitmap(const kdx::UBitmap& bitmap);
  // Writes "preview<n>.prv" into the temporary folder: a compound file holding a copy of the
  // storage "MiscellaneousData" (details, diary, preview picture). False when none was written.
  bool MakePreviewFile(std::u16string& path);
  // Writes the survey data as "HalcyraOfficeData.xml" into the per-user temporary folder (a
  // number before the extension when that name is held and cannot be deleted); `path` names the
  // file written. The two flags go to the export as they are.
  bool ExportDataXmlToTemp(bool first, bool second, std::u16string& path);

  // Rewrites a compound project file through a sibling copy ("<job>.$$$"), swapping the two
  // through "<job>.bak"; `doc` only carries the storage. True when the compacted file is in place.
  static bool CompactProjectFile(KdrxDoc& doc, std::u16string_view path);
  // Saves the whole working storage into "<job>.$$$", swaps it with the job file and keeps the
  // job file as the root storage. A failure at any step leaves a root storage open.
  bool SaveStorageSafely();

  // Model.
  bool CreateJobModel(const char16_t* path);
  bool CreateWorkingStorage(const char16_t* path);
  void BuildContainerIndex();
  // New jobs start from the program setup (kdrx_doc_setup.cpp): its job defaults into the job
  // settings (marked initialised), then the geodetic settings; its company and surveyor into
  // the job details.
  void CopyProgramSetupToJobSettings();
  void CopyProgramSetupToJobDetails();
  std::u16string GetSurveyCodeLibName() const;
  // The job settings under "Settings"; whatever the load answers, the settings are marked
  // initialised and, for the maker-branded product in metres, area and volume go to their
  // metric units.
  bool LoadJobSettings();
  bool SaveJobSettings();
  // The details and diary in the form of a job of that version: the streams "Job Details" and
  // "Diary Records", or before 0x60002 the one older stream; false when they could not be read.
  bool LoadJobDetails(std::uint32_t version);
  bool SaveJobDetails();
  // Copies settings, details, fonts, colours and every table and container that exists on both
  // sides into `target` (nothing when it is no job document). Not the survey data.
  void CopyDocument(kdxutils::UDocument* target) const;

  // Job document services (kdrx_doc_services.cpp).
  void SetTitle(std::u16string_view title) override;
  void OnChangedViewList() override;
  // Asked when a frame of the job closes: when no view of the job lies outside that frame, the
  // save question (with the closing flag set while it is asked); a cancelled question keeps the
  // frame.
  bool CanCloseFrame(platform::framework::CFrameWnd* frame) override;
  bool IsCloseConfirmed() const { return m_bCloseConfirmed != 0; }
  int LoadSurveyCodeLibrary(const std::u16string& databasePath);
  void CheckSurveyCodeDatabase();
  void SyncSurveyCodeLibrary();
  void EnsureAttributesDisplayProperty();
  void EnsurePolylineBreaklineFlags();
  kdx::UDatabase* GetAttributeDatabase() const { return m_pAttributeDatabase.get(); }
  kdx::USvyCodeLib* GetSurveyCodeLibrary() const { return m_pSurveyCodeLibrary.get(); }
  int GetPointCodeToJobLibraryFlag() const { return m_nPointCodeToJobLibraryFlag; }
  const std::u16string& GetDefaultJobFile() const { return m_strDefaultJobFile; }

  // Forwards to the engineering containers and the survey document (kdrx_doc_forwards.cpp). Each
  // answers its default when the container it needs is missing.
  URoadDataContainer* GetRoadDataContainer() const;
  UKerbDataContainer* GetKerbDataContainer() const;
  UIntersectionDataContainer* GetIntersectionDataContainer() const;
  UDrainDataContainer* GetDrainDataContainer() const;
  int GetRoadTemplateNames(std::vector<std::u16string>& names) const;  // 0
  bool LoadRoadTemplate(const std::u16string& name, std::vector<URoadTemplateLeg>& left,
                        std::vector<URoadTemplateLeg>& right) const;  // false
  // The first drain that knows the pipe answers; false when none does.
  bool InquiryPipeData(const std::u16string& pipe, const kdx::UWPoint& from, const kdx::UWPoint& to,
                       std::vector<kdx::UWPoint>& polyline) const;
  bool FindRoad(const std::u16string& name) const;     // false
  bool CanDeleteRoad(const std::u16string& name) const;  // true
  void DeleteRoad(const std::u16string& name);
  bool FindDrain(const std::u16string& name) const;      // false
  bool CanDeleteDrain(const std::u16string& name) const;  // true
  void DeleteDrain(const std::u16string& name);
  // Both the intersection and the kerb container are asked; TRUE only when both agree.
  int CanDeleteKerb(const std::u16string& name) const;
  void DeleteKerb(const std::u16string& name);
  bool FindKerb(const std::u16string& name) const;  // false
  bool FindKerb(unsigned index) const;              // false
  std::u16string GetKerbName(unsigned index) const;  // empty
  void SetKerbColour(unsigned index, int colour);
  // The survey document's; without one, 0 and the job settings' text scale.
  int GetSnapTolerance() const;
  double GetTextScale() const;
  // Deletes the station equations of alignments that no longer exist; true when any went.
  bool RemoveOrphanStationEquations();
  // The application's templates (through the job host); null without one.
  kdxutils::UDocTemplate* GetDrawingTemplate() const;
  kdxutils::UDocTemplate* GetPreviewTemplate() const;
  kdxutils::UDocTemplate* GetSymbolTemplate() const;
  kdxutils::UDocTemplate* GetRoadTemplate() const;
  kdxutils::UDocTemplate* GetResurfaceTemplate() const;
  kdxutils::UDocTemplate* GetDrainTemplate() const;
  kdxutils::UDocTemplate* GetDrainSurfaceTemplate() const;
  kdxutils::UDocTemplate* GetSewerTemplate() const;
  kdxutils::UDocTemplate* GetTrenchTemplate() const;

  // Sewers, trenches, renames and temporary kerbs (kdrx_doc_sewer_forwards.cpp); each answers
  // its default when the container it needs is missing.
  USewerDataContainer* GetSewerDataContainer() const;
  UTrenchDataContainer* GetTrenchDataContainer() const;
  bool FindSewer(const std::u16string& name) const;       // false
  bool CanDeleteSewer(const std::u16string& name) const;  // true
  void DeleteSewer(const std::u16string& name);
  bool FindTrench(const std::u16string& name) const;       // false
  bool CanDeleteTrench(const std::u16string& name) const;  // true
  void DeleteTrench(const std::u16string& name);
  bool RenameKerb(const std::u16string& from, const std::u16string& to);    // false
  bool RenameDrain(const std::u16string& from, const std::u16string& to);   // false
  bool RenameSewer(const std::u16string& from, const std::u16string& to);   // false
  bool RenameTrench(const std::u16string& from, const std::u16string& to);  // false
  void DeleteTempKerb(const std::u16string& name);

  // The attribute database (kdrx_doc_attributes.cpp); each does nothing, or answers false,
  // without one.
  void StartTransactionAttributesDatabase();
  void EndTransactionAttributesDatabase();
  void SaveAttributesToDatabase(std::uint32_t objectId, const kdx::UAttributeArray& attributes, bool replace);
  void LoadAttributesFromDatabase(std::uint32_t objectId, kdx::UAttributeArray& attributes);
  void LoadAttributeObjectsMenuList(const kdx::UAttributeTable& table, kdx::UAttributeArray& attributes);
  void SaveAttributeTableToDatabase(const kdx::UAttributeTable& table, bool replace);
  void LoadAttributeTableFromDatabase(kdx::UAttributeTable& table);
  // The ePlan state id of the job's jurisdiction (job details).
  int ePlanAttributesStateId() const;
  // With the ePlan options on, the menu lists of the job's attributes take in the values the
  // ePlan library offers for the job's state; 1 (and the job marked modified) when any grew.
  int UpdateEPlanAttributeMenuList();

  // The close command: refused with a message while a view of the job runs a command; otherwise
  // the save question and the close (the document is gone afterwards unless it was cancelled).
  void OnFileCloseJob();
  bool IsClosing() const { return m_bClosing != 0; }

  // Queries of the engineering libraries.
  UDocument* GetContainer(std::size_t index) const override;
  // The job settings' scalable symbol size, divided by the feet in a metre when the job measures
  // in international or US survey feet.
  double GetScalableSymbolSize() const override;
  // The window the open brings to the front and gives the focus once the job has loaded (a job
  // opened without one gets no save timers). `maximise` true also shows it maximised; a later
  // false does not take that back.
  void SetStartUpActiveDoc(platform::ui::WindowHandle window, bool maximise) override;
  platform::ui::WindowHandle GetStartUpWindow() const { return m_hStartUpActiveDoc; }
  bool IsStartUpActiveDoc() const { return m_bStartUpActiveDoc != 0; }
  // The job is the target of a job compression (set by the compress command).
  bool IsBeingCompressedTo() const override { return m_bBeingCompressedTo != 0; }
  void SetBeingCompressedTo(bool on) { m_bBeingCompressedTo = on; }
  // The managers of the job's symbols and line styles; null before the model exists.
  kdx::USymbolMgr* GetSymbolManager() const override { return m_pSymbolManager.get(); }
  kdx::ULineStyleMgr* GetLineStyleManager() const override { return m_pLineStyleManager.get(); }
  USymbolContainer* GetSymbolData() const;
  ULineStyleContainer* GetLineStyleData() const;
  // The survey data's container (layer translation table); null when the job has none.
  USurveyDataContainer* GetSurveyDataContainer() const;
  std::uint32_t GetVersion() const { return m_nVersion; }
  void SetVersion(std::uint32_t version) { m_nVersion = version; }
  kdx::USurveyDoc* GetSurveyDocument() const { return m_pSurveyDoc.get(); }
  kdx::UDBSQLite* GetSQLiteDatabaseFromJob() const { return m_pSQLiteDatabase.get(); }
  kdx::UJobSettings& GetJobSettings() { return m_JobSettings; }
  void UpdateJobSettings(const kdx::UJobSettings& settings);
  void GetJobDetails(kdx::UJobDetailsData& details) const { details = m_JobDetails; }
  void UpdateJobDetails(const kdx::UJobDetailsData& details);
  // The table or container stored under the entry number (1 to 54), or null.
  JobTableDoc* GetEntry(int number) const;
  JobTableDoc* GetTextTable() const { return GetEntry(2); }
  kdx::UColourTable* GetColourTable() const { return m_pColourTable.get(); }
  kdx::UFontTable* GetFontTable() const { return m_pFontTable.get(); }
  kdx::UImageContainer* GetImageContainer() const override { return m_pImageContainer.get(); }

  const std::u16string& GetTempFileNameW() const { return m_strTempFileName; }
  const std::u16string& GetArchiveDirectory() const { return m_strArchiveDirectory; }
  const std::u16string& GetSaveDestPath() const { return m_strSaveDestPath; }
  std::vector<ZipItem>* GetKdrxAttachments() { return &m_ArchiveInfo.m_Attachments; }
  const ProjectArchiveInfo& GetArchiveInfo() const { return m_ArchiveInfo; }
  const std::vector<ZipItem>& GetRoadFileList() const { return m_RoadFileList; }
  bool IsReadOnly() const { return m_bReadOnly != 0; }
  void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
  bool IsModelCreated() const { return m_bModelCreated != 0; }
  bool IsTemplateVersion() const { return m_bTemplateVersion != 0; }
  void SetTemplateVersion(bool on) { m_bTemplateVersion = on; }

  // Updates the engineering libraries ask for after edits (kdrx_doc_updates.cpp). Each does
  // nothing when what it needs (survey data, the kerb container, an object) is missing.
  // Mode 1 annotates the alignment; modes 2 and 4 refresh an alignment that has annotation.
  void RecreateAlignmentTextData(std::uint32_t alignment, std::int32_t mode) override;
  // The library deletes the codes it has; the attribute database deletes the same ones. The
  // answer is the library's count (0 without a library).
  int DeleteCodesDataFromDatabase(const SurveyCodeList& codes, int flag) override;
  // The library adds the codes it lacks; the attribute database adds the same ones.
  virtual void AddCodesDataToDatabase(const SurveyCodeList& codes);
  // Records the code change as an undo step of the survey data.
  void UpdateSurveyCodeData(const SurveyCodeList& codes) override;
  // Operation 2 adds the codes again, any other deletes them; false without survey data.
  bool UnDoSurveyCodeData(const SurveyCodeList& codes, int operation) override;
  // Deletes the polylines the temporary kerbs made and, when that succeeded, their vertex
  // points that the kerb created (points it reused stay). Saving calls it when the program
  // closes.
  void DeleteTempKerbCreatedObjects();
  // Quick profiles of temporary kerbs: the flagged kerbs with views that follow the displayed
  // polyline or alignment rebuild their chains from it and redraw; UpdateDataRelated does this
  // for every changed object that a kerb with views follows; CloseQuickProfileViews closes the
  // profile panes of the flagged kerbs.
  void UpdateProfileView(kdx::UDisplayObject* object) override;
  void UpdateDataRelated(const std::set<kdx::ObjectId>& changed) override;
  void CloseQuickProfileViews() override;
  kdx::UTempKerbDataContainer* GetTempKerbDataContainer() const { return m_pTempKerbData.get(); }
  // The world drawing context of the job's active or first view showing `area`; null when the
  // job has no view.
  virtual std::shared_ptr<UWorldDC> GetAnnotationWorldDC(const kdx::UWRect& area);
  // The job's drawings (its "Drawings" entry), and the plot-window update over them: every
  // drawing whose window covered changed data is moved, after one question, to be centred on
  // where the data now lies (each move an undo step of the survey data, written with the
  // drawing). UnDoPlotWndData exchanges a drawing's window origin and scale with the given ones;
  // false without survey data or such a drawing.
  UDrawingContainer* GetDrawingContainer() const;
  void UpdatePlotWindowsByUpdatedObjects(const UUpdatedObjectSettings& updated) override;
  bool UnDoPlotWndData(const std::u16string& drawing, kdx::UWPoint& origin, double& scale);

 protected:
  bool WriteJobFile(std::u16string_view target);
  bool WriteJobArchiveFile(std::u16string_view target, bool isNewPath);
  // Puts the snapshot in place of the compound job file and, with it, the pictures file beside
  // it (the image container's): both change or neither does.
  bool ReplaceJobAndPictures(const std::u16string& snapshot, std::u16string_view target, const std::u16string& backup);
  bool ReportSaveError();
  // Tells the user that `target` could not be written: "Failed to write ...", with the full disk
  // and the room needed when the working folder's or the target's file system lacks the room for
  // the job (its working copy, job database and, for a job archive, its attachments).
  void TellWriteFailed(std::u16string_view target, bool archive);
  // The sentence of a full disk (jobfile::DiskFullSentence) for the working folder and, when
  // given, the folder of `target`; "" when both have room.
  std::u16string DiskFullNote(std::u16string_view target, bool archive) const;
  // "Fonts" and "Colours" into the storage of "Tables", and the stream "Version" into the root.
  bool SaveFontsAndColours();
  bool SaveVersion();
  // The survey layer "$$$Redlines" is removed before a save; true when it was.
  bool DeleteRedlines();
  // Saves to a version-5 configuration; on failure the job version goes back to the current one.
  bool ExportVersion5(std::u16string_view target);
  // What a job archive of this job holds: the project name (or the title of `target`), the
  // working files, a fresh preview file (its path in `preview`, empty when none was made; the
  // caller deletes it) and the attachments. The job database is settled first, so that its file
  // alone carries every commit; false (and `content` empty) when that failed.
  bool ArchiveContent(std::u16string_view target, std::u16string& preview, jobfile::JobArchiveContent& content);
  // The automatic save's marker "ProjectName.txt" in the working folder.
  bool TouchRecoveryMarker(std::u16string_view path);
  // The recovery copy of the automatic save: the working files are copied at once and packed
  // into the job archive `path` on a worker thread (the job host hears how it ended). False when
  // the copies could not be taken.
  bool StartRecoveryArchive(const std::u16string& path);

 private:
  // Creates entries `first` to `last` (numbers 1 to 54) below their parents.
  void CreateEntries(int first, int last);
  // Opens entry `number` below its parent, made new when the job does not have it; with
  // `discard`, what the job has under that name is deleted first and the entry made new.
  JobTableDoc* OpenEntry(int number, bool discard = false);
  // The load of an opened job's model, from its settings to its details (kdrx_doc_load.cpp).
  // `changed` is set when the load changed the job (the attribute menus). False when the job
  // database could not be opened.
  bool LoadJobModel(std::uint32_t version, bool& changed);
  void CreateManagers();
  // New jobs: the text-style and survey libraries' "$$DEFAULT" entries with the styles they
  // name, and the layer translation table (kdrx_doc_defaults.cpp).
  void SeedStyleDefaults();
  void SeedSurveyLibraryDefaults();
  void WriteLayerTransTable();
  // Brings the start-up window to the front and arms the save timers; without one only the
  // active job window is shown maximised when the setting asks for it.
  void ActivateStartUpWindow();
  // With the maximise-window setting on, the main window's active job window is shown maximised.
  void ShowActiveJobWindowMaximised();
  // Gives up a model loaded by a failed open with its working copy, so nothing holds the
  // working folder any more.
  void DropLoadedModel();
  bool OpenJobDatabase();
  // Reads the "Version" stream; false when it is missing.
  bool ReadVersion(std::uint32_t& version);
  bool OpenWorkingFile(const std::u16string& working);
  void StartSaveTimers(bool reminder, bool autosave);
  void ReleaseWorkingCopy();
  bool OpenCompoundJobFile(const std::u16string& path);
  bool OpenJobDatabases();
  void CloseJobDatabases();
  void ChooseDefaultJob();
  void SeedFromDefaultJob();

  kdx::UJobSettings m_JobSettings;
  kdx::UJobDetailsData m_JobDetails;
  std::array<JobTableDoc*, 55> m_Entries{};  // by entry number; sub-documents, not owned
  std::unique_ptr<kdx::UColourTable> m_pColourTable;
  std::unique_ptr<kdx::UFontTable> m_pFontTable;
  std::unique_ptr<kdx::UImageContainer> m_pImageContainer;
  std::unique_ptr<kdx::UDBSQLite> m_pSQLiteDatabase;
  std::unique_ptr<kdx::USurveyDoc> m_pSurveyDoc;
  std::unique_ptr<kdx::UDatabase> m_pAttributeDatabase;
  std::unique_ptr<kdx::USvyCodeLib> m_pSurveyCodeLibrary;
  std::unique_ptr<kdx::UTempKerbDataContainer> m_pTempKerbData = std::make_unique<kdx::UTempKerbDataContainer>();
  std::unique_ptr<kdx::USymbolMgr> m_pSymbolManager;
  std::unique_ptr<kdx::ULineStyleMgr> m_pLineStyleManager;
  platform::ui::WindowHandle m_hStartUpActiveDoc = platform::ui::WindowHandle::kNull;
  std::uint8_t m_bStartUpActiveDoc = 0;
  std::uint8_t m_bBeingCompressedTo = 0;
  std::uint32_t m_nVersion = kCurrentVersion;
  std::u16string m_strTempFileName;
  std::u16string m_strArchiveDirectory;
  std::u16string m_strSaveDestPath;
  std::u16string m_strDefaultJobFile;
  ProjectArchiveInfo m_ArchiveInfo;
  std::vector<ZipItem> m_RoadFileList;
  std::uint8_t m_bReadOnly = 0;
  std::uint8_t m_bTemplateVersion = 0;
  std::uint8_t m_bClosing = 0;
  std::uint8_t m_bCloseConfirmed = 0;
  std::uint8_t m_bModelCreated = 0;
  int m_bSaveAsProjectPrompt = 1;
  int m_nPointCodeToJobLibraryFlag = 0;
};

}  // namespace office
