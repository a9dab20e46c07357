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

// The preference page of the program settings: the save reminder and the automatic save (on or
// off, interval in minutes) and the background colours of the views.
class UPPPrgSetupPreference {
 public:
  bool m_bRemind = true;
  int m_nRemindInterval = 10;
  bool m_bAutoSave = true;
  int m_nAutoSaveInterval = 5;
  std::uint32_t m_crSurveyBack = 0xFFFFFF;
  std::uint32_t m_crDrawingBack = 0;
  // Whether the reminder's switch or interval changed on the page (its timer must start again).
  bool IsTimerResetNeeded() const { return m_bTimerResetNeeded; }
  // Whether a background colour changed on the page.
  bool AreBackColoursChanged() const { return m_bBackColoursChanged; }

  bool m_bTimerResetNeeded = false;
  bool m_bBackColoursChanged = false;
};

// The library page: the symbol and line-style library files and the item chosen in them.
struct UPPPrgSetupLibrary {
  std::u16string m_strSymbolLibrary;
  std::u16string m_strLineStyleLibrary;
  std::u16string m_strSelectedItem;
};

class UPSPrgSetup {
 public:
  // The results of the sheet besides IDOK and IDCANCEL: the library page asks to edit a symbol
  // or a line style of its library, or to make a new one.
  static constexpr int kEditSymbol = 256;
  static constexpr int kEditLineStyle = 257;
  static constexpr int kNewSymbol = 258;
  static constexpr int kNewLineStyle = 259;

  // Reads the program setup. The parent window and the flags are the dialog's and unused here.
  explicit UPSPrgSetup(void* parent = nullptr, int flags = 0);
  // Writes every value back to the settings (not to disk: SaveSystemSettings does that).
  void Store() const;
  // "Program Settings": the sheet with the folders, preference and library pages. IDOK, one of
  // the library results above, or IDCANCEL; the pages hold what the user chose. (The sheet is
  // the survey views' library's: kdxsurvey/program_setup_sheet.cpp.)
  int DoModal();
  // Keeps the pages' values (the preferences and libraries) in the settings and writes them.
  bool Save();

  UPPPrgSetupPreference m_Preference;
  UPPPrgSetupLibrary m_Library;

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
  // The folders page: the data, library and temporary folders the program uses (read only).
  std::u16string m_strDataFolder;
  std::u16string m_strLibraryFolder;
  std::u16string m_strTempFolder;
};

// The program's geodetic calculation settings (recorded calls, engineering/recorder).
class UGeodeticCalculationSettings {
 public:
  bool ReadProgramSettings(int flags);  // default true
  void WriteToJobSettings(UJobSettings& settings, int flags);
};

}  // namespace kdx
