// The survey-code control settings: the two texts that stand for the control characters of point
// codes ("&" becomes the first text, "@" the second when points are imported).
#pragma once

#include <string>

namespace kdx {

class USvyCodeCtrl {
 public:
  // Reads the settings. Recorded (engineering/recorder) as "USvyCodeCtrl::Load"; the texts are the
  // answers scripted for "USvyCodeCtrl::Load.first" and "USvyCodeCtrl::Load.second", by default
  // "&" and "@" (codes keep their control characters).
  void Load();
  const std::u16string& FirstText() const { return first_; }
  const std::u16string& SecondText() const { return second_; }

 private:
  std::u16string first_ = u"&";
  std::u16string second_ = u"@";
};

}  // namespace kdx
