#include "kdrx_proxy.h"

#include "db_objects.h"
#include "road_importer.h"

namespace office::automation {

UKdrxProxy::UKdrxProxy(AutomationHost& host) : host_(host) {}

UKdrxProxy::~UKdrxProxy() = default;

int UKdrxProxy::AddCursor(std::unique_ptr<kdx::UDBObject> cursor, kdx::USurveyDoc* doc) {
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    if (slots_[k].InUse()) continue;
    slots_[k] = Slot{std::move(cursor), doc, false};
    return static_cast<int>(k + 1);
  }
  return 0;
}

kdx::UDBObject* UKdrxProxy::FindCursor(int handle, CursorState* state) {
  CursorState found = CursorState::kNone;
  kdx::UDBObject* cursor = nullptr;
  if (handle >= 1 && handle <= kEnumerationSlots) {
    Slot& slot = slots_[static_cast<std::size_t>(handle - 1)];
    if (slot.job_closed) found = CursorState::kJobClosed;
    else if (slot.cursor) {
      found = CursorState::kOpen;
      cursor = slot.cursor.get();
    }
  }
  if (state) *state = found;
  return cursor;
}

void UKdrxProxy::EndHandle(int handle) {
  if (handle < 1 || handle > kEnumerationSlots) return;
  slots_[static_cast<std::size_t>(handle - 1)] = Slot{};
}

void UKdrxProxy::JobClosing(kdx::USurveyDoc* doc) {
  for (Slot& slot : slots_) {
    if (!slot.cursor || slot.doc != doc) continue;
    slot.cursor.reset();
    slot.doc = nullptr;
    slot.job_closed = true;
  }
  if (roadImporter_ && roadImporter_->GetSurveyDoc() == doc) {
    DiscardRoadImport();
    roadImportJobClosed_ = true;
  }
}

void UKdrxProxy::StartRoadImport(std::unique_ptr<kdx::UTervikRoadImporter> importer, office::KdrxDoc* job) {
  roadImporter_ = std::move(importer);
  roadImportJob_ = job;
  roadImportJobClosed_ = false;
}

void UKdrxProxy::DiscardRoadImport() {
  roadImporter_.reset();
  roadImportJob_ = nullptr;
  roadImportJobClosed_ = false;
}

int UKdrxProxy::OpenHandleCount() const {
  int count = 0;
  for (const Slot& slot : slots_) count += slot.InUse() ? 1 : 0;
  return count;
}

}  // namespace office::automation
