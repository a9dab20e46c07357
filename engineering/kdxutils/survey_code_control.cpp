/*
 * Both control texts come from the call recorder, so a script can replace them for a run.
 */
#include "survey_code_control.h"

#include "recorder.h"

namespace kdx {

void USvyCodeCtrl::Load() {
  CallRecorder& rec = CallRecorder::Instance();
  rec.Call("USvyCodeCtrl::Load", {}, 1);
  first_ = rec.CallText("USvyCodeCtrl::Load.first", {}, u"&");
  second_ = rec.CallText("USvyCodeCtrl::Load.second", {}, u"@");
}

}  // namespace kdx
