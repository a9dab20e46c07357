// The text side of environment variables placed by an installation: combining a new value with
// one that was there before, and taking out again exactly what the installation added.
#pragma once

#include "InstTypes.h"

namespace instlogic {

enum EnvironmentPlacement : int { kPlaceAppend = 0, kPlacePrepend = 1, kPlaceReplace = 2 };

// The value to write: with an existing value, appended ("old;new"), prepended ("new;old") or
// replacing it; without one, the new value.
CQvsStringW CombineEnvironmentValue(int placement, bool existed, const CQvsStringW& old, const CQvsStringW& fresh);

// Takes `item` (without case) out of the ";"-separated `list` together with one adjoining
// separator; only a whole item counts. False when it is not there.
bool RemoveListItem(const CQvsStringW& list, const CQvsStringW& item, CQvsStringW* remainder);

enum EnvironmentUndo : int { kUndoLeave = 0, kUndoDelete = 1, kUndoWrite = 2 };

// What uninstalling does to a variable whose current value is `current` (`exists` false when it
// is gone): the installation wrote `added`; `wasPresent` tells whether a value `before` existed.
// A value that did not exist before goes; a replaced one gets its old value back; otherwise only
// the added item is taken out. *value receives the text for kUndoWrite.
int UndoEnvironmentValue(bool exists, const CQvsStringW& current, const CQvsStringW& added, bool wasPresent,
                         const CQvsStringW& before, CQvsStringW* value);

}  // namespace instlogic
