// Stand-in for the geodetic calculation library: a calculator that converts between a coordinate
// system of a job and its intermediate (geographic) form, and the calculation settings that read
// and write a system of the job settings.
//
// The calculator's calls are recorded (engineering/recorder) and answer what a test scripted:
// - "UGeodeticCalculator::InitialiseGeoCalculator": whether the system could be set up; by default
//   it can when the system names a projection (its first projection text is not empty).
// - "UGeodeticCalculator::Reverse" and "UGeodeticCalculator::Forward": whether the conversion
//   succeeded (default 1); the three reals they give are the text scripted for "<call>.result"
//   ("a;b;c"), by default the three reals they were given.
// Plane coordinates go in and come out as y first, then x, as the library takes them.
#pragma once

#include <string>

#include "job_settings.h"

namespace kdx {

class UGeodeticCalculator {
 public:
  // Sets the calculator up for system `system` (0 the job's own, 1 the source system) of
  // `settings`; false when the system cannot be used.
  bool InitialiseGeoCalculator(const UJobSettings& settings, int system, bool heights, bool grid);
  // Plane coordinates and a height of the calculator's system (y, x, h) to the intermediate triple.
  bool Reverse(double y, double x, double h, double& out1, double& out2, double& out3);
  // The intermediate triple back to plane coordinates and a height of the system (y, x, h).
  bool Forward(double in1, double in2, double in3, double& y, double& x, double& h);

  bool IsInitialised() const { return initialised_; }
  int System() const { return system_; }

 private:
  bool initialised_ = false;
  int system_ = -1;
};

// The calculation settings of one system: its projection texts, ellipsoid and geoid.
class UGeodeticCalculationSettings {
 public:
  void ReadFromJobSettings(const UJobSettings& settings, int system);
  void WriteToJobSettings(UJobSettings& settings, int system) const;

  std::u16string projection1;
  std::u16string projection2;
  std::u16string ellipsoid;
  std::u16string geoid;
  int32_t value = 0;
};

}  // namespace kdx
