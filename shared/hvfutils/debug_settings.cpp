/*
 * Fills a DebugSettings from an ini file, starting from the defaults in the struct and replacing
 * them key by key. ReadFrom does the work for any path; Load runs it once on the file in the
 * program folder and keeps the result for the rest of the process. ServiceMode is the exception to
 * the key-by-key copy: it is derived by comparing a text with DebugServiceCodeWord.
 */
#include "debug_settings.h"

#include <cstdlib>

#include "qvs_dirs.h"
#include "qvs_fs.h"
#include "qvs_ini.h"
#include "qvs_ini_values.h"
#include "utf.h"

namespace {

using qvs_text::CQvsStringW;

constexpr const char16_t* kSection = u"Settings";

}  // namespace

CQvsStringW DebugServiceCodeWord() {
  // A variable that is set but empty counts as unset, so the built-in word applies.
  if (const char* word = std::getenv("HAL_SERVICE_CODE_WORD"); word && *word)
    return CQvsStringW(platform::text::U16(word).c_str());
  return u"QUARTZ";
}

DebugSettings DebugSettings::ReadFrom(const CQvsStringW& path) {
  DebugSettings s;
  // Recorded before the read, so a file that exists but cannot be read gives fileExists true with
  // every other member at its default.
  s.fileExists = qvs_fs::PathExists(path);
  CQvsIniFile ini;
  int encoding = 0;
  if (!qvs_fs::ReadIniFile(path.c_str(), ini, encoding)) return s;
  // Each of these helpers passes the member's present value as the fallback, so the defaults live
  // only in the struct. Without a usable "Rtk3PDOP" key, for example, the member stays 4.0. A new
  // setting needs its initializer there and one line here.
  const auto flag = [&](const char16_t* key, bool& member) { member = qvs_ini::GetBool(ini, kSection, key, member); };
  const auto number = [&](const char16_t* key, uint32_t& member) { member = qvs_ini::GetUInt(ini, kSection, key, member); };
  const auto real = [&](const char16_t* key, double& member) { member = qvs_ini::GetDouble(ini, kSection, key, member); };
  const auto text = [&](const char16_t* key, CQvsStringW& member) { member = ini.GetString(kSection, key, member); };
  flag(u"PP", s.PP);
  flag(u"AvgStat", s.AvgStat);
  flag(u"BuiltinRtkAveraging", s.BuiltinRtkAveraging);
  flag(u"SwitchingScreens", s.SwitchingScreens);
  flag(u"BrenholdGps", s.BrenholdGps);
  flag(u"NoSmoothing", s.NoSmoothing);
  real(u"Rtk3PDOP", s.Rtk3PDOP);
  flag(u"IntegratedBTM", s.IntegratedBTM);
  number(u"SerialPortGps", s.SerialPortGps);
  number(u"BaudRate", s.BaudRate);
  number(u"SerialPortOptical", s.SerialPortOptical);
  flag(u"Hybrid", s.Hybrid);
  flag(u"DrapeMode", s.DrapeMode);
  real(u"DrapeMode.distance", s.DrapeModeDistance);
  flag(u"ShowVideoInfo", s.ShowVideoInfo);
  flag(u"LogVideoTime", s.LogVideoTime);
  number(u"Vallora.WiFi.A.channel", s.ValloraWiFiAChannel);
  number(u"Vallora.WiFi.A.security", s.ValloraWiFiASecurity);
  text(u"Vallora.WiFi.A.key", s.ValloraWiFiAKey);
  text(u"Vallora.WiFi.B.ssid", s.ValloraWiFiBSsid);
  flag(u"Vallora.WiFi.B.dhcp", s.ValloraWiFiBDhcp);
  text(u"Vallora.WiFi.B.address", s.ValloraWiFiBAddress);
  text(u"Vallora.WiFi.B.mask", s.ValloraWiFiBMask);
  number(u"Vallora.WiFi.B.security", s.ValloraWiFiBSecurity);
  text(u"Vallora.WiFi.B.key", s.ValloraWiFiBKey);
  flag(u"NoTiltFilter", s.NoTiltFilter);
  flag(u"AdjustSystemTime", s.AdjustSystemTime);
  number(u"ElcAvgInterval", s.ElcAvgInterval);
  flag(u"EnableTiltFunctionality", s.EnableTiltFunctionality);
  flag(u"PreventRtcmCt", s.PreventRtcmCt);
  flag(u"ShowBIMMenu", s.ShowBIMMenu);
  flag(u"FieldUnitX7", s.FieldUnitX7);
  text(u"UpdateTestServerInfoXml", s.UpdateTestServerInfoXml);
  text(u"UpdateTestServerUpdateDat", s.UpdateTestServerUpdateDat);
  number(u"BtulDiscoveryTimeout", s.BtulDiscoveryTimeout);
  flag(u"ShowPelionHR", s.ShowPelionHR);
  flag(u"SubtleTiltFiltering", s.SubtleTiltFiltering);
  s.ServiceMode = ini.GetString(kSection, u"ServiceCode", u"") == DebugServiceCodeWord() ? 1 : 0;
  text(u"TsWiFiAddress", s.TsWiFiAddress);
  text(u"InternalNmeaPort", s.InternalNmeaPort);
  flag(u"pingGGA", s.pingGGA);
  flag(u"SilentMode", s.SilentMode);
  flag(u"ManualRecompute", s.ManualRecompute);
  return s;
}

const DebugSettings& DebugSettings::Load() {
  // A function-local static is initialized once even when several threads arrive together. Edits
  // to the file or to the code word variable after that have no effect until the program restarts.
  static const DebugSettings settings = ReadFrom(CQvsDirs::GetProgramDir() + u"/debug_mode.ini");
  return settings;
}
