// The attribute part of the job's attribute database (UDatabase).
#include <algorithm>

#include "named_table.h"
#include "recorder.h"
#include "survey_calls.h"

namespace kdx {

namespace {
CallRecorder& Rec() { return CallRecorder::Instance(); }
}  // namespace

// Transactions are recorded and counted here; the save methods below change the held data at once,
// whatever the depth.
void UDatabase::startTransaction() {
  Rec().Call("UDatabase::startTransaction", {}, 0);
  ++transactionDepth_;
}

void UDatabase::endTransaction() {
  Rec().Call("UDatabase::endTransaction", {}, 0);
  // An end without a matching start leaves the depth at 0 instead of going negative.
  if (transactionDepth_ > 0) --transactionDepth_;
}

// Merges by name: with A=1 and B=2 held, saving B=3 and C=4 gives A=1, B=3, C=4, or just B=3 and
// C=4 when replace is set. If a name occurs twice in the input, the later value wins.
bool UDatabase::SaveAttributesToDatabase(uint32_t objectId, const UAttributeArray& attributes, bool replace) {
  Rec().Call("UDatabase::SaveAttributesToDatabase",
             {RecArg(objectId), RecArg(static_cast<int64_t>(attributes.size())), RecArg(replace)}, 1);
  // Indexing creates an empty array for an object not seen before; the erase after the loop
  // removes it again if nothing was stored.
  UAttributeArray& held = objectAttributes_[objectId];
  if (replace) held.clear();
  for (const UAttribute& attribute : attributes) {
    auto same = std::find_if(held.begin(), held.end(), [&](const UAttribute& a) { return SameName(a.name, attribute.name); });
    if (same != held.end())
      *same = attribute;
    else
      held.push_back(attribute);
  }
  if (held.empty()) objectAttributes_.erase(objectId);
  return true;
}

bool UDatabase::LoadAttributesFromDatabase(uint32_t objectId, UAttributeArray& attributes) const {
  Rec().Call("UDatabase::LoadAttributesFromDatabase", {RecArg(objectId)}, 1);
  const auto it = objectAttributes_.find(objectId);
  // The caller's array is overwritten even when the object has no attributes; it is then empty and
  // the answer is false.
  attributes = it == objectAttributes_.end() ? UAttributeArray() : it->second;
  return !attributes.empty();
}

// Collects the distinct values that objects hold for the attributes named in the table, grouped in
// the table's order. It answers true even if none are found.
bool UDatabase::LoadAttributeObjectsMenuList(const UAttributeTable& table, UAttributeArray& attributes) const {
  Rec().Call("UDatabase::LoadAttributeObjectsMenuList", {RecArg(static_cast<int64_t>(table.Entries().size()))}, 1);
  attributes.clear();
  for (const UAttributeEntry& entry : table.Entries())
    for (const auto& [id, values] : objectAttributes_)
      for (const UAttribute& value : values) {
        if (!SameName(value.name, entry.name)) continue;
        // The pair takes the table's spelling of the name, so equal values stored under spellings
        // that SameName accepts are listed once.
        const UAttribute pair{entry.name, value.value};
        if (std::find(attributes.begin(), attributes.end(), pair) == attributes.end()) attributes.push_back(pair);
      }
  return true;
}

bool UDatabase::SaveAttributeTableToDatabase(const UAttributeTable& table, bool replace, bool withMenuLists) {
  Rec().Call("UDatabase::SaveAttributeTableToDatabase",
             {RecArg(table.GetTypes()), RecArg(replace), RecArg(withMenuLists)}, 1);
  // Replacing drops stored definitions only of the types the incoming table holds; definitions of
  // other types are carried over.
  if (replace) {
    UAttributeTable kept;
    for (const UAttributeEntry& entry : definitions_.Entries())
      if (!table.HoldsType(entry.type)) kept.Set(entry);
    definitions_ = kept;
  }
  // The entry is a copy because its menu list may be changed. Without menu lists it takes over the
  // list still stored under its name, or an empty one if there is none.
  for (UAttributeEntry entry : table.Entries()) {
    if (!withMenuLists) {
      const UAttributeEntry* stored = definitions_.Find(entry.name);
      entry.menuList = stored ? stored->menuList : std::vector<std::u16string>();
    }
    definitions_.Set(entry);
  }
  return true;
}

bool UDatabase::LoadAttributeTableFromDatabase(UAttributeTable& table, bool withMenuLists, int flags) const {
  Rec().Call("UDatabase::LoadAttributeTableFromDatabase", {RecArg(table.GetTypes()), RecArg(withMenuLists), RecArg(flags)},
             1);
  // The table's own types choose what is loaded, so the caller sets them beforehand. The flags are
  // recorded but do not affect the result.
  table.RemoveAll();
  // Working on a copy lets the menu list be cleared without touching the stored definition.
  for (UAttributeEntry entry : definitions_.Entries()) {
    if (!table.HoldsType(entry.type)) continue;
    if (!withMenuLists) entry.menuList.clear();
    table.Set(entry);
  }
  return true;
}

bool UDatabase::SaveAttributeMenuList(const UAttributeTable& table) {
  Rec().Call("UDatabase::SaveAttributeMenuList", {RecArg(static_cast<int64_t>(table.Entries().size()))}, 1);
  for (const UAttributeEntry& entry : table.Entries()) {
    const UAttributeEntry* stored = definitions_.Find(entry.name);
    // Names without a stored definition are skipped, so this call never adds one; for the others
    // everything but the menu list stays as stored.
    if (!stored) continue;
    UAttributeEntry updated = *stored;
    updated.menuList = entry.menuList;
    definitions_.Set(updated);
  }
  return true;
}

}  // namespace kdx
