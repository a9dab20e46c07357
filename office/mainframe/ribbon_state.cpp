/*
 * Remembers whether the ribbon was minimised: Load fills the flag from the profile, and Note
 * compares against it, so repeated layout passes write nothing until the state changes.
 */
#include "ribbon_state.h"

#include "win_app.h"
#include "window_state.h"

namespace office {

void RibbonMinimizedState::Load(platform::framework::CWinApp* app) {
  minimized_ = app && app->GetProfileInt(kWindowStateSection, kMinimizedRibbonEntry, 0) != 0;
}

bool RibbonMinimizedState::Note(bool minimized, platform::framework::CWinApp* app) {
  if (minimized == minimized_) return false;
  minimized_ = minimized;
  if (app) app->WriteProfileInt(kWindowStateSection, kMinimizedRibbonEntry, minimized ? 1 : 0);
  return true;
}

}  // namespace office
