/*
 * Lists a job's points and runs the commands that edit them. The constructor maps commands and
 * dropped-file messages to methods; an edit here goes to the database first, then marks the
 * document modified and calls OnUpdate, which rebuilds the list from what was stored. The list box
 * and listed_ share one order, so a line's index finds its object id. A long list is added in
 * parts: loading_ is set while that goes on, and resetting it cancels the parts still to come.
 */
#include "survey_view.h"

#include <wx/listbox.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db_alignment.h"
#include "db_objects.h"
#include "db_transaction.h"
#include "framework_ids.h"
#include "message_box.h"
#include "recorder.h"
#include "survey_doc.h"
#include "updated_objects.h"
#include "udocument.h"
#include "utf.h"
#include "win_app.h"

namespace kdx {

using kdxutils::CViewPane;
using kdxutils::UDocument;
using kdxutils::ULibraryView;
using kdxutils::UView;

IMPLEMENT_DYNCREATE(USurveyView, UView)
IMPLEMENT_DYNCREATE(USurvey3DView, ULibraryView)

namespace {

// A list longer than this is filled a part at a time.
constexpr std::size_t kListPart = 2000;

// Sends a message to the main window (nothing without one).
platform::ui::LResult SendToMainWindow(unsigned message, platform::ui::WParam w, platform::ui::LParam l) {
  platform::framework::CWnd* main = platform::framework::AfxGetMainWnd();
  return main ? main->SendMessage(message, w, l) : 0;
}

}  // namespace

// The lines still to be listed.
struct USurveyView::Loading {
  // Lines before index next are already in the list box; those from next on still wait.
  std::vector<wxString> lines;
  std::size_t next = 0;
};

USurveyView::USurveyView() {
  // The closing hint message is sent whether or not a point was added, since the result of
  // AddNextPoint is not looked at.
  MapCommand(kIdNewPoint, [this] {
    // The main window's hints follow the command while it runs.
    SendToMainWindow(kdxutils::kWmCommandHints, kIdNewPoint, 0);
    AddNextPoint();
    SendToMainWindow(kdxutils::kWmCommandHints, kIdNewPoint, 1);
  });
  MapCommand(kIdMovePoint, [this] { MoveSelectedPoint(); });
  MapCommand(kIdAlignmentText, [this] { AnnotateAlignments(); });
  MapCommand(kIdImportIntoJob, [this] { ImportFileIntoJob(); });
  MapCommand(kIdExportJobAsProject, [this] { ExportJobAsProject(); });
  MapCommand(kdxutils::kIdStopLoading, [this] { StopLoading(); });
  MapCommand(platform::framework::ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
  // The main window hands dropped files over with their path in lParam.
  const auto path = [](platform::ui::LParam l) { return std::u16string(reinterpret_cast<const char16_t*>(l)); };
  // A zero lParam means no path: the answer is 0 and nothing is imported. The path is copied into
  // a string before the import starts.
  MapMessage(kdxutils::kWmImportDroppedPicture, [this, path](platform::ui::WParam, platform::ui::LParam l) {
    return l ? static_cast<platform::ui::LResult>(ImportPicture(path(l))) : 0;
  });
  MapMessage(kdxutils::kWmImportDroppedText, [this, path](platform::ui::WParam, platform::ui::LParam l) {
    return l ? static_cast<platform::ui::LResult>(ImportPointTextFile(path(l))) : 0;
  });
  MapMessage(kdxutils::kWmImportDroppedFile, [this, path](platform::ui::WParam, platform::ui::LParam l) {
    return l ? static_cast<platform::ui::LResult>(ImportDroppedFile(path(l))) : 0;
  });
}

USurveyDoc* USurveyView::GetSurveyDocument() const {
  kdxutils::UDocument* doc = GetDocument();
  return doc ? doc->GetSurveyDocument() : nullptr;
}

wxWindow* USurveyView::CreateViewWindow(wxWindow* parent) {
  list_ = new wxListBox(parent, wxID_ANY);
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
    event.Skip();
    OnListSelection();
  });
  return list_;
}

void USurveyView::OnListSelection() {
  USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !list_) return;
  const int line = list_->GetSelection();
  // wxNOT_FOUND is negative, so it is tested before the cast to an unsigned index. Without a valid
  // line the survey's selection is ended.
  if (line == wxNOT_FOUND || static_cast<std::size_t>(line) >= listed_.size()) survey->EndSelection(false);
  else survey->SetSelection({listed_[static_cast<std::size_t>(line)]});
}

std::size_t USurveyView::GetListedCount() const { return list_ ? list_->GetCount() : 0; }

// The arguments are not used, which is why the edit commands can call this with nulls. Loading
// stops first, so that a part still queued from the old list cannot be appended to the new one.
void USurveyView::OnUpdate(platform::framework::CView*, std::intptr_t, platform::framework::CObject*) {
  if (!list_) return;
  StopLoading();
  list_->Clear();
  listed_.clear();
  USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !survey->GetDatabase()) return;
  survey->EndSelection(false);
  UDBPoint point(survey);
  if (!point.Enumerate(UWRect{}, 0x500000)) return;  // every point, on every layer
  auto loading = std::make_shared<Loading>();
  // An id of 0 ends the enumeration. Each pass adds one id and one line, which keeps the two in
  // step.
  while (const ObjectId id = point.Next()) {
    listed_.push_back(id);
    const UWPoint p = point.GetPosition();
    char coords[96];
    // Point 7 at 1.5, 2 is listed as "7  1.500  2.000".
    std::snprintf(coords, sizeof coords, "  %.3f  %.3f", p.x, p.y);
    loading->lines.push_back(wxString::FromUTF8(platform::text::U8(point.GetName()) + coords));
  }
  // Exactly 2000 lines still go in at once; 2001 start the filling in parts.
  if (loading->lines.size() <= kListPart) {
    wxArrayString lines;
    for (const wxString& line : loading->lines) lines.Add(line);
    list_->Append(lines);
    ShowIdleText();
    return;
  }
  loading_ = loading;
  SendToMainWindow(kdxutils::kWmShowStopLoading, 0, 0);
  FillNextPart();
}

// With 4500 points the first call adds 2000 lines at once, and two later calls add 2000 and 500.
// Then next equals the line count and loading ends.
void USurveyView::FillNextPart() {
  if (!loading_ || !list_) return;
  Loading& loading = *loading_;
  wxArrayString part;
  const std::size_t end = std::min(loading.lines.size(), loading.next + kListPart);
  for (; loading.next < end; ++loading.next) part.Add(loading.lines[loading.next]);
  list_->Append(part);
  if (loading.next < loading.lines.size()) {
    // The rest after the waiting events: the program stays usable while the list grows.
    std::weak_ptr<Loading> token = loading_;
    // The weak pointer ties the queued call to this one fill. Once loading_ is reset or replaced,
    // lock() gives null and the call does nothing.
    list_->CallAfter([this, token] {
      if (token.lock()) FillNextPart();
    });
    return;
  }
  StopLoading();
  ShowIdleText();
}

// Does nothing when no fill is running, so callers need not check. Lines already added stay in the
// list.
void USurveyView::StopLoading() {
  if (!loading_) return;
  loading_.reset();
  SendToMainWindow(kdxutils::kWmHideStopLoading, 0, 0);
}

void USurveyView::OnDestroy() {
  StopLoading();
  ClosePreview();
  // Leaving the active state here gives the main window its earlier idle text back.
  if (active_) OnActivateView(false, nullptr, this);
  UView::OnDestroy();
}

void USurveyView::ShowIdleText() {
  // The count comes from the list box, so a view activated during a fill names the lines added so
  // far. The message carries a pointer to a local string, valid only during the call.
  if (!active_ || !list_) return;
  const std::u16string text = platform::text::U16(std::to_string(list_->GetCount())) + u" points";
  SendToMainWindow(kdxutils::kWmSetIdleText, 0, reinterpret_cast<platform::ui::LParam>(text.c_str()));
}

void USurveyView::OnActivateView(bool activate, platform::framework::CView* activated,
                                 platform::framework::CView* deactivated) {
  UView::OnActivateView(activate, activated, deactivated);
  // A repeated notice is ignored, so keeping and restoring the idle text stay paired.
  if (activate == active_) return;
  active_ = activate;
  if (activate) {
    // The idle text of before is kept and comes back when the view is left.
    SendToMainWindow(kdxutils::kWmSetIdleText, 0, 0);
    ShowIdleText();
  } else {
    // The message has three forms: lParam 0 keeps the present text, -1 brings it back, and a
    // pointer sets a new one.
    SendToMainWindow(kdxutils::kWmSetIdleText, 0, -1);
  }
}

std::vector<std::u16string> USurveyView::GetHints(unsigned typeOrCommand) const {
  if (typeOrCommand == static_cast<unsigned>(kSurveyViewType))
    return {u"Survey view: the job's points, one a line.", u"New Point adds a point at the next free number.",
            u"Drop a survey text file here to import its points.",
            u"Command Aliases runs a command by its alias (PT for New Point)."};
  if (typeOrCommand == kIdNewPoint) return {u"The new point lies at 0, 0 on the current layer."};
  return {};
}

bool USurveyView::SelectPoint(const std::u16string& number) {
  USurveyDoc* survey = GetSurveyDocument();
  const ObjectId id = survey ? survey->GetPoint(number) : 0;
  // An id of 0, from a missing survey or an unknown number, skips the loop and answers false.
  for (std::size_t line = 0; list_ && id != 0 && line < listed_.size(); ++line) {
    if (listed_[line] != id) continue;
    list_->SetSelection(static_cast<int>(line));
    // Setting the list's selection from code raises no wxEVT_LISTBOX, so the survey's selection
    // must be set here as well.
    survey->SetSelection({id});
    return true;
  }
  return false;
}

bool USurveyView::MoveSelectedPoint() {
  USurveyDoc* survey = GetSurveyDocument();
  const int line = list_ ? list_->GetSelection() : wxNOT_FOUND;
  if (!survey || line == wxNOT_FOUND || static_cast<std::size_t>(line) >= listed_.size()) return false;
  UDBPoint point(survey);
  if (!point.Load(listed_[static_cast<std::size_t>(line)])) return false;
  // Read before SetPosition, because the plot windows are later told the outline at the old place.
  const UWPoint from = point.GetPosition();
  char shown[96];
  std::snprintf(shown, sizeof shown, "%.3f %.3f", from.x, from.y);
  platform::ui::PromptRequest request;
  request.owner = GetSafeHwnd();
  request.caption = u"Move Point";
  request.label = u"New position of point " + point.GetName() + u" (x y):";
  request.initial = platform::text::U16(shown);
  const std::optional<std::u16string> answer = platform::ui::GetMessageBoxService()->Prompt(request);
  double x = 0, y = 0;
  char rest = 0;
  // The trailing %c catches leftover text: "10 20" converts two values and passes, "10 20 m"
  // converts three and "10" only one, so both are refused.
  if (!answer || std::sscanf(platform::text::U8(*answer).c_str(), "%lf %lf %c", &x, &y, &rest) != 2) return false;
  {
    UDBSQLiteTransaction transaction(survey);
    survey->StartUndo(kIdMovePoint);
    point.SetPosition(x, y);
    const bool saved = point.Save(1);
    // The undo step is closed before the result is tested, so a failed save does not leave it
    // open.
    survey->EndUndo();
    if (!saved) return false;
  }
  kdxutils::UDocument* doc = GetDocument();
  if (doc) doc->SetModified(1);
  // Runs after the block above has ended the transaction. The rebuild also clears the selection in
  // the list.
  OnUpdate(nullptr, 0, nullptr);
  // The job's plot windows follow what moved.
  if (doc) {
    UUpdatedObjectSettings updated;
    updated.m_UpdatedObjects[point.GetId()] = PointOutline(from);
    doc->GetRootDocument()->UpdatePlotWindowsByUpdatedObjects(updated);
  }
  return true;
}

int USurveyView::AnnotateAlignments() {
  USurveyDoc* survey = GetSurveyDocument();
  kdxutils::UDocument* doc = GetDocument();
  if (!survey || !doc || !survey->GetDatabase()) return 0;
  // The ids are collected first, so the enumeration is finished before the job starts to recreate
  // text.
  std::vector<ObjectId> alignments;
  UDBAlignment alignment(survey, 0);
  if (alignment.Enumerate(UWRect{}, kEnumWholeJob | kEnumAllLayers))
    while (const ObjectId id = alignment.Next()) alignments.push_back(id);
  for (const ObjectId id : alignments) doc->GetRootDocument()->RecreateAlignmentTextData(id, 1);
  // A job without alignments is not marked modified, and the answer is 0.
  if (!alignments.empty()) doc->SetModified(1);
  OnUpdate(nullptr, 0, nullptr);
  return static_cast<int>(alignments.size());
}

bool USurveyView::AddNextPoint() {
  USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !survey->GetDatabase()) return false;
  {
    // The number is looked up and the point saved within one transaction. The block ends it before
    // the list is read again.
    UDBSQLiteTransaction transaction(survey);
    UDBPoint point(survey);
    point.SetName(survey->GetNextPointNumber(u"1"));
    point.SetPosition(0.0, 0.0);
    if (!point.Save(1)) return false;
  }
  if (kdxutils::UDocument* doc = GetDocument()) doc->SetModified(1);
  OnUpdate(nullptr, 0, nullptr);
  return true;
}

kdxutils::UDocTemplate* SurveyInitialTemplate() {
  auto* tmpl = new kdxutils::UDocTemplate(kSurveyTemplateId, RUNTIME_CLASS(UDocument),
                                          RUNTIME_CLASS(CViewPane), RUNTIME_CLASS(USurveyView), u"", 0, false);
  // The strings are told apart by position, so the empty ones between the line breaks must stay.
  tmpl->SetDocStrings(u"Survey\n\n\n\n\nSURVEYVIEW\nSurvey view");
  return tmpl;
}

kdxutils::UDocTemplate* Survey3DInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kSurvey3DTemplateId, RUNTIME_CLASS(UDocument), RUNTIME_CLASS(USurvey3DView),
                                       u"3D View");
}

// Only records the call; the current layer is not changed here.
void USurveyView::SetLayer() { CallRecorder::Instance().Call("USurveyView::SetLayer", {}, 0); }

}  // namespace kdx
