// Whether the ribbon was last seen minimised, kept in step with the profile value
// "Settings\Window State" / "Minimized Ribbon" (1 minimised, 0 not).
#pragma once

namespace platform::framework {
class CWinApp;
}

namespace office {

class RibbonMinimizedState {
 public:
  // Reads the remembered state from the application's profile (not minimised when there is no
  // application or no value).
  void Load(platform::framework::CWinApp* app);
  bool Remembered() const { return minimized_; }

  // A layout pass that found the ribbon `minimized`: a state other than the remembered one is
  // remembered and written to the profile. True when it changed.
  bool Note(bool minimized, platform::framework::CWinApp* app);

 private:
  bool minimized_ = false;
};

}  // namespace office
