// The environment variables an installation places, in the registry of their scope, and their
// removal. Every written variable is recorded with the value it added, whether a value existed
// before and that old value, so that the removal restores exactly what was there.
#pragma once

#include <functional>

#include "HalAccess.h"
#include "PackageItem.h"

namespace instlogic {

inline constexpr char16_t kMachineEnvironmentKey[] = u"System/CurrentControlSet/Control/Session Manager/Environment";
inline constexpr char16_t kUserEnvironmentKey[] = u"Environment";

enum EnvironmentScope : int { kScopeUser = 0, kScopeMachine = 1 };
enum EnvironmentAddMode : int { kAddCreate = 0, kAddSet = 1, kAddRemove = 2 };

// Type 1 is the machine's; type 0 the machine's for an installation for everyone; else the user's.
int EnvironmentScopeOf(int type, bool forAnyone);
HalKey EnvironmentRoot(int scope);
const char16_t* EnvironmentKey(int scope);
// "PATH", "TEMP" and "TMP" (without case) are always expandable; other values when they hold "%".
bool IsExpandableEnvironmentValue(const CQvsStringW& name, const CQvsStringW& value);

using VariableExpander = std::function<bool(const CQvsStringW& text, CQvsStringW* result)>;

// Writes one variable. The record (null when nothing was written) carries the expanded value
// without the old part, WasPresent 1 or 2 and the old value. An append or prepend of an item the
// list already holds writes and records nothing: that item is not this installation's.
Ref<EnvironmentVar> WriteEnvironmentVar(HalAccess& hal, const EnvironmentVar& variable, bool forAnyone,
                                        const VariableExpander& expand);

// Undoes a record: a value that did not exist before goes; a value the installation replaced
// gets its old value back; otherwise only the added item is taken out of the list. True when
// the value changed.
bool RemoveEnvironmentVar(HalAccess& hal, const EnvironmentVar& recorded, bool forAnyone);

}  // namespace instlogic
