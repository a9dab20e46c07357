// The lock keys' states as the desktop's keyboard has them, for the status bar's indicators.
#pragma once

namespace office {

struct KeyLocks {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// The states now; all off without a display.
KeyLocks ReadKeyLocks();

}  // namespace office
