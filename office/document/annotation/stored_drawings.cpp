/*
 * Keeps a drawing's plot window as values of one entry in the drawing's table. Open chooses that
 * entry and remembers its name; each later read or write looks it up again by name, so no pointer
 * into the table is held between calls. Writes change a copy of the entry and pass it to the
 * table's Save. Should the entry have gone in the meantime, reads give defaults and writes do
 * nothing.
 */
#include "stored_drawings.h"

#include "job_containers.h"

namespace office {

namespace {

// The drawing's title block entry; every other entry is a survey object.
constexpr char16_t kTitleBlockEntry[] = u"$TitleBlock";

// Values of a survey object: the origin as the drawing container places it ("X", "Y",
// "Rotation"), then the window's scale, size and visibility.
constexpr char16_t kX[] = u"X";
constexpr char16_t kY[] = u"Y";
constexpr char16_t kRotation[] = u"Rotation";
constexpr char16_t kScale[] = u"Scale";
constexpr char16_t kWidth[] = u"Width";
constexpr char16_t kHeight[] = u"Height";
constexpr char16_t kVisible[] = u"PlotWindowVisible";

// The pointer refers to the table's own entry, so callers use it at once and copy the entry before
// changing it. Null when no entry has that name.
const kdx::UTableEntry* SurveyObject(const UDrawingDoc& drawing, const std::u16string& object) {
  for (const kdx::UTableEntry& entry : drawing.Table().Entries())
    if (entry.name == object) return &entry;
  return nullptr;
}

// Sets the window's geometry only. Visibility and any other values of the entry stay as they were,
// so moving a window does not show or hide it.
void WriteWindow(kdx::UTableEntry& entry, const UPlotWndData& data) {
  entry.SetDouble(kX, data.m_Origin.x);
  entry.SetDouble(kY, data.m_Origin.y);
  entry.SetDouble(kRotation, data.m_dRotation);
  entry.SetDouble(kScale, data.m_dScale);
  entry.SetDouble(kWidth, data.m_dWidth);
  entry.SetDouble(kHeight, data.m_dHeight);
}

}  // namespace

std::unique_ptr<StoredPlotDrawing> StoredPlotDrawing::Open(UDrawingDoc* drawing, std::u16string name) {
  if (!drawing) return nullptr;
  for (const kdx::UTableEntry& entry : drawing->Table().Entries()) {
    if (entry.name == kTitleBlockEntry) continue;
    // The first entry that is not the title block wins, so the order of the table decides. The
    // object keeps the raw drawing pointer, and the drawing must outlive it.
    return std::unique_ptr<StoredPlotDrawing>(new StoredPlotDrawing(drawing, std::move(name), entry.name));
  }
  return nullptr;
}

// Without the entry the result is a default window of zero size at scale 1.
UPlotWndData StoredPlotDrawing::GetData() const {
  UPlotWndData data;
  if (const kdx::UTableEntry* entry = SurveyObject(*drawing_, object_)) {
    data.m_Origin = {entry->GetDouble(kX), entry->GetDouble(kY), 0.0};
    data.m_dRotation = entry->GetDouble(kRotation);
    // A missing scale reads as 1, not 0, which would shrink the window to a point.
    data.m_dScale = entry->GetDouble(kScale, 1.0);
    data.m_dWidth = entry->GetDouble(kWidth);
    data.m_dHeight = entry->GetDouble(kHeight);
  }
  return data;
}

void StoredPlotDrawing::SetData(const UPlotWndData& data) {
  const kdx::UTableEntry* found = SurveyObject(*drawing_, object_);
  if (!found) return;
  kdx::UTableEntry entry = *found;
  WriteWindow(entry, data);
  // The drawing is marked modified only if the table took the entry.
  if (drawing_->Table().Save(entry)) drawing_->SetModified(1);
}

bool StoredPlotDrawing::IsPlotWindowVisible() const {
  const kdx::UTableEntry* entry = SurveyObject(*drawing_, object_);
  // Shown unless a stored value of 0 says otherwise: a missing entry or value counts as visible.
  return !entry || entry->GetDouble(kVisible, 1.0) != 0.0;
}

void StoredPlotDrawing::SetPlotWindowVisible(bool visible) {
  const kdx::UTableEntry* found = SurveyObject(*drawing_, object_);
  if (!found) return;
  kdx::UTableEntry entry = *found;
  entry.SetDouble(kVisible, visible ? 1.0 : 0.0);
  // Saved without SetModified, so hiding and showing a window while it is examined does not mark
  // the drawing as changed.
  drawing_->Table().Save(entry);
}

bool StoredPlotDrawing::HasViews() const { return drawing_->GetViewCount() > 0; }

void StoredPlotDrawing::ShowUpdated() { drawing_->UpdateAllViews(nullptr, 0, nullptr); }

void StoredPlotDrawing::Activate() { drawing_->UpdateAllViews(nullptr, 0, nullptr); }

void StoredPlotDrawing::SetModified() { drawing_->SetModified(1); }

std::vector<std::unique_ptr<StoredPlotDrawing>> OpenStoredPlotDrawings(UDrawingContainer* drawings) {
  std::vector<std::unique_ptr<StoredPlotDrawing>> list;
  if (!drawings) return list;
  // Open returns null for a missing drawing or one without a survey object, and those are left out
  // of the list.
  for (const kdx::UTableEntry& entry : drawings->Table().Entries())
    if (auto drawing = StoredPlotDrawing::Open(drawings->GetDrawingDoc(entry.name), entry.name))
      list.push_back(std::move(drawing));
  return list;
}

std::unique_ptr<StoredPlotDrawing> OpenStoredPlotDrawing(UDrawingContainer* drawings, const std::u16string& name) {
  return drawings ? StoredPlotDrawing::Open(drawings->GetDrawingDoc(name), name) : nullptr;
}

// The title block's name is refused, since Open skips that entry and would not find the window
// there.
bool SetStoredPlotWindow(UDrawingDoc* drawing, const std::u16string& object, const UPlotWndData& data) {
  if (!drawing || object == kTitleBlockEntry) return false;
  kdx::UTableEntry entry;
  // An existing entry is loaded first, so its other values survive; a new one needs only its name.
  if (!drawing->Table().Load(entry, object)) entry.name = object;
  WriteWindow(entry, data);
  if (!drawing->Table().Save(entry)) return false;
  drawing->SetModified(1);
  return true;
}

}  // namespace office
