// Which Shift key the user holds, for the configured accelerator keys: 0 none, 1 the left Shift,
// 2 the right Shift (the left one counts when both are held). The state follows the key events
// the program receives, so it is the state at the time of the key being handled, not the
// keyboard's state when the program gets round to it.
#pragma once

namespace office {

// Starts and stops following the Shift keys (the application's start and end, UI thread).
void StartShiftKeyTracking();
void StopShiftKeyTracking();
int CurrentShiftMode();

// True when the program has an active window of its own and no modal dialog of the program runs
// (configured keys then act).
bool IsForegroundFreeOfModalLoop();

}  // namespace office
