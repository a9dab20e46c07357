// The job document's forwards to its road, kerb, intersection and drainage containers, to the
// survey document and to the application's templates; the removal of station equations whose
// alignment is gone; and the close command.
#include <charconv>
#include <string>

#include "framework_ids.h"
#include "job_containers.h"
#include "job_doc_util.h"
#include "job_host.h"
#include "kdrx_doc.h"
#include "recorder.h"
#include "road_data.h"
#include "survey_doc.h"
#include "uview.h"
#include "utf.h"

namespace office {

namespace {

// These numbers are positions among the job's entries and must agree with those LoadJobModel
// opens. A wrong number shows no error: the cast in the getter gives null and the job seems to
// have no such container.
constexpr int kRoadDataEntry = 46;
constexpr int kKerbDataEntry = 47;
constexpr int kIntersectionDataEntry = 49;
constexpr int kDrainageDataEntry = 52;
// The station-equation, station-equation-set and alignment station-equation tables.
constexpr int kStationEquationEntries[] = {5, 6, 7};
constexpr char16_t kAlignmentIdKey[] = u"AlignmentId";

// Reads the entry's alignment id as a plain decimal number, with 0 standing for no usable id. "12"
// gives 12, while an empty text, "12a", "-3" or a number too large for 64 bits gives 0.
std::uint64_t AlignmentIdOf(const kdx::UTableEntry& entry) {
  const std::string text = platform::text::U8(entry.Get(kAlignmentIdKey));
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // from_chars stops quietly at the first character that is not a digit, so the end has to be
  // compared as well; otherwise "12a" would pass as 12.
  return error == std::errc() && end == text.data() + text.size() ? id : 0;
}

// Alignments are kept by the road library: whether one loads is asked of it (recorded; an
// unscripted answer is that it loads, so nothing is deleted on a guess).
bool AlignmentLoads(kdx::USurveyDoc* survey, std::uint64_t id) {
  return kdx::CallRecorder::Instance().Call("UDBAlignment::Load",
                                            {kdx::RecArg(static_cast<const void*>(survey)),
                                             kdx::RecArg(static_cast<std::int64_t>(id))},
                                            1) != 0;
}

// Deletes the entries of every alignment that does not load; true when any went.
bool RemoveOrphanEntries(kdx::UNamedTable& table, kdx::USurveyDoc* survey) {
  // Works in three passes: find the ids that do not load, collect the names of their entries, then
  // remove by name. The table is thus never changed while its entries are being walked.
  std::uint64_t last = 0;
  std::vector<std::uint64_t> missing;
  for (const kdx::UTableEntry& entry : table.Entries()) {
    const std::uint64_t id = AlignmentIdOf(entry);
    // An entry without a usable id is skipped and so is never deleted. Comparing with the last id
    // saves repeated queries only within a run: ids 7, 7, 9, 7 ask for 7, 9 and 7 again.
    if (id == 0 || id == last) continue;
    last = id;
    if (!AlignmentLoads(survey, id)) missing.push_back(id);
  }
  if (missing.empty()) return false;
  // The names are copied, because references into the table may not outlive the removals.
  std::vector<std::u16string> doomed;
  for (const kdx::UTableEntry& entry : table.Entries())
    for (std::uint64_t id : missing)
      if (AlignmentIdOf(entry) == id) doomed.push_back(entry.name);
  for (const std::u16string& name : doomed) table.Remove(name);
  return true;
}

kdxutils::UDocTemplate* HostTemplate(EngineeringTemplate kind) {
  JobHost* host = GetJobHost();
  return host ? host->GetEngineeringTemplate(kind) : nullptr;
}

}  // namespace

// The cast gives null both for an absent entry and for one of another type, so a single null test
// covers the two cases in the methods below.
URoadDataContainer* KdrxDoc::GetRoadDataContainer() const {
  return dynamic_cast<URoadDataContainer*>(GetEntry(kRoadDataEntry));
}

UKerbDataContainer* KdrxDoc::GetKerbDataContainer() const {
  return dynamic_cast<UKerbDataContainer*>(GetEntry(kKerbDataEntry));
}

UIntersectionDataContainer* KdrxDoc::GetIntersectionDataContainer() const {
  return dynamic_cast<UIntersectionDataContainer*>(GetEntry(kIntersectionDataEntry));
}

UDrainDataContainer* KdrxDoc::GetDrainDataContainer() const {
  return dynamic_cast<UDrainDataContainer*>(GetEntry(kDrainageDataEntry));
}

int KdrxDoc::GetRoadTemplateNames(std::vector<std::u16string>& names) const {
  URoadDataContainer* roads = GetRoadDataContainer();
  return roads ? roads->GetRoadTemplateNames(names) : 0;
}

bool KdrxDoc::LoadRoadTemplate(const std::u16string& name, std::vector<URoadTemplateLeg>& left,
                               std::vector<URoadTemplateLeg>& right) const {
  URoadDataContainer* roads = GetRoadDataContainer();
  return roads && roads->LoadRoadTemplate(name, left, right);
}

bool KdrxDoc::InquiryPipeData(const std::u16string& pipe, const kdx::UWPoint& from, const kdx::UWPoint& to,
                              std::vector<kdx::UWPoint>& polyline) const {
  UDrainDataContainer* drains = GetDrainDataContainer();
  if (!drains || !drains->GetDocList()) return false;
  // The drains are asked in list order and the first that knows the pipe ends the search; its
  // answer is what the caller finds in the polyline.
  for (kdxutils::UDocument* doc : drains->GetDocList()->Docs())
    if (auto* drain = dynamic_cast<UDrainDoc*>(doc); drain && drain->InquiryPipeData(pipe, from, to, polyline))
      return true;
  return false;
}

// Roads built through automation live in the survey database's road store; roads of older jobs
// are entries of the job's road container. A road of either kind is the job's road.
namespace {
// This is the kdx class, not the office class of the same name that GetRoadDataContainer returns
// here. The two hold different roads and cannot stand in for each other.
kdx::URoadDataContainer* SurveyRoads(const KdrxDoc& job) {
  kdx::USurveyDoc* survey = job.GetSurveyDocument();
  return survey ? survey->GetRoadDataContainer() : nullptr;
}
}  // namespace

// The job's own container is asked first, and the survey's store only when the road is not found
// there.
bool KdrxDoc::FindRoad(const std::u16string& name) const {
  URoadDataContainer* roads = GetRoadDataContainer();
  if (roads && roads->HasRoad(name)) return true;
  kdx::URoadDataContainer* stored = SurveyRoads(*this);
  return stored && stored->GetRoadDoc(name) != nullptr;
}

// Only the job's container can object. Without one the answer is yes, the opposite of what the
// Find methods answer in that case.
bool KdrxDoc::CanDeleteRoad(const std::u16string& name) const {
  URoadDataContainer* roads = GetRoadDataContainer();
  return !roads || roads->CanDeleteRoad(name);
}

// The road is deleted from both stores, since FindRoad would go on reporting a name left in
// either.
void KdrxDoc::DeleteRoad(const std::u16string& name) {
  if (URoadDataContainer* roads = GetRoadDataContainer()) roads->DeleteRoad(name);
  if (kdx::URoadDataContainer* stored = SurveyRoads(*this)) stored->DeleteRoad(name);
}

bool KdrxDoc::FindDrain(const std::u16string& name) const {
  UDrainDataContainer* drains = GetDrainDataContainer();
  return drains && drains->GetDrainDoc(name);
}

bool KdrxDoc::CanDeleteDrain(const std::u16string& name) const {
  UDrainDataContainer* drains = GetDrainDataContainer();
  return !drains || drains->CanDeleteDrain(name);
}

void KdrxDoc::DeleteDrain(const std::u16string& name) {
  if (UDrainDataContainer* drains = GetDrainDataContainer()) drains->DeleteDrain(name);
}

// Returns 1 when neither container objects, and a container the job lacks counts as agreeing.
int KdrxDoc::CanDeleteKerb(const std::u16string& name) const {
  UIntersectionDataContainer* intersections = GetIntersectionDataContainer();
  UKerbDataContainer* kerbs = GetKerbDataContainer();
  // Both are asked, whatever the first one answers.
  const bool intersectionAgrees = !intersections || intersections->CanRemoveKerb(name);
  // The second answer gets its own variable because joining both calls with && would skip this one
  // after a refusal.
  const bool kerbAgrees = !kerbs || kerbs->CanDeleteKerb(name) != 0;
  return intersectionAgrees && kerbAgrees ? 1 : 0;
}

void KdrxDoc::DeleteKerb(const std::u16string& name) {
  // The intersections let go of the kerb before the kerb container deletes it.
  if (UIntersectionDataContainer* intersections = GetIntersectionDataContainer()) intersections->RemoveKerb(name);
  if (UKerbDataContainer* kerbs = GetKerbDataContainer()) kerbs->DeleteKerb(name);
}

bool KdrxDoc::FindKerb(const std::u16string& name) const {
  UKerbDataContainer* kerbs = GetKerbDataContainer();
  return kerbs && kerbs->HasKerb(name);
}

bool KdrxDoc::FindKerb(unsigned index) const {
  UKerbDataContainer* kerbs = GetKerbDataContainer();
  return kerbs && kerbs->HasKerb(index);
}

std::u16string KdrxDoc::GetKerbName(unsigned index) const {
  UKerbDataContainer* kerbs = GetKerbDataContainer();
  return kerbs ? kerbs->GetKerbName(index) : std::u16string();
}

void KdrxDoc::SetKerbColour(unsigned index, int colour) {
  if (UKerbDataContainer* kerbs = GetKerbDataContainer()) kerbs->SetKerbColour(index, colour);
}

int KdrxDoc::GetSnapTolerance() const {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  return survey ? survey->GetSnapTolerance() : 0;
}

// The survey's scale wins while there is a survey document. The job setting is the fallback, and
// also the value CreateJobModel hands to a new survey.
double KdrxDoc::GetTextScale() const {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  return survey ? survey->GetTextScale() : m_JobSettings.m_dTextScale;
}

// Goes through all three tables even after one has lost entries, and marks each changed table
// modified. Without a survey document nothing is checked or deleted. LoadJobModel runs this when
// opening a job that is not a template version.
bool KdrxDoc::RemoveOrphanStationEquations() {
  kdx::USurveyDoc* survey = GetSurveyDocument();
  if (!survey) return false;
  bool deleted = false;
  for (int number : kStationEquationEntries) {
    JobTableDoc* table = GetEntry(number);
    if (table && RemoveOrphanEntries(table->Table(), survey)) {
      table->SetModified(1);
      deleted = true;
    }
  }
  // The survey is marked once, after the loop, and only when some table lost an entry.
  if (deleted) survey->SetModified(true);
  return deleted;
}

// The host is asked anew on each call and nothing is cached; without a host these getters return
// null.
kdxutils::UDocTemplate* KdrxDoc::GetDrawingTemplate() const { return HostTemplate(EngineeringTemplate::kDrawing); }
kdxutils::UDocTemplate* KdrxDoc::GetPreviewTemplate() const { return HostTemplate(EngineeringTemplate::kPreview); }
kdxutils::UDocTemplate* KdrxDoc::GetSymbolTemplate() const { return HostTemplate(EngineeringTemplate::kSymbol); }
kdxutils::UDocTemplate* KdrxDoc::GetRoadTemplate() const { return HostTemplate(EngineeringTemplate::kRoad); }
kdxutils::UDocTemplate* KdrxDoc::GetResurfaceTemplate() const { return HostTemplate(EngineeringTemplate::kResurface); }
kdxutils::UDocTemplate* KdrxDoc::GetDrainTemplate() const { return HostTemplate(EngineeringTemplate::kDrain); }
kdxutils::UDocTemplate* KdrxDoc::GetDrainSurfaceTemplate() const {
  return HostTemplate(EngineeringTemplate::kDrainSurface);
}
kdxutils::UDocTemplate* KdrxDoc::GetSewerTemplate() const { return HostTemplate(EngineeringTemplate::kSewer); }
kdxutils::UDocTemplate* KdrxDoc::GetTrenchTemplate() const { return HostTemplate(EngineeringTemplate::kTrench); }

void KdrxDoc::OnFileCloseJob() {
  // A command id other than 0 means an option is still running in the view, so the close is
  // refused before any state changes.
  if (const kdxutils::UView* view = GetActiveOrFirstUView(); view && view->GetCurrCmdID() != 0) {
    TellUser(u"End the option before closing the file.");
    return;
  }
  // The flag is already set while SaveModified runs and must be cleared again when that returns
  // false, because the job then stays open.
  m_bClosing = 1;
  if (!SaveModified()) {
    m_bClosing = 0;
    return;
  }
  OnCloseDocument();  // the document is gone afterwards
}

}  // namespace office
