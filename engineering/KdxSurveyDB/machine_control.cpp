/*
 * Turns calls on the machine-control classes into entries of the call recorder and hands back the
 * scripted answers. Each method packs its arguments as text, makes one recorded call under its own
 * name and converts the numeric answer, if there is one, to its return type. Reading the
 * localisation takes a second call, whose text is parsed into numbers.
 */
#include "machine_control.h"

#include <cstdlib>

#include "recorder.h"
#include "utf.h"

namespace kdx {

namespace {
CallRecorder& Rec() { return CallRecorder::Instance(); }
}  // namespace

int QuorvaneOrtecData::LocalizationData(double (&values)[9]) {
  const int answer = static_cast<int>(Rec().Call("QuorvaneOrtecData::LocalizationData", {}, 0));
  // All nine start as missing, so a text that ends early leaves the rest marked: "1.5;2" gives
  // 1.5, 2 and seven missing values.
  for (double& v : values) v = kMissingLocalisationValue;
  const std::string text = platform::text::U8(Rec().CallText("QuorvaneOrtecData::LocalizationData.values", {}, u""));
  const char* p = text.c_str();
  for (double& v : values) {
    if (*p == '\0') break;
    char* end = nullptr;
    v = std::strtod(p, &end);
    p = *end == ';' ? end + 1 : end;
  }
  return answer;
}

bool UOrtecGC3::LoadControlPointObjectsData() {
  return Rec().Call("UOrtecGC3::LoadControlPointObjectsData", {RecArg(doc_)}, 1) != 0;
}

bool UOrtecGC3::UpdateObjectsData(const std::vector<UControlPointObject>& points, bool flag) {
  // The list grows by eight entries per point after these two, so two points are recorded with 18
  // arguments.
  std::vector<std::u16string> args = {RecArg(points.size()), RecArg(flag)};
  for (const UControlPointObject& point : points) {
    args.push_back(point.FirstName());
    args.push_back(point.SecondName());
    for (int k = 0; k < 6; ++k) args.push_back(RecArg(point.Value(k)));
  }
  return Rec().Call("UOrtecGC3::UpdateObjectsData", std::move(args), 1) != 0;
}

void UOrtecGC3::AddObjectsDataToProject(QuorvaneOrtecData& data) {
  Rec().Call("UOrtecGC3::AddObjectsDataToProject", {RecArg(&data)}, 0);
}

void UOrtecGC3::SetLocalizationObject(const UControlPointLocalizationObject& localisation) {
  std::vector<std::u16string> args;
  for (double v : localisation.values) args.push_back(RecArg(v));
  args.push_back(RecArg(localisation.valid));
  Rec().Call("UOrtecGC3::SetLocalizationObject", std::move(args), 0);
}

bool UOrtecGC3::SaveObjectsData(const std::vector<UControlPointObject>& points, bool&) {
  return Rec().Call("UOrtecGC3::SaveObjectsData", {RecArg(points.size())}, 1) != 0;
}

}  // namespace kdx
