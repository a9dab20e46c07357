#include "survey_view.h"

#include <wx/listbox.h>

#include <cstdio>
#include <optional>

#include "db_alignment.h"
#include "db_objects.h"
#include "db_transaction.h"
#include "message_box.h"
#include "survey_doc.h"
#include "updated_objects.h"
#include "udocument.h"
#include "utf.h"

namespace kdx {

using kdxutils::CViewPane;
using kdxutils::UDocument;
using kdxutils::ULibraryView;
using kdxutils::UView;

IMPLEMENT_DYNCREATE(USurveyView, UView)
IMPLEMENT_DYNCREATE(USurvey3DView, ULibraryView)

USurveyView::USurveyView() {
  MapCommand(kIdNewPoint, [this] { AddNextPoint(); });
  MapCommand(kIdMovePoint, [this] { MoveSelectedPoint(); });
  MapCommand(kIdAlignmentText, [this] { AnnotateAlignments(); });
}

USurveyDoc* USurveyView::GetSurveyDocument() const {
  kdxutils::UDocument* doc = GetDocument();
  return doc ? doc->GetSurveyDocument() : nullptr;
}

wxWindow* USurveyView::CreateViewWindow(wxWindow* parent) {
  list_ = new wxListBox(parent, wxID_ANY);
  return list_;
}

std::size_t USurveyView::GetListedCount() const { return list_ ? list_->GetCount() : 0; }

void USurveyView::OnUpdate(platform::framework::CView*, std::intptr_t, platform::framework::CObject*) {
  if (!list_) return;
  list_->Clear();
  listed_.clear();
  USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !survey->GetDatabase()) return;
  UDBPoint point(survey);
  if (!point.Enumerate(UWRect{}, 0x500000)) return;  // every point, on every layer
  while (const ObjectId id = point.Next()) {
    const UWPoint p = point.GetPosition();
    char coords[96];
    std::snprintf(coords, sizeof coords, "  %.3f  %.3f", p.x, p.y);
    list_->Append(wxString::FromUTF8(platform::text::U8(point.GetName()) + coords));
    listed_.push_back(id);
  }
}

bool USurveyView::SelectPoint(const std::u16string& number) {
  USurveyDoc* survey = GetSurveyDocument();
  const ObjectId id = survey ? survey->GetPoint(number) : 0;
  for (std::size_t line = 0; list_ && id != 0 && line < listed_.size(); ++line) {
    if (listed_[line] != id) continue;
    list_->SetSelection(static_cast<int>(line));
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
  if (!answer || std::sscanf(platform::text::U8(*answer).c_str(), "%lf %lf %c", &x, &y, &rest) != 2) return false;
  {
    UDBSQLiteTransaction transaction(survey);
    survey->StartUndo(kIdMovePoint);
    point.SetPosition(x, y);
    const bool saved = point.Save(1);
    survey->EndUndo();
    if (!saved) return false;
  }
  kdxutils::UDocument* doc = GetDocument();
  if (doc) doc->SetModified(1);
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
  std::vector<ObjectId> alignments;
  UDBAlignment alignment(survey, 0);
  if (alignment.Enumerate(UWRect{}, kEnumWholeJob | kEnumAllLayers))
    while (const ObjectId id = alignment.Next()) alignments.push_back(id);
  for (const ObjectId id : alignments) doc->GetRootDocument()->RecreateAlignmentTextData(id, 1);
  if (!alignments.empty()) doc->SetModified(1);
  OnUpdate(nullptr, 0, nullptr);
  return static_cast<int>(alignments.size());
}

bool USurveyView::AddNextPoint() {
  USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !survey->GetDatabase()) return false;
  {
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
  tmpl->SetDocStrings(u"Survey\n\n\n\n\nSURVEYVIEW\nSurvey view");
  return tmpl;
}

kdxutils::UDocTemplate* Survey3DInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kSurvey3DTemplateId, RUNTIME_CLASS(UDocument), RUNTIME_CLASS(USurvey3DView),
                                       u"3D View");
}

}  // namespace kdx
