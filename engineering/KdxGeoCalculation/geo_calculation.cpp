/*
 * Answers geodetic conversions from a call recorder instead of computing them, and copies the
 * fields of a coordinate system between job settings and a settings object. A calculator has to be
 * initialised first: Reverse and Forward pass that outcome on as their default answer. Each
 * conversion makes two recorder calls, one for success and one for the three numbers.
 */
#include "geo_calculation.h"

#include <cstdlib>

#include "recorder.h"
#include "utf.h"

namespace kdx {

namespace {

CallRecorder& Rec() { return CallRecorder::Instance(); }

// The scripted result of a conversion ("a;b;c"), or the values given when none is scripted or the
// text is not three numbers.
void ConvertedTriple(const char* function, double a, double b, double c, double& out1, double& out2, double& out3) {
  // The outputs are set first, so every early return leaves the given values in place. Parsed
  // numbers wait in v until all three are read: "1;2" stops at the missing third and changes
  // nothing.
  out1 = a;
  out2 = b;
  out3 = c;
  const std::string text = platform::text::U8(Rec().CallText(function, {}, u""));
  if (text.empty()) return;
  double v[3];
  const char* p = text.c_str();
  for (double& d : v) {
    char* end = nullptr;
    d = std::strtod(p, &end);
    if (end == p) return;
    p = *end == ';' ? end + 1 : end;
  }
  out1 = v[0];
  out2 = v[1];
  out3 = v[2];
}

}  // namespace

bool UGeodeticCalculator::InitialiseGeoCalculator(const UJobSettings& settings, int system, bool heights, bool grid) {
  // The range test comes first because it guards the index into m_System.
  const bool usable = system >= 0 && system <= 1 && !settings.m_System[system].projection1.empty();
  initialised_ = Rec().Call("UGeodeticCalculator::InitialiseGeoCalculator",
                            {RecArg(system), RecArg(heights), RecArg(grid)}, usable ? 1 : 0) != 0;
  // After a failed setup, later conversions are recorded with system -1.
  system_ = initialised_ ? system : -1;
  return initialised_;
}

bool UGeodeticCalculator::Reverse(double y, double x, double h, double& out1, double& out2, double& out3) {
  const bool ok = Rec().Call("UGeodeticCalculator::Reverse", {RecArg(system_), RecArg(y), RecArg(x), RecArg(h)},
                             initialised_ ? 1 : 0) != 0;
  // The three outputs are filled even when the conversion reports failure.
  ConvertedTriple("UGeodeticCalculator::Reverse.result", y, x, h, out1, out2, out3);
  return ok;
}

bool UGeodeticCalculator::Forward(double in1, double in2, double in3, double& y, double& x, double& h) {
  const bool ok = Rec().Call("UGeodeticCalculator::Forward", {RecArg(system_), RecArg(in1), RecArg(in2), RecArg(in3)},
                             initialised_ ? 1 : 0) != 0;
  ConvertedTriple("UGeodeticCalculator::Forward.result", in1, in2, in3, y, x, h);
  return ok;
}

void UGeodeticCalculationSettings::ReadFromJobSettings(const UJobSettings& settings, int system) {
  // Any number other than 1 selects system 0, so the index stays in range here and in
  // WriteToJobSettings.
  const UCoordinateSystem& cs = settings.m_System[system == 1 ? 1 : 0];
  projection1 = cs.projection1;
  projection2 = cs.projection2;
  ellipsoid = cs.ellipsoid;
  geoid = cs.geoid;
  value = cs.value;
}

void UGeodeticCalculationSettings::WriteToJobSettings(UJobSettings& settings, int system) const {
  UCoordinateSystem& cs = settings.m_System[system == 1 ? 1 : 0];
  cs.projection1 = projection1;
  cs.projection2 = projection2;
  cs.ellipsoid = ellipsoid;
  cs.geoid = geoid;
  cs.value = value;
}

}  // namespace kdx
