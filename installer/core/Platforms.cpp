/*
 * Translates between platform names, numeric ids, bit masks and device types, and between names
 * and numbers for installer platforms and types. One table serves both directions of the platform
 * name lookup. Ids 0 to 8 double as bit positions, so parsing a list goes from name to id to bit,
 * and printing a mask goes back. The group ids have table rows but no single bit, so they are
 * expanded where a list is parsed. A process-wide flag changes the mapping of one device type and
 * should be set before devices are mapped.
 */
#include "Platforms.h"

#include <atomic>

namespace {

struct PlatformRow {
  int id;
  const char16_t* code;
};

// The loops and range checks below stop at id 8, so a further single platform needs them widened
// along with its row.
constexpr PlatformRow kPlatforms[] = {
    {0, u"Wm6"},      {1, u"Ln1Mv1"}, {2, u"Kr310j"},   {3, u"7QWinCE"},      {4, u"Win32"},
    {5, u"Win64"},    {6, u"Vx2Ce"},  {7, u"HM27"},     {8, u"Vx2Ce7"},       {1000, u"All"},
    {1100, u"Windows"}, {1200, u"Controllers"},
};

// Atomic because it may be set on one thread while another maps a device type.
std::atomic<bool> g_treatHm27AsKr310j{false};

}  // namespace

int PlatformFromName(const CQvsStringW& name) {
  for (const PlatformRow& row : kPlatforms) {
    if (EqualsNoCase(name, row.code)) return row.id;
  }
  return kPlatformUnknown;
}

CQvsStringW PlatformName(int id) {
  for (const PlatformRow& row : kPlatforms) {
    if (row.id == id) return row.code;
  }
  return u"Unknown";
}

int PlatformToMask(int id) {
  if (id >= 0 && id <= 8) return 1 << id;
  // -1 has every bit set, so it passes any bit test.
  if (id == kPlatformAll) return -1;
  return 0;
}

bool PlatformFromMask(int mask, bool exact, int* id) {
  *id = kPlatformUnknown;
  if (exact && mask == -1) return false;
  for (int i = 0; i <= 8; ++i) {
    const int bit = 1 << i;
    // Mask 48 has bits 4 and 5: the loose search answers 4, the lowest, while the exact search
    // finds nothing.
    if (exact ? bit == mask : (mask & bit) != 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

int PlatformFromDeviceType(int type) {
  if (type < 3 || type > 26) return kPlatformUnknown;
  switch (type) {
    case 5: return 3;
    case 15: return 1;
    case 16:
    case 17: return 2;
    case 19: return 6;
    case 20: return g_treatHm27AsKr310j ? 2 : 7;
    case 21:
    case 25: return 4;
    case 22:
    case 23: return 5;
    case 24: return 8;
    // Types within 3 to 26 that have no case fall back to id 0, so unknown is answered only
    // outside that range.
    default: return 0;
  }
}

bool IsDesktopWindowsDeviceType(int type) { return type >= 21 && type <= 23; }

bool IsPlatformInMask(int mask, int id) {
  if (id == kPlatformAll || mask == -1) return true;
  const int bit = PlatformToMask(id);
  // The Windows and Controllers groups have no bit, so they match only a mask of -1, handled
  // above.
  return bit != 0 && (mask & bit) != 0;
}

bool IsWindowsPlatform(int id) { return id == kPlatformWin32 || id == kPlatformWin64; }

bool HasSeveralPlatforms(int mask, bool countWindowsApart) {
  if (!countWindowsApart && (mask == 16 || mask == 32 || mask == 48)) return false;
  // Subtracting one and masking clears the lowest set bit, so anything left means a second one: 48
  // & 47 = 32, but 64 & 63 = 0. Unsigned arithmetic keeps the subtraction defined for every mask.
  const unsigned bits = static_cast<unsigned>(mask);
  return (bits & (bits - 1)) != 0;
}

int PlatformMaskFromList(const CQvsStringW& list) {
  if (EqualsNoCase(list, u"All")) return -1;
  if (list.IsEmpty()) return 0;
  int mask = 0;
  int pos = 0;
  while (pos >= 0) {
    CQvsStringW code = list.Tokenize(u",", pos);
    if (pos < 0) break;
    const int id = PlatformFromName(code);
    // One "All" anywhere in the list overrides the codes gathered so far.
    if (id == kPlatformAll) return -1;
    if (id == kPlatformWindows) mask |= PlatformToMask(kPlatformWin32) | PlatformToMask(kPlatformWin64);
    if (id == kPlatformControllers) {
      // Sets every bit but 4 and 5, which makes 463; "Win32,Controllers" thus gives 479.
      for (int c = 0; c <= 8; ++c) {
        if (!IsWindowsPlatform(c)) mask |= PlatformToMask(c);
      }
    }
    if (id >= 0 && id <= 8) mask |= PlatformToMask(id);
  }
  return mask;
}

CQvsStringW PlatformMaskNames(int mask) {
  if (mask == -1) return u"All";
  CQvsStringW names;
  for (int id = 0; id <= 8; ++id) {
    if ((mask & (1 << id)) == 0) continue;
    if (!names.IsEmpty()) names += u',';
    names += PlatformName(id);
  }
  return names;
}

void EnableTreatHm27AsKr310j() { g_treatHm27AsKr310j = true; }

int InstallerPlatformFromName(const CQvsStringW& name) {
  if (EqualsNoCase(name, u"PC")) return 0;
  if (EqualsNoCase(name, u"Controller")) return 1;
  if (EqualsNoCase(name, u"All")) return 3;
  // An unrecognised name gives 2, for which InstallerPlatformName answers empty text.
  return 2;
}

CQvsStringW InstallerPlatformName(int id) {
  switch (id) {
    case 0: return u"PC";
    case 1: return u"Controller";
    case 3: return u"All";
    default: return CQvsStringW();
  }
}

int InstallerTypeFromName(const CQvsStringW& name) {
  if (EqualsNoCase(name, u"Web")) return 1;
  if (EqualsNoCase(name, u"Both")) return 2;
  // "Full" needs no test of its own, since it shares 0 with unknown names.
  return 0;
}

CQvsStringW InstallerTypeName(int id) {
  if (id == 1) return u"Web";
  if (id == 2) return u"Both";
  return u"Full";
}
