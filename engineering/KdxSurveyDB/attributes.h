// Attributes of survey objects: the values an object carries (UAttribute) and the attribute
// definitions of a job or of the ePlan library (UAttributeTable), each with the menu of values a
// user picks from. The job's attribute database (UDatabase, survey_calls.h) stores both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kdx {

// One attribute value of an object.
struct UAttribute {
  std::u16string name;
  std::u16string value;
  bool operator==(const UAttribute&) const = default;
};
using UAttributeArray = std::vector<UAttribute>;

// One attribute definition: its name, its type (one bit of a table's types) and its menu list.
struct UAttributeEntry {
  std::u16string name;
  uint32_t type = 1;
  std::vector<std::u16string> menuList;
  bool operator==(const UAttributeEntry&) const = default;
};

// Attribute definitions of the types given as a bit set (0: of any type). Names are compared
// without regard to ASCII case.
class UAttributeTable {
 public:
  explicit UAttributeTable(uint32_t types = 0) : types_(types) {}
  uint32_t GetTypes() const { return types_; }
  // True when an entry of type `type` belongs in this table.
  bool HoldsType(uint32_t type) const { return types_ == 0 || (types_ & type) != 0; }
  const std::vector<UAttributeEntry>& Entries() const { return entries_; }
  // Null when there is no entry of that name.
  const UAttributeEntry* Find(const std::u16string& name) const;
  // Adds the entry, or replaces the one of the same name.
  void Set(const UAttributeEntry& entry);
  void RemoveAll() { entries_.clear(); }

  // This table becomes the entries of `job`, each menu list extended (at its end, in the
  // library's order) by the values of the library's entry of the same name that it lacks.
  // Library entries the job does not define are not added. True when any menu list grew.
  bool BuildEntryWithMenuListFrom(const UAttributeTable& job, const UAttributeTable& library);

 private:
  uint32_t types_;
  std::vector<UAttributeEntry> entries_;
};

// The ePlan library (lodgement of plans to a jurisdiction's rules). The stand-in's answers are
// recorded calls (engineering/recorder) with the defaults given here.
// Whether the program's ePlan options are on; default off.
bool ePlanOptionsActive();
// The index of a jurisdiction named in the job details; default 0.
int get_eplan_jurisdiction_enum(const std::u16string& jurisdiction);
// The state id of the ePlan attributes for a jurisdiction index; default the index itself.
int ePlanAttributesStateIdByStateIndex(int index);
// Fills `table` (emptied first) with the library's definitions for the state id that are of
// the given types; the four further arguments are passed on unused. False when the library has
// no definitions for that state.
bool LoadAttributeTableFromEPlanLibrary(UAttributeTable& table, int stateId, uint32_t types, void* a = nullptr,
                                        void* b = nullptr, void* c = nullptr, void* d = nullptr);
// The library's definitions for a state id, as installed with the program (process-wide).
void SetEPlanLibraryTable(int stateId, const UAttributeTable& table);

}  // namespace kdx
