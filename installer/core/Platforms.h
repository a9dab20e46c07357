// Platform ids, codes and masks with which items, bulletins and installers are filtered, and the
// installer platform and type vocabularies.
#pragma once

#include "InstTypes.h"

enum PlatformId {
  kPlatformWm6 = 0,
  kPlatformLn1Mv1 = 1,
  kPlatformKr310j = 2,
  kPlatform7QWinCE = 3,
  kPlatformWin32 = 4,
  kPlatformWin64 = 5,
  kPlatformVendor2A = 6,
  kPlatformHm27 = 7,
  kPlatformVendor2B = 8,
  kPlatformAll = 1000,
  kPlatformWindows = 1100,
  kPlatformControllers = 1200,
  kPlatformUnknown = 1201,
};

// Id of a platform code or group name (case-insensitive); 1201 when unknown.
int PlatformFromName(const CQvsStringW& name);
// Code of an id; "Unknown" for anything else.
CQvsStringW PlatformName(int id);

// 1 << id for 0-8, -1 for 1000 (All), 0 otherwise.
int PlatformToMask(int id);
// The first id 0-8 whose bit is in the mask (exact: whose single bit equals the mask);
// false with 1201 when none, and at once for mask -1 in exact mode.
bool PlatformFromMask(int mask, bool exact, int* id);
// Platform of a system-operations device type (types 3-26); 1201 outside.
int PlatformFromDeviceType(int deviceType);
// Device types 21-23: desktop Windows.
bool IsDesktopWindowsDeviceType(int deviceType);
bool IsPlatformInMask(int mask, int id);
bool IsWindowsPlatform(int id);
// Two or more bits set; unless countWindowsApart, Win32, Win64 and both count as one.
bool HasSeveralPlatforms(int mask, bool countWindowsApart);
// "All" (case-insensitive) -1, empty 0, else the OR of the listed codes (unknown codes add nothing).
int PlatformMaskFromList(const CQvsStringW& list);
// "All" for -1, else the codes of the set ids 0-8 joined with ",".
CQvsStringW PlatformMaskNames(int mask);
// Makes HM27 controllers count as Kr310j from now on (process-wide).
void EnableTreatHm27AsKr310j();

// Installer platform: "PC" 0, "Controller" 1, "All" 3, anything else 2 (case-insensitive).
int InstallerPlatformFromName(const CQvsStringW& name);
CQvsStringW InstallerPlatformName(int id);
// Installer type: "Full" 0, "Web" 1, "Both" 2, anything else 0 (case-insensitive).
int InstallerTypeFromName(const CQvsStringW& name);
CQvsStringW InstallerTypeName(int id);
