// The job document's answers to the engineering libraries' update calls: alignment annotation,
// the plot windows of the job's drawings, the objects of temporary kerbs, and survey codes kept
// in step between the code library and the attribute database.
#include <algorithm>

#include "annotation/alignment_text_data_object.h"
#include "annotation/stored_drawings.h"
#include "annotation/survey_plot_region.h"
#include "db_alignment.h"
#include "display_objects.h"
#include "job_containers.h"
#include "kdx_app.h"
#include "kdrx_doc.h"
#include "style_managers.h"
#include "message_box.h"
#include "survey_doc.h"
#include "annotation/world_dc.h"

namespace office {

namespace {
// The preview context of a job whose views do not draw the survey: big enough for labels to be
// measured and drawn.
constexpr int kPreviewWidth = 1024;
constexpr int kPreviewHeight = 768;

// The job storage entry of the drawings.
constexpr int kDrawingsEntry = 43;

// What the plot-window update needs of the job.
class JobPlotHost : public PlotUpdateHost {
 public:
  JobPlotHost(KdrxDoc& doc, kdx::USurveyDoc& survey, UDrawingContainer& drawings)
      : doc_(doc), survey_(survey), drawings_(drawings) {}
  // The returned pointers are borrowed from opened_, which keeps the drawings alive until the host
  // goes or the next call replaces them. Pointers from an earlier call must not be used after
  // that.
  std::vector<PlotDrawing*> Drawings() override {
    opened_ = OpenStoredPlotDrawings(&drawings_);
    std::vector<PlotDrawing*> list;
    for (const auto& drawing : opened_) list.push_back(drawing.get());
    return list;
  }
  bool AskYesNo(const std::u16string& question) override {
    return kdx::AppMessageBox(question, platform::ui::kMbYesNo, 0) == platform::ui::kIdYes;
  }
  void StoreUndo(const std::u16string& drawing, const UPlotWndData& before) override {
    // The handler captures the document's address, not this host, because the host is a local that
    // is gone by the time an undo runs. The document must outlive the handler.
    survey_.SetPlotWindowUndoHandler([doc = &doc_](const std::u16string& name, kdx::UWPoint& origin, double& scale) {
      return doc->UnDoPlotWndData(name, origin, scale);
    });
    survey_.StoreUndo(drawing, before.m_Origin, before.m_dScale);
  }
  bool ShowsPlotWindows() const override { return survey_.IsShowPlotWindowsOn(); }
  void RedrawSurvey() override { survey_.UpdateAllViews(nullptr, 0, nullptr); }

 private:
  KdrxDoc& doc_;
  kdx::USurveyDoc& survey_;
  UDrawingContainer& drawings_;
  std::vector<std::unique_ptr<StoredPlotDrawing>> opened_;
};
}  // namespace

UDrawingContainer* KdrxDoc::GetDrawingContainer() const {
  return dynamic_cast<UDrawingContainer*>(GetEntry(kDrawingsEntry));
}

void KdrxDoc::UpdatePlotWindowsByUpdatedObjects(const UUpdatedObjectSettings& updated) {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  UDrawingContainer* drawings = GetDrawingContainer();
  if (!survey || !drawings) return;
  JobPlotHost host(*this, *survey, *drawings);
  SurveyPlotRegionSource source(survey);
  UpdatePlotWindows(host, source, updated);
}

bool KdrxDoc::UnDoPlotWndData(const std::u16string& name, kdx::UWPoint& origin, double& scale) {
  UDrawingContainer* drawings = GetDrawingContainer();
  if (!GetSurveyDocument() || !drawings) return false;
  const std::unique_ptr<StoredPlotDrawing> drawing = OpenStoredPlotDrawing(drawings, name);
  // The office:: prefix picks the free function; inside the class the plain name would find this
  // method first.
  return office::UnDoPlotWndData(drawing.get(), &origin, &scale);
}

std::shared_ptr<UWorldDC> KdrxDoc::GetAnnotationWorldDC(const kdx::UWRect& area) {
  // Without a view there is no context and the caller gets null; RecreateAlignmentTextData hands
  // that null on and still runs.
  if (!GetActiveOrFirstUView()) return nullptr;
  return std::make_shared<MemoryWorldDC>(kPreviewWidth, kPreviewHeight, area);
}

void KdrxDoc::RecreateAlignmentTextData(std::uint32_t id, std::int32_t mode) {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!survey || id == 0) return;
  kdx::UDBAlignment alignment(survey, 0);
  if (!alignment.Load(id)) return;
  // A requested annotation goes ahead for any alignment that loads. The two refresh modes only
  // redo text that exists already, so a refresh never gives text to an alignment that had none;
  // other modes stop here.
  if (mode != kAnnotationRequested) {
    if (mode != kAnnotationRefresh && mode != kAnnotationRefreshNoUndo) return;
    if (!alignment.HasAlignmentText()) return;
  }
  // Declared before run, so the context is still alive for as long as run holds the raw pointer to
  // it.
  std::shared_ptr<UWorldDC> view = GetAnnotationWorldDC(alignment.GetExtents());
  UAlignmentTextDataObject run(survey, view.get(), &alignment, mode);
  run.SetScaleFactor(m_JobSettings.GetScaleFactor());
  run.SetSymbolManager(m_pSymbolManager.get());
  run.CreateAlignmentText();
}

void KdrxDoc::DeleteTempKerbCreatedObjects() {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  kdx::UTempKerbDataContainer* kerbs = GetTempKerbDataContainer();
  if (!survey || !kerbs) return;
  for (const std::u16string& name : kerbs->GetDocumentList()) {
    kdx::UTempKerbDoc* kerb = kerbs->GetTempKerbDoc(name);
    if (!kerb || kerb->GetPolyLineCreatedID() == 0) continue;
    kdx::UDBPolyLine polyline(survey);
    if (!polyline.Load(kerb->GetPolyLineCreatedID())) continue;
    const std::set<kdx::ObjectId>& created = kerb->GetObjectsCreated();
    std::vector<kdx::ObjectId> vertices;
    // The vertex ids are copied before the delete below, so the loop over the points does not
    // depend on what the polyline object still holds afterwards.
    for (int i = 0; i < polyline.GetCount(); ++i) vertices.push_back(polyline.GetIdAt(i));
    // If the polyline cannot be deleted, its points are left alone too, so it keeps its vertices.
    if (!polyline.Delete(2, true)) continue;
    for (kdx::ObjectId id : vertices) {
      // Only points the kerb made itself go; other vertices stay in the survey. With vertices 5, 0
      // and 9 and created holding just 9, point 9 alone is loaded and deleted.
      if (id == 0 || !created.count(id)) continue;
      kdx::UDBPoint point(survey);
      if (point.Load(id)) point.Delete(2, true);
    }
  }
}

void KdrxDoc::UpdateProfileView(kdx::UDisplayObject* object) {
  if (!object) return;
  const kdx::ObjectKind kind = kdx::GetObjectKind(object->GetId());
  if (kind != kdx::ObjectKind::kPolyLine && kind != kdx::ObjectKind::kAlignment) return;
  kdx::UTempKerbDataContainer* kerbs = GetTempKerbDataContainer();
  if (!kerbs) return;
  for (const std::u16string& name : kerbs->GetDocumentList()) {
    kdx::UTempKerbDoc* kerb = kerbs->GetTempKerbDoc(name);
    if (!kerb || !kerb->HasTempKerbFlag() || kerb->GetViewCount() == 0) continue;
    if (kind == kdx::ObjectKind::kPolyLine) {
      auto* polyline = dynamic_cast<kdx::UDisplayPolyLine*>(object);
      // The id decides whether this kerb follows the object; the cast is tested as well because
      // the kind read from the id does not prove the C++ type.
      if (kerb->GetPolylineID() != object->GetId() || !polyline) continue;
      kerb->ResetChainBlocks(polyline->GetGeometry(), true);
    } else {
      auto* alignment = dynamic_cast<kdx::UDisplayAlignment*>(object);
      if (kerb->GetDBObjId() != object->GetId() || !alignment) continue;
      // ResetChainBlocks is fed polyline geometry, so the alignment is first converted into a
      // throwaway polyline with id 0 that lives for this pass only.
      kdx::UDisplayPolyLine temporary(nullptr, 0);
      temporary.SetGeometry(alignment->GetAlignment().ConvertToPolyline());
      kerb->ResetChainBlocks(temporary.GetGeometry(), true);
    }
    kerb->UpdateAllViews();
  }
}

void KdrxDoc::UpdateDataRelated(const std::set<kdx::ObjectId>& changed) {
  kdx::UTempKerbDataContainer* kerbs = GetTempKerbDataContainer();
  if (!kerbs || kerbs->GetDocumentList().empty()) return;
  // What kerbs with views follow (flagged or not: the refresh itself skips unflagged ones).
  std::set<kdx::ObjectId> related;
  for (const std::u16string& name : kerbs->GetDocumentList()) {
    kdx::UTempKerbDoc* kerb = kerbs->GetTempKerbDoc(name);
    if (!kerb || kerb->GetViewCount() == 0) continue;
    if (kerb->GetPolylineID() != 0) related.insert(kerb->GetPolylineID());
    if (kerb->GetDBObjId() != 0 && kerb->GetDBObjId() != kerb->GetPolylineID()) related.insert(kerb->GetDBObjId());
  }
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (related.empty() || !survey || changed.empty()) return;
  for (kdx::ObjectId id : changed) {
    // Only changed objects that some viewed kerb follows are loaded. With related 7 and 12 and
    // changed 12 and 30, object 12 alone is loaded, once, and UpdateProfileView then refreshes the
    // flagged, viewed kerbs that follow it.
    if (!related.count(id)) continue;
    if (kdx::GetObjectKind(id) == kdx::ObjectKind::kPolyLine) {
      kdx::UDisplayPolyLine polyline(nullptr, id);
      if (polyline.Load(survey)) UpdateProfileView(&polyline);
    } else if (kdx::GetObjectKind(id) == kdx::ObjectKind::kAlignment) {
      kdx::UDisplayAlignment alignment(nullptr, id);
      if (alignment.Load(survey)) UpdateProfileView(&alignment);
    }
  }
}

void KdrxDoc::CloseQuickProfileViews() {
  kdx::UTempKerbDataContainer* kerbs = GetTempKerbDataContainer();
  if (!kerbs) return;
  for (const std::u16string& name : kerbs->GetDocumentList()) {
    kdx::UTempKerbDoc* kerb = kerbs->GetTempKerbDoc(name);
    if (kerb && kerb->HasTempKerbFlag() && kerb->GetViewCount() > 0) kerb->CloseQuickProfilePanes();
  }
}

int KdrxDoc::DeleteCodesDataFromDatabase(const SurveyCodeList& codes, int flag) {
  if (!m_pSurveyCodeLibrary) return 0;
  SurveyCodeList deleted;
  // The library reports in deleted which codes it removed, and just those are passed to the
  // attribute database, so the two stay in step even when some codes were kept. Without a library
  // neither is touched and the result is 0.
  const int result = m_pSurveyCodeLibrary->DeleteSurveyCodeData(codes, deleted, flag);
  if (m_pAttributeDatabase) m_pAttributeDatabase->DeleteSurveyCodeData(deleted);
  return result;
}

void KdrxDoc::AddCodesDataToDatabase(const SurveyCodeList& codes) {
  SurveyCodeList added;
  // Without a library added stays empty, so the attribute database is asked to add nothing rather
  // than codes no library holds.
  if (m_pSurveyCodeLibrary) m_pSurveyCodeLibrary->AddSurveyCodeData(codes, added);
  if (m_pAttributeDatabase) m_pAttributeDatabase->AddSurveyCodeData(added);
}

void KdrxDoc::UpdateSurveyCodeData(const SurveyCodeList& codes) {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!survey) return;
  // The survey data hands code steps back to this document when they are undone or redone.
  survey->SetSurveyCodeUndoHandler([this](const SurveyCodeList& list, int operation) {
    return UnDoSurveyCodeData(list, operation);
  });
  survey->StoreUndo(codes);
}

bool KdrxDoc::UnDoSurveyCodeData(const SurveyCodeList& codes, int operation) {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!survey) return false;
  // Operation 2 puts the codes back; every other value removes them, with flag 1. The property bar
  // and views are refreshed afterwards so that they show the changed codes, and the result is true
  // even if no code was added or removed.
  if (operation == 2) {
    AddCodesDataToDatabase(codes);
  } else {
    DeleteCodesDataFromDatabase(codes, 1);
  }
  survey->UpdatePropertyBar(2);
  survey->UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

}  // namespace office
