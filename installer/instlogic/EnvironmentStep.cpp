/*
 * Applies one environment variable of a package to the registry and later undoes it from the
 * record made at that time. Both directions derive root and key from the type and forAnyone, so a
 * removal must get the same forAnyone as the installation or it looks in the other scope. The
 * decisions about list values lie in CombineEnvironmentValue, RemoveListItem and
 * UndoEnvironmentValue; the code here does the registry access around them. The shell files are
 * not touched here: PublishEnvironment renders them from the key.
 */
#include "EnvironmentStep.h"

#include "EnvironmentValues.h"
#include "InstallLogLines.h"

namespace instlogic {

namespace {

bool IsListItem(const CQvsStringW& list, const CQvsStringW& item) {
  CQvsStringW rest;
  return RemoveListItem(list, item, &rest);
}

// A value that cannot be queried counts as a plain string.
uint32_t ValueType(HalAccess& hal, HalKey key, const CQvsStringW& name) {
  uint32_t type = kRegSz;
  uint32_t size = 0;
  if (!hal.RegQueryValue(key, name, &type, nullptr, &size)) return kRegSz;
  return type;
}

}  // namespace

int EnvironmentScopeOf(int type, bool forAnyone) {
  if (type == 1) return kScopeMachine;
  if (type == 0) return forAnyone ? kScopeMachine : kScopeUser;
  return kScopeUser;
}

HalKey EnvironmentRoot(int scope) { return scope == kScopeMachine ? kHalKeyLocalMachine : kHalKeyCurrentUser; }

const char16_t* EnvironmentKey(int scope) { return scope == kScopeMachine ? kMachineEnvironmentKey : kUserEnvironmentKey; }

bool IsExpandableEnvironmentValue(const CQvsStringW& name, const CQvsStringW& value) {
  for (const char16_t* listed : {u"PATH", u"TEMP", u"TMP"}) {
    if (name.CompareNoCase(listed) == 0) return true;
  }
  return value.Find(u'%') >= 0;
}

Ref<EnvironmentVar> WriteEnvironmentVar(HalAccess& hal, const EnvironmentVar& variable, bool forAnyone,
                                        const VariableExpander& expand) {
  const int scope = EnvironmentScopeOf(variable.type, forAnyone);
  const HalKey root = EnvironmentRoot(scope);
  const CQvsStringW path = EnvironmentKey(scope);
  HalKey key = 0;
  // Creating the key first lets the reads and writes below rely on its being there, also for a
  // user who has no environment key yet.
  if (!hal.RegCreateKey(root, path, kRegViewDefault, &key)) return nullptr;
  hal.RegCloseKey(key);
  if (variable.addMode == kAddRemove) {
    if (hal.RegOpenKey(root, path, kRegViewDefault, kRegModeWrite, &key)) {
      hal.RegDeleteValue(key, variable.name);
      hal.RegCloseKey(key);
    }
    return nullptr;
  }
  CQvsStringW old;
  const bool existed = hal.ReadRegistryStringValue(root, path, kRegViewDefault, variable.name, &old);
  // kAddSet goes on in either case, kAddCreate only when the variable does not exist yet.
  if (variable.addMode != kAddSet && !(variable.addMode == kAddCreate && !existed)) return nullptr;
  CQvsStringW fresh;
  // Expansion comes before any write, so a failure leaves the old value in place.
  if (!expand(variable.value, &fresh)) return nullptr;
  const bool combines = existed && variable.placement != kPlaceReplace;
  // The comparison ignores case: appending "/B" to "/a;/b" writes nothing, and with no record a
  // later removal leaves "/b" alone.
  if (combines && IsListItem(old, fresh)) {
    WriteInstallLogLine(u"The environment variable " + variable.name + u" already holds " + fresh);
    return nullptr;
  }
  const CQvsStringW value = CombineEnvironmentValue(variable.placement, existed, old, fresh);
  if (!hal.WriteRegistryStringValue(root, path, kRegViewDefault, variable.name, value,
                                    IsExpandableEnvironmentValue(variable.name, value))) {
    return nullptr;
  }
  Ref<EnvironmentVar> record = variable.Clone();
  // Only the added part is recorded, not the combined value, because the removal looks for exactly
  // this text as a list item.
  record->value = fresh;
  // RemoveEnvironmentVar takes 1 to mean that a value existed before; 2 says there was none.
  record->wasPresent = existed ? 1 : 2;
  record->oldValue = existed ? old : CQvsStringW();
  return record;
}

bool RemoveEnvironmentVar(HalAccess& hal, const EnvironmentVar& recorded, bool forAnyone) {
  const int scope = EnvironmentScopeOf(recorded.type, forAnyone);
  const HalKey root = EnvironmentRoot(scope);
  HalKey key = 0;
  if (!hal.RegOpenKey(root, EnvironmentKey(scope), kRegViewDefault, kRegModeWrite, &key)) return false;
  CQvsStringW current;
  const bool exists = hal.ReadRegistryStringValue(root, EnvironmentKey(scope), kRegViewDefault, recorded.name, &current);
  CQvsStringW value;
  bool changed = false;
  switch (UndoEnvironmentValue(exists, current, recorded.value, recorded.wasPresent == 1, recorded.oldValue, &value)) {
    case kUndoDelete:
      // UndoEnvironmentValue also answers kUndoDelete for a value that is already gone, so
      // `exists` decides whether anything changed.
      changed = exists && hal.RegDeleteValue(key, recorded.name);
      break;
    case kUndoWrite: {
      // The empty value makes this a test of the name alone; other variables keep the type their
      // value has now.
      const bool expandable = IsExpandableEnvironmentValue(recorded.name, CQvsStringW()) ||
                              ValueType(hal, key, recorded.name) == kRegExpandSz;
      changed = hal.WriteRegistryStringValue(root, EnvironmentKey(scope), kRegViewDefault, recorded.name, value, expandable);
      break;
    }
    default:
      break;
  }
  hal.RegCloseKey(key);
  return changed;
}

}  // namespace instlogic
