// The survey document's settings that its views draw with: how layers outside every display
// group are shown, and whether the job follows the ePlan lodgement rules.
//
// The values live with the survey document while it is open (the job sets them again each time it
// is opened or created). Every change is also recorded (recorder.h, "USurveySettings::<name>"),
// because the views that react to them are outside this library.
#pragma once

namespace kdx {

class USurveySettings {
 public:
  // Layers that belong to no display group form a group of their own, "others" (default off).
  void SetDisplayGroupLayerOthers(bool on);
  bool GetDisplayGroupLayerOthers() const { return displayGroupOthers_; }
  // Whether that "others" group is switched on (default on).
  void SetDisplayGroupLayerOthersOn(bool on);
  bool GetDisplayGroupLayerOthersOn() const { return displayGroupOthersOn_; }
  // The ePlan switch (default off).
  void set_ePlan(bool on);
  bool get_ePlan() const { return ePlan_; }

 private:
  bool displayGroupOthers_ = false;
  bool displayGroupOthersOn_ = true;
  bool ePlan_ = false;
};

}  // namespace kdx
