#include "survey_view.h"

#include <wx/listbox.h>

#include <cstdio>

#include "db_objects.h"
#include "db_transaction.h"
#include "survey_doc.h"
#include "udocument.h"
#include "utf.h"

namespace kdx {

using kdxutils::CViewPane;
using kdxutils::UDocument;
using kdxutils::ULibraryView;
using kdxutils::UView;

IMPLEMENT_DYNCREATE(USurveyView, UView)
IMPLEMENT_DYNCREATE(USurvey3DView, ULibraryView)

USurveyView::USurveyView() { MapCommand(kIdNewPoint, [this] { AddNextPoint(); }); }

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
  USurveyDoc* survey = GetSurveyDocument();
  if (!survey || !survey->GetDatabase()) return;
  UDBPoint point(survey);
  if (!point.Enumerate(UWRect{}, 0x500000)) return;  // every point, on every layer
  while (point.Next() != 0) {
    const UWPoint p = point.GetPosition();
    char coords[96];
    std::snprintf(coords, sizeof coords, "  %.3f  %.3f", p.x, p.y);
    list_->Append(wxString::FromUTF8(platform::text::U8(point.GetName()) + coords));
  }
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
