/*
 * Translates between Windows version ids, names and numbers through one constant table in which
 * the row index is the id. Names are found by a scan from the top, ids by direct indexing after a
 * range check. An id out of range is reported through DbgChk and gives an empty result.
 */
#include "OsVersionNames.h"

#include "qvs_log.h"

namespace {

struct OsRow {
  const char16_t* name;
  int major, minor, servicePack;
};

// The position of a row is its id, so a row inserted in the middle would shift the ids behind it.
// Some rows share their numbers: Windows 7 and Windows Server 2008 R2 are both 6.1.0, so a number
// does not lead back to one id.
constexpr OsRow kOsVersions[] = {
    {u"Unknown Windows version", 0, 0, 0},
    {u"Windows 2000", 5, 0, 0},
    {u"Windows 2000 Service Pack 1", 5, 0, 1},
    {u"Windows 2000 Service Pack 2", 5, 0, 2},
    {u"Windows 2000 Service Pack 3", 5, 0, 3},
    {u"Windows 2000 Service Pack 4", 5, 0, 4},
    {u"Windows XP", 5, 1, 0},
    {u"Windows XP Service Pack 1", 5, 1, 1},
    {u"Windows XP Service Pack 2", 5, 1, 2},
    {u"Windows XP Service Pack 3", 5, 1, 3},
    {u"Windows XP 64bit Edition", 5, 2, 0},
    {u"Windows XP 64bit Edition Service Pack 1", 5, 2, 1},
    {u"Windows XP 64bit Edition Service Pack 2", 5, 2, 2},
    {u"Windows Server 2003", 5, 2, 0},
    {u"Windows Server 2003 Service Pack 1", 5, 2, 1},
    {u"Windows Server 2003 Service Pack 2", 5, 2, 2},
    {u"Windows Vista", 6, 0, 0},
    {u"Windows Vista Service Pack 1", 6, 0, 1},
    {u"Windows Vista Service Pack 2", 6, 0, 2},
    {u"Windows Server 2008", 6, 0, 0},
    {u"Windows Server 2008 Service Pack 1", 6, 0, 1},
    {u"Windows Server 2008 Service Pack 2", 6, 0, 2},
    {u"Windows 7", 6, 1, 0},
    {u"Windows 7 Service Pack 1", 6, 1, 1},
    {u"Windows Server 2008 R2", 6, 1, 0},
    {u"Windows Server 2008 R2 Service Pack 1", 6, 1, 1},
    {u"Windows 8", 6, 2, 0},
    {u"Windows Server 2012", 6, 2, 0},
    {u"Windows 8.1", 6, 3, 0},
    {u"Windows Server 2012 R2", 6, 3, 0},
    {u"Windows 10", 10, 0, 0},
    {u"Windows 10 Server", 10, 0, 0},
};
constexpr int kOsCount = static_cast<int>(sizeof(kOsVersions) / sizeof(kOsVersions[0]));

}  // namespace

int OsVersionFromName(const CQvsStringW& name) {
  // The scan includes row 0, so the text for the unknown version and a text with no match both
  // give 0.
  for (int id = 0; id < kOsCount; ++id) {
    if (EqualsNoCase(name, kOsVersions[id].name)) return id;
  }
  return 0;
}

CQvsStringW OsVersionName(int id) {
  // Id 0 is valid here and has a name, while OsVersionNumber refuses it because that row holds no
  // real version.
  if (id < 0 || id >= kOsCount) {
    DbgChk("OSVersion", 121, "");
    return CQvsStringW();
  }
  return kOsVersions[id].name;
}

VersionNumber OsVersionNumber(int id) {
  if (id <= 0 || id >= kOsCount) {
    DbgChk("OSVersion", 77, "");
    return VersionNumber();
  }
  const OsRow& row = kOsVersions[id];
  // Id 23, Windows 7 Service Pack 1, gives 6.1.1.
  return VersionNumber(row.major, row.minor, row.servicePack);
}
