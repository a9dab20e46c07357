/*
 * Holds enumeration cursors in a fixed table of slots, along with one road import, and charges
 * each cursor's bytes to a budget that several proxies can share. AddCursor makes the charge and
 * FreeSlot gives it back; the destructor, EndHandle and JobClosing release their slots through it.
 * A handle is the slot's index plus one, which leaves 0 free to mean that nothing was opened.
 */
#include "kdrx_proxy.h"

#include <algorithm>

#include "db_objects.h"
#include "qvs_log.h"
#include "road_importer.h"

namespace office::automation {

UKdrxProxy::UKdrxProxy(AutomationHost& host, std::shared_ptr<EnumerationBudget> budget)
    : host_(host), budget_(budget ? std::move(budget) : std::make_shared<EnumerationBudget>()) {}

UKdrxProxy::~UKdrxProxy() {
  for (Slot& slot : slots_) FreeSlot(slot);
}

void UKdrxProxy::FreeSlot(Slot& slot) {
  // Capped at the current total, so the unsigned count cannot wrap below zero.
  budget_->used -= std::min(budget_->used, slot.bytes);
  slot = Slot{};
}

int UKdrxProxy::AddCursor(std::unique_ptr<kdx::UDBObject> cursor, kdx::USurveyDoc* doc, std::size_t bytes) {
  // Compares with the room left instead of adding, so a huge size cannot overflow the sum. With a
  // limit of 64 and 60 used, 4 still fits and 5 is refused.
  if (bytes > budget_->limit - std::min(budget_->limit, budget_->used)) {
    QvsLogPrintfA("Automation: an enumeration of %zu bytes was not opened: the client's enumerations hold %zu of their "
                  "%zu bytes; end some (EndEnumerator) first",
                  bytes, budget_->used, budget_->limit);
    return 0;
  }
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    if (slots_[k].InUse()) continue;
    slots_[k] = Slot{std::move(cursor), doc, false, bytes};
    budget_->used += bytes;
    return static_cast<int>(k + 1);
  }
  return 0;
}

kdx::UDBObject* UKdrxProxy::FindCursor(int handle, CursorState* state) {
  CursorState found = CursorState::kNone;
  kdx::UDBObject* cursor = nullptr;
  if (handle >= 1 && handle <= kEnumerationSlots) {
    Slot& slot = slots_[static_cast<std::size_t>(handle - 1)];
    // Tested before the cursor, because the slot of a closed job has none and would otherwise look
    // free.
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
  FreeSlot(slots_[static_cast<std::size_t>(handle - 1)]);
}

void UKdrxProxy::JobClosing(kdx::USurveyDoc* doc) {
  for (Slot& slot : slots_) {
    if (!slot.cursor || slot.doc != doc) continue;
    FreeSlot(slot);
    // Set after FreeSlot, which clears the flag with the rest of the slot. The slot then stays in
    // use, without a charge, until EndHandle.
    slot.job_closed = true;
  }
  if (roadImporter_ && roadImporter_->GetSurveyDoc() == doc) {
    DiscardRoadImport();
    // DiscardRoadImport resets this flag, so it has to be set afterwards.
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
