/*
 * Each setter stores its flag before recording the call, so the getter already gives the new value
 * by then; setting the same value again is recorded too.
 */
#include "survey_settings.h"

#include "recorder.h"

namespace kdx {

void USurveySettings::SetDisplayGroupLayerOthers(bool on) {
  displayGroupOthers_ = on;
  CallRecorder::Instance().Call("USurveySettings::SetDisplayGroupLayerOthers", {RecArg(on)}, 0);
}

void USurveySettings::SetDisplayGroupLayerOthersOn(bool on) {
  displayGroupOthersOn_ = on;
  CallRecorder::Instance().Call("USurveySettings::SetDisplayGroupLayerOthersOn", {RecArg(on)}, 0);
}

void USurveySettings::set_ePlan(bool on) {
  ePlan_ = on;
  CallRecorder::Instance().Call("USurveySettings::set_ePlan", {RecArg(on)}, 0);
}

}  // namespace kdx
