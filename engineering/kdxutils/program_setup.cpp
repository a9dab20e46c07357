/*
 * Moves the program setup between member variables and the settings store. The constructor fills
 * the members from the settings, the caller changes them, and Save puts them back and writes the
 * settings file. Store covers the job defaults and texts alone and leaves the disk untouched. The
 * product variant is a separate process-wide flag, and the geodetic settings calls are passed to
 * the call recorder.
 */
#include "program_setup.h"

#include <atomic>
#include <charconv>
#include <cstdio>

#include "kdx_settings.h"
#include "recorder.h"
#include "utf.h"

namespace kdx {

namespace {

std::atomic<bool> g_makerBranded{false};

std::u16string Key(const char16_t* name) { return std::u16string(u"Setup.") + name; }

// The value changes only when the whole text parses and fits the type; otherwise the caller's
// default stays. For an int16_t, "12" is taken, while "12abc" and "40000" are ignored.
template <typename Number>
void ReadNumber(const char16_t* name, Number& value) {
  const std::string text = platform::text::U8(GetSettingText(Key(name)));
  Number read{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) value = read;
}

void WriteNumber(const char16_t* name, double value) {
  char buffer[32];
  // Whole numbers come out without a decimal point (500.0 gives "500"), so ReadNumber can parse
  // them back into integer members.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  SetSettingText(Key(name), platform::text::U16(buffer));
}

}  // namespace

bool IsQVSProduct() { return g_makerBranded.load(); }
void SetQVSProduct(bool makerBranded) { g_makerBranded.store(makerBranded); }

// Numeric members already hold their defaults from the class definition when ReadNumber runs, so
// an unset key needs no handling here.
UPSPrgSetup::UPSPrgSetup(void*, int) {
  ReadNumber(u"LengthUnit", m_nLengthUnit);
  ReadNumber(u"LengthUnitOption", m_nLengthUnitOption);
  ReadNumber(u"AreaUnit", m_nAreaUnit);
  ReadNumber(u"VolumeUnit", m_nVolumeUnit);
  ReadNumber(u"TextScale", m_dTextScale);
  ReadNumber(u"StationFormat", m_nStationFormat);
  m_strSurveyCodeLibName = GetSettingText(Key(u"SurveyCodeLibName"));
  m_strCompany = GetSettingText(Key(u"Company"));
  m_strSurveyor = GetSettingText(Key(u"Surveyor"));
  m_Preference.m_bRemind = GetAutoSaveFlag() != 0;
  m_Preference.m_nRemindInterval = GetDefaultAutoSaveInterval();
  m_Preference.m_bAutoSave = GetAutoActualSaveFlag() != 0;
  m_Preference.m_nAutoSaveInterval = GetDefaultAutoActualSaveInterval();
  m_Preference.m_crSurveyBack = GetSurveyViewBackColourRGB();
  m_Preference.m_crDrawingBack = GetDrawingViewBackColourRGB();
  m_Library.m_strSymbolLibrary = GetSettingText(Key(u"SymbolLibrary"));
  m_Library.m_strLineStyleLibrary = GetSettingText(Key(u"LineStyleLibrary"));
  // Passing false asks for the paths without having the folders created.
  m_strDataFolder = GetDataDir(false);
  m_strLibraryFolder = GetLibraryDir(false);
  m_strTempFolder = GetTempDir(false);
}

void UPSPrgSetup::Store() const {
  WriteNumber(u"LengthUnit", m_nLengthUnit);
  WriteNumber(u"LengthUnitOption", m_nLengthUnitOption);
  WriteNumber(u"AreaUnit", m_nAreaUnit);
  WriteNumber(u"VolumeUnit", m_nVolumeUnit);
  WriteNumber(u"TextScale", m_dTextScale);
  WriteNumber(u"StationFormat", m_nStationFormat);
  SetSettingText(Key(u"SurveyCodeLibName"), m_strSurveyCodeLibName);
  SetSettingText(Key(u"Company"), m_strCompany);
  SetSettingText(Key(u"Surveyor"), m_strSurveyor);
}

// Store does not cover the preferences and libraries, so they are set here before the single write
// to disk. The result is that of the write; the settings in memory are changed even when it fails.
bool UPSPrgSetup::Save() {
  Store();
  SetAutoSaveFlag(m_Preference.m_bRemind ? 1 : 0);
  // Set by key because kdx_settings.h declares a getter for this default interval but no setter.
  SetSettingText(u"DefaultAutoSaveInterval", platform::text::U16(std::to_string(m_Preference.m_nRemindInterval)));
  SetAutoActualSaveFlag(m_Preference.m_bAutoSave ? 1 : 0);
  SetDefaultAutoActualSaveInterval(m_Preference.m_nAutoSaveInterval);
  SetSurveyViewBackColourRGB(m_Preference.m_crSurveyBack);
  SetDrawingViewBackColourRGB(m_Preference.m_crDrawingBack);
  SetSettingText(Key(u"SymbolLibrary"), m_Library.m_strSymbolLibrary);
  SetSettingText(Key(u"LineStyleLibrary"), m_Library.m_strLineStyleLibrary);
  return SaveSystemSettings();
}

bool UGeodeticCalculationSettings::ReadProgramSettings(int flags) {
  // The 1 handed to the recorder is the default result, which reads as true.
  return CallRecorder::Instance().Call("UGeodeticCalculationSettings::ReadProgramSettings", {RecArg(flags)}, 1) != 0;
}

void UGeodeticCalculationSettings::WriteToJobSettings(UJobSettings& settings, int flags) {
  CallRecorder::Instance().Call("UGeodeticCalculationSettings::WriteToJobSettings",
                                {RecArg(static_cast<const void*>(&settings)), RecArg(flags)}, 0);
}

}  // namespace kdx
