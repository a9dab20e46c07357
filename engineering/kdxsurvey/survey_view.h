// Stand-in for the survey library's views: the survey view of a job and the template that makes
// it. The view lists the survey points of the job behind it and offers three editing commands:
// New Point stores the next point; Move Point moves the listed point that is selected to a
// position the user types, and tells the job what moved (so that plot windows over it follow);
// Alignment Text asks the job to annotate every alignment. Each marks the job modified.
#pragma once

#include <cstdint>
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
// The command that annotates the job's alignments (also the id of the annotation's undo step).
inline constexpr unsigned kIdAlignmentText = 33682;
// The resource id of the survey view template (its document strings and pane title).
inline constexpr std::uint32_t kSurveyTemplateId = 27300;

class USurveyView : public kdxutils::UView {
  DECLARE_DYNCREATE(USurveyView)

 public:
  USurveyView();
  // The survey data of the view's document, or null.
  USurveyDoc* GetSurveyDocument() const;
  void OnUpdate(platform::framework::CView* sender, std::intptr_t hint, platform::framework::CObject* hintObject) override;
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
  // The lines the view lists (for tests and the benchmark).
  std::size_t GetListedCount() const;
  // A job file the view offers to open (File Open takes it without a dialog); empty for none.
  const std::u16string& GetFilePath() const { return m_strFilePath; }
  void SetFilePath(std::u16string path) { m_strFilePath = std::move(path); }

 protected:
  wxWindow* CreateViewWindow(wxWindow* parent) override;

 private:
  wxListBox* list_ = nullptr;
  std::vector<ObjectId> listed_;  // the point of each listed line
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
