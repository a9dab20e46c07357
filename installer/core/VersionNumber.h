// Dotted version values (program versions, revision numbers, minimum versions) and small value
// readers of the project settings.
#pragma once

#include <cstdint>
#include <vector>

#include "InstTypes.h"

class VersionNumber {
 public:
  VersionNumber() = default;
  explicit VersionNumber(const CQvsStringW& text) { Parse(text); }
  // The fourth part is appended only when it is non-zero.
  VersionNumber(int major, int minor, int patch, int fourth = 0);

  // False for empty text or text holding anything but digits and "."; otherwise the parts are
  // the decimal values of the non-empty runs between dots ("1..2" gives 1, 2).
  bool Parse(const CQvsStringW& text);
  // -1, 0 or 1. Parts compare as signed integers; extra parts count only when non-zero
  // (1.2 equals 1.2.0.0).
  int Compare(const VersionNumber& other) const;
  // The part at `index`; 0 beyond the last part.
  int GetPart(int index) const;
  int GetPartCount() const { return static_cast<int>(m_parts.size()); }
  bool IsNonZero() const;
  // "1.2.3"; empty for no parts.
  CQvsStringW ToString() const;

  bool operator==(const VersionNumber& o) const { return Compare(o) == 0; }
  bool operator<(const VersionNumber& o) const { return Compare(o) < 0; }

 private:
  std::vector<int32_t> m_parts;
};

// A revision date; the other fields of the system's date record stay zero.
struct RevisionDate {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
};

// Reads "YYYY-MM-DD" (leading digits of each field). The fields are stored even when the result
// is false; valid for 2000-3000, months 1-12 and days 1-31.
bool ParseIsoDate(const CQvsStringW& text, RevisionDate* date);

// 0 for "Generic MSI", 2 for "Installaware" (exact), 1 (an InstallShield installer) otherwise.
int ParseOldInstallerKind(const CQvsStringW& text);

// The installer's own build number.
int GetInstallerBuildNumber();
