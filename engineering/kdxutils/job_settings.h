// The settings of one job: units, scales, coordinate systems. Kept under the name "Settings" of
// the job storage, as one stream in the text form of internal/storage_io.h.
#pragma once

#include <cstdint>
#include <string>

#include "storage.h"

namespace kdx {

// Length units of a job.
enum LengthUnit : int16_t { kMetres = 0, kInternationalFeet = 1, kUsSurveyFeet = 2 };

// One coordinate system: projection (two texts), its integer value, ellipsoid and geoid.
struct UCoordinateSystem {
  std::u16string projection1;
  std::u16string projection2;
  int32_t value = 0;
  std::u16string ellipsoid;
  std::u16string geoid;
  bool operator==(const UCoordinateSystem&) const = default;
};

class UJobSettings {
 public:
  int16_t m_nLengthUnit = kMetres;
  int16_t m_nLengthUnitOption = 0;  // the 16-bit setting stored after the length unit
  int16_t m_nAreaUnit = 0;
  int16_t m_nVolumeUnit = 0;
  double m_dScaleFactor = 1.0;
  double m_dTextScale = 500.0;
  double m_dScalableSymbolSize = 1.0;
  int m_nStationFormat = 0;
  uint32_t m_nVersion = 0;
  uint8_t m_bInitialised = 0;
  UCoordinateSystem m_System[2];  // 0 the job's own (CAD) system, 1 the source system
  uint8_t m_bSwitch[3] = {0, 0, 0};
  std::u16string m_strSiteJobName;  // the site job this job belongs to (site information goes by it)

  double GetScaleFactor() const { return m_dScaleFactor; }
  void SetScaleFactor(double factor) { m_dScaleFactor = factor; }
  void SetStationFormat(int format) { m_nStationFormat = format; }

  // Metres in the job's length unit (`toMetres` false) or the job's unit in metres (true),
  // rounded to `decimals` places (no rounding when negative).
  double ConvertLength(double value, int decimals, bool toMetres) const;
  // The length of one job unit in metres.
  double UnitLength() const;

  // The settings as the stream `name` of `storage`. Load leaves the settings unchanged and
  // answers false when the stream is missing or damaged.
  bool Save(const std::u16string& name, platform::storage::Storage& storage) const;
  bool Load(const std::u16string& name, platform::storage::Storage& storage);

  bool operator==(const UJobSettings&) const = default;
};

}  // namespace kdx
