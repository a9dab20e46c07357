// The program setup: the job defaults that a new job starts with (units, text scale, station
// format), the survey-code library's name and two texts of the job-details page. Kept in the
// program's engineering settings (kdx_settings.h) under the keys "Setup.<name>"; a value that is
// not set, or not a number where one is wanted, gives the default below.
//
// The product variant: the program runs either as the maker-branded product or as the other
// one. The program says which at start (SetQVSProduct); the default is the other product.
#pragma once

#include <cstdint>
#include <string>

#include "job_settings.h"

namespace kdx {

bool IsQVSProduct();
void SetQVSProduct(bool makerBranded);

class UPSPrgSetup {
 public:
  // Reads the program setup. The parent window and the flags are the dialog's and unused here.
  explicit UPSPrgSetup(void* parent = nullptr, int flags = 0);
  // Writes every value back to the settings (not to disk: SaveSystemSettings does that).
  void Store() const;

  int16_t m_nLengthUnit = kMetres;
  int16_t m_nLengthUnitOption = 0;
  int16_t m_nAreaUnit = 0;
  int16_t m_nVolumeUnit = 0;
  double m_dTextScale = 500.0;
  int m_nStationFormat = 0;
  std::u16string m_strSurveyCodeLibName;
  // The job-details page: the company and the surveyor, copied into a new job's details as the
  // texts of types 1 and 2.
  std::u16string m_strCompany;
  std::u16string m_strSurveyor;
};

// The program's geodetic calculation settings (recorded calls, engineering/recorder).
class UGeodeticCalculationSettings {
 public:
  bool ReadProgramSettings(int flags);  // default true
  void WriteToJobSettings(UJobSettings& settings, int flags);
};

}  // namespace kdx
