// Stand-in for the survey library's views: the survey view of a job and the template that makes
// it. The view lists the survey points of the job behind it and offers three editing commands:
// New Point stores the next point; Move Point moves the listed point that is selected to a
// position the user types, and tells the job what moved (so that plot windows over it follow);
// Alignment Text asks the job to annotate every alignment. Each marks the job modified. The view
// also takes files dropped on the main window, previews its list for printing, and tells the
// main window its idle text, its loading and the hints of its commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library_template.h"
#include "object_id.h"
#include "udoc_template.h"
#include "uview.h"

class wxListBox;

namespace kdx {

class USurveyDoc;

// The survey view's command that adds a point at the next free number.
inline constexpr unsigned kIdNewPoint = 33401;
// The command that moves the selected point.
inline constexpr unsigned kIdMovePoint = 33402;
// The commands on the job behind the view: import a chosen file into it, export it as a project.
inline constexpr unsigned kIdImportIntoJob = 33403;
inline constexpr unsigned kIdExportJobAsProject = 33404;
// The command that annotates the job's alignments (also the id of the annotation's undo step).
inline constexpr unsigned kIdAlignmentText = 33682;
// The survey view's type for the hints window.
inline constexpr int kSurveyViewType = 1;
// The resource id of the survey view template (its document strings and pane title).
inline constexpr std::uint32_t kSurveyTemplateId = 27300;

class USurveyView : public kdxutils::UView {
  DECLARE_DYNCREATE(USurveyView)

 public:
  USurveyView();
  // The survey data of the view's document, or null.
  USurveyDoc* GetSurveyDocument() const;
  // Lists the job's points. A long list is filled a part at a time while the program goes on
  // (the main window shows the Stop Loading button meanwhile; command 33300 stops it).
  void OnUpdate(platform::framework::CView* sender, std::intptr_t hint, platform::framework::CObject* hintObject) override;
  // The idle text of the main window names the job's points while the view is active.
  void OnActivateView(bool activate, platform::framework::CView* activated, platform::framework::CView* deactivated) override;
  // Adds a point at the next free number; false when the view has no survey data.
  bool AddNextPoint();
  // Selects the listed point of that number; false when the list has none.
  bool SelectPoint(const std::u16string& number);
  // Moves the selected point to the position the user types ("x y", through the message-box
  // service's prompt) in one undo step and reports the move to the job; false when no point is
  // selected, the user cancelled, the text is not two numbers or the point could not be saved.
  bool MoveSelectedPoint();
  // Asks the job to annotate each alignment of the survey (mode 1: as the user asked); answers
  // how many there were.
  int AnnotateAlignments();
  // Import into Job: a file chosen in a file dialog goes into the job behind the active view
  // through the application (KDX_WinApp::ImportIntoActiveJob); false when cancelled or the file's
  // type has no importer. Export as Project: asks for a folder and has the application write the
  // active job there as a project (KDX_WinApp::ExportActiveJobAsProject); false without a job or
  // when cancelled (survey_view_job.cpp).
  bool ImportFileIntoJob();
  bool ExportJobAsProject();
  // The set-layer command: the survey library's choice of the layer new objects go on (a recorded
  // call, engineering/recorder).
  void SetLayer();
  // Whether the list is still being filled.
  bool IsLoading() const { return loading_ != nullptr; }
  // Print Preview: the first page of the list, shown by the main window in place of its
  // documents until it is closed (survey_view_preview.cpp).
  void OnFilePrintPreview();
  void ClosePreview();
  bool IsPreviewShown() const { return preview_ != nullptr; }
  // The survey ribbon ("kdxMain-Survey.xml"), the view's type for the hints window and its hints.
  std::u16string GetRibbonName() const override { return u"Survey"; }
  int GetViewType() const override { return kSurveyViewType; }
  std::vector<std::u16string> GetHints(unsigned typeOrCommand) const override;

  // Imports of files dropped on the main window (survey_view_import.cpp), also reached through
  // the messages kWmImportDroppedPicture, kWmImportDroppedText and kWmImportDroppedFile:
  // a picture into the job's pictures; the points of a survey text file ("number, easting,
  // northing[, height[, code]]" per line; answers the number stored, -1 when unreadable); an
  // exchange or drawing file through its importer. Each marks the job modified when it changed it.
  bool ImportPicture(const std::u16string& path);
  int ImportPointTextFile(const std::u16string& path);
  bool ImportDroppedFile(const std::u16string& path);
  // The lines the view lists (for tests and the benchmark).
  std::size_t GetListedCount() const;
  // A job file the view offers to open (File Open takes it without a dialog); empty for none.
  const std::u16string& GetFilePath() const { return m_strFilePath; }
  void SetFilePath(std::u16string path) { m_strFilePath = std::move(path); }

 protected:
  wxWindow* CreateViewWindow(wxWindow* parent) override;
  void OnDestroy() override;

 private:
  struct Loading;
  // The point chosen in the list becomes the survey data's selection.
  void OnListSelection();
  void FillNextPart();
  void StopLoading();
  void ShowIdleText();

  wxListBox* list_ = nullptr;
  std::vector<ObjectId> listed_;  // the point of each listed line
  std::shared_ptr<Loading> loading_;
  std::unique_ptr<platform::framework::CPrintPreviewState> preview_;
  bool active_ = false;
  std::u16string m_strFilePath;
};

// The survey view template: panes (kdxutils::CViewPane) holding a USurveyView. The program opens
// a job's view with it (CreateNewFrame, InitialUpdateFrame). The caller owns it until it is
// added to the application.
kdxutils::UDocTemplate* SurveyInitialTemplate();

// The 3D view of a job's survey data and its template (panes over the job, like the survey view).
class USurvey3DView : public kdxutils::ULibraryView {
  DECLARE_DYNCREATE(USurvey3DView)
};
inline constexpr std::uint32_t kSurvey3DTemplateId = 27326;
kdxutils::UDocTemplate* Survey3DInitialTemplate();

}  // namespace kdx
