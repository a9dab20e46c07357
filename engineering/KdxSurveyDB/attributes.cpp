/*
 * Keeps attribute definitions in ordered tables that are searched by name, and holds a
 * process-wide library of such tables by state id. SetEPlanLibraryTable fills the library and
 * LoadAttributeTableFromEPlanLibrary copies matching entries out, both under one lock. The small
 * ePlan queries answer with the recorder's values.
 */
#include "attributes.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "named_table.h"
#include "recorder.h"

namespace kdx {

namespace {

CallRecorder& Rec() { return CallRecorder::Instance(); }

struct EPlanLibrary {
  std::mutex mutex;
  std::map<int, UAttributeTable> tables;
};

EPlanLibrary& Library() {
  // Created on first use, which C++ guarantees happens once even when several threads arrive
  // together.
  static EPlanLibrary library;
  return library;
}

}  // namespace

// The pointer leads into the entry vector, so a later Set that appends an entry can invalidate it.
const UAttributeEntry* UAttributeTable::Find(const std::u16string& name) const {
  for (const UAttributeEntry& entry : entries_)
    if (SameName(entry.name, name)) return &entry;
  return nullptr;
}

// A known name is overwritten in place and keeps its position; a new one goes to the end.
void UAttributeTable::Set(const UAttributeEntry& entry) {
  for (UAttributeEntry& held : entries_)
    if (SameName(held.name, entry.name)) {
      held = entry;
      return;
    }
  entries_.push_back(entry);
}

bool UAttributeTable::BuildEntryWithMenuListFrom(const UAttributeTable& job, const UAttributeTable& library) {
  // Merging in a separate copy leaves both arguments intact. If the job list is A, B and the
  // library offers B, C, the result is A, B, C and the answer is true. Library attributes the job
  // lacks are not added.
  std::vector<UAttributeEntry> merged = job.entries_;
  bool changed = false;
  for (UAttributeEntry& entry : merged) {
    const UAttributeEntry* offered = library.Find(entry.name);
    if (!offered) continue;
    for (const std::u16string& value : offered->menuList) {
      if (std::find(entry.menuList.begin(), entry.menuList.end(), value) != entry.menuList.end()) continue;
      entry.menuList.push_back(value);
      changed = true;
    }
  }
  entries_ = std::move(merged);
  return changed;
}

bool ePlanOptionsActive() { return Rec().Call("ePlanOptionsActive", {}, 0) != 0; }

int get_eplan_jurisdiction_enum(const std::u16string& jurisdiction) {
  return static_cast<int>(Rec().Call("get_eplan_jurisdiction_enum", {RecArg(jurisdiction)}, 0));
}

int ePlanAttributesStateIdByStateIndex(int index) {
  // Unless scripted otherwise, the index itself is the state id.
  return static_cast<int>(Rec().Call("ePlanAttributesStateIdByStateIndex", {RecArg(index)}, index));
}

bool LoadAttributeTableFromEPlanLibrary(UAttributeTable& table, int stateId, uint32_t types, void* a, void* b, void* c,
                                        void* d) {
  Rec().Call("LoadAttributeTableFromEPlanLibrary",
             {RecArg(stateId), RecArg(types), RecArg(a), RecArg(b), RecArg(c), RecArg(d)}, 1);
  // The table is reset to the requested types before the lookup, so an unknown state leaves it
  // empty and not with old entries.
  table = UAttributeTable(types);
  EPlanLibrary& library = Library();
  const std::lock_guard lock(library.mutex);
  const auto it = library.tables.find(stateId);
  if (it == library.tables.end()) return false;
  for (const UAttributeEntry& entry : it->second.Entries())
    if (table.HoldsType(entry.type)) table.Set(entry);
  return true;
}

void SetEPlanLibraryTable(int stateId, const UAttributeTable& table) {
  EPlanLibrary& library = Library();
  const std::lock_guard lock(library.mutex);
  library.tables[stateId] = table;
}

}  // namespace kdx
