// Debug switches of the field program and the dialog kit, read once per process from
// "<program folder>/debug_mode.ini", section "Settings". A missing, unreadable or malformed file,
// and a key that is missing or does not convert, leave the built-in defaults.
#pragma once

#include <cstdint>

#include "qvs_string.h"

struct DebugSettings {
  using CQvsStringW = qvs_text::CQvsStringW;

  // The process-wide settings; the first call reads the file, later calls return them unchanged.
  static const DebugSettings& Load();
  // Settings read from the file at `path` (what Load does on its first call).
  static DebugSettings ReadFrom(const CQvsStringW& path);

  bool fileExists = false;  // the file existed when the settings were read
  bool PP = false;
  bool AvgStat = false;
  bool BuiltinRtkAveraging = false;
  bool SwitchingScreens = false;  // the screen layout follows only what the program stores
  bool BrenholdGps = false;
  bool NoSmoothing = false;
  double Rtk3PDOP = 4.0;
  bool IntegratedBTM = false;
  uint32_t SerialPortGps = 0;
  uint32_t BaudRate = 0;
  uint32_t SerialPortOptical = 0;
  bool Hybrid = false;
  bool DrapeMode = false;
  double DrapeModeDistance = 0.08;  // "DrapeMode.distance"
  bool ShowVideoInfo = false;
  bool LogVideoTime = false;
  uint32_t ValloraWiFiAChannel = 0;            // "Vallora.WiFi.A.channel"
  uint32_t ValloraWiFiASecurity = 0xFFFFFFFF;  // "Vallora.WiFi.A.security"
  CQvsStringW ValloraWiFiAKey;                 // "Vallora.WiFi.A.key"
  CQvsStringW ValloraWiFiBSsid;                // "Vallora.WiFi.B.ssid"
  bool ValloraWiFiBDhcp = true;                // "Vallora.WiFi.B.dhcp"
  CQvsStringW ValloraWiFiBAddress;             // "Vallora.WiFi.B.address"
  CQvsStringW ValloraWiFiBMask;                // "Vallora.WiFi.B.mask"
  uint32_t ValloraWiFiBSecurity = 0;           // "Vallora.WiFi.B.security"
  CQvsStringW ValloraWiFiBKey;                 // "Vallora.WiFi.B.key"
  bool NoTiltFilter = false;
  bool AdjustSystemTime = true;
  uint32_t ElcAvgInterval = 0;
  bool EnableTiltFunctionality = false;
  bool PreventRtcmCt = false;
  bool ShowBIMMenu = false;
  bool FieldUnitX7 = false;  // the switch of one device model
  CQvsStringW UpdateTestServerInfoXml;
  CQvsStringW UpdateTestServerUpdateDat;
  uint32_t BtulDiscoveryTimeout = 0;
  bool ShowPelionHR = false;
  bool SubtleTiltFiltering = false;
  int32_t ServiceMode = 0;  // "ServiceCode" holds the service code word
  CQvsStringW TsWiFiAddress;
  CQvsStringW InternalNmeaPort;
  bool pingGGA = true;
  bool SilentMode = false;  // the dialog kit plays no sounds
  bool ManualRecompute = false;
};

// The code word that "ServiceCode" must hold to turn ServiceMode on: the environment variable
// HAL_SERVICE_CODE_WORD when set, else the built-in default.
qvs_text::CQvsStringW DebugServiceCodeWord();
