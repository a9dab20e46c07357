// The job's 3D machine-control data (control points and the localisation computed from them).
// Only called: every call is recorded (engineering/recorder) with its arguments and answers what a
// test scripted, or the default given here.
#pragma once

#include <string>
#include <vector>

#include "control_point.h"

namespace kdx {

class USurveyDoc;

// The value that marks a localisation parameter as missing.
inline constexpr double kMissingLocalisationValue = 2e-308;

// The machine-control data that a project receives.
class QuorvaneOrtecData {
 public:
  // Nine localisation parameters into `values`: the text scripted for
  // "QuorvaneOrtecData::LocalizationData.values" ("v1;...;v9"), by default all missing. Answers
  // the scripted result, by default 0 (no localisation).
  int LocalizationData(double (&values)[9]);
};

class UOrtecGC3 {
 public:
  explicit UOrtecGC3(USurveyDoc* doc) : doc_(doc) {}
  bool LoadControlPointObjectsData();  // default true
  // Recorded with the number of points and, per point, its names and six values.
  bool UpdateObjectsData(const std::vector<UControlPointObject>& points, bool flag);  // default true
  void AddObjectsDataToProject(QuorvaneOrtecData& data);
  // Recorded with the nine values.
  void SetLocalizationObject(const UControlPointLocalizationObject& localisation);
  // Default true; `flag` is left as it is.
  bool SaveObjectsData(const std::vector<UControlPointObject>& points, bool& flag);

 private:
  USurveyDoc* doc_;
};

}  // namespace kdx
