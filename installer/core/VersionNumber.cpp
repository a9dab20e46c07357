/*
 * Reads, compares and prints dotted version numbers, and converts a few other project values. A
 * version is a list of signed 32-bit parts that may have any length, including none. Parse and
 * ParseIsoDate both take their numbers from LeadingNumber, which stops at the first character that
 * is not a digit.
 */
#include "VersionNumber.h"

namespace {

// Value of the leading decimal digits (wrapping like the 32-bit conversion it stands for).
uint32_t LeadingNumber(const CQvsStringW& text, int start, int end) {
  uint32_t value = 0;
  for (int i = start; i < end; ++i) {
    const char16_t c = text.GetAt(i);
    if (c < u'0' || c > u'9') break;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  return value;
}

}  // namespace

VersionNumber::VersionNumber(int major, int minor, int patch, int fourth) {
  m_parts = {major, minor, patch};
  if (fourth != 0) m_parts.push_back(fourth);
}

bool VersionNumber::Parse(const CQvsStringW& text) {
  if (text.IsEmpty()) return false;
  // The whole text is checked before m_parts is cleared, so a refused text leaves the previous
  // version in place.
  for (int i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text.GetAt(i);
    if (c != u'.' && (c < u'0' || c > u'9')) return false;
  }
  m_parts.clear();
  int start = 0;
  const int length = text.GetLength();
  // For "1..2" the runs are 0-1, 2-2 and 3-4, and the empty middle one adds no part. A text of
  // dots only succeeds with no parts.
  while (start <= length) {
    int end = text.Find(u'.', start);
    if (end < 0) end = length;
    if (end > start) m_parts.push_back(static_cast<int32_t>(LeadingNumber(text, start, end)));
    start = end + 1;
  }
  return true;
}

int VersionNumber::Compare(const VersionNumber& other) const {
  const size_t common = std::min(m_parts.size(), other.m_parts.size());
  for (size_t i = 0; i < common; ++i) {
    if (m_parts[i] != other.m_parts[i]) return m_parts[i] < other.m_parts[i] ? -1 : 1;
  }
  for (size_t i = common; i < m_parts.size(); ++i) {
    if (m_parts[i] != 0) return 1;
  }
  for (size_t i = common; i < other.m_parts.size(); ++i) {
    if (other.m_parts[i] != 0) return -1;
  }
  return 0;
}

int VersionNumber::GetPart(int index) const {
  return index >= 0 && index < GetPartCount() ? m_parts[static_cast<size_t>(index)] : 0;
}

bool VersionNumber::IsNonZero() const {
  for (int32_t p : m_parts) {
    if (p != 0) return true;
  }
  return false;
}

CQvsStringW VersionNumber::ToString() const {
  CQvsStringW text;
  for (int32_t p : m_parts) {
    CQvsStringW part;
    // Each part brings its own dot, and the trim afterwards removes the last one.
    part.Format(u"%d.", p);
    text += part;
  }
  text.TrimRight(u'.');
  return text;
}

bool ParseIsoDate(const CQvsStringW& text, RevisionDate* date) {
  *date = RevisionDate();
  const int first = text.Find(u'-');
  if (first < 0) return false;
  const int second = text.Find(u'-', first + 1);
  if (second < 0) return false;
  date->year = static_cast<uint16_t>(LeadingNumber(text, 0, first));
  // The range runs to the end of the text, but reading stops at the second dash: "2024-05-17"
  // gives 5 here.
  date->month = static_cast<uint16_t>(LeadingNumber(text, first + 1, text.GetLength()));
  date->day = static_cast<uint16_t>(LeadingNumber(text, second + 1, text.GetLength()));
  // Only fixed ranges are checked, not the length of the month, so "2023-02-31" is accepted.
  return date->year >= 2000 && date->year <= 3000 && date->month >= 1 && date->month <= 12 && date->day >= 1 &&
         date->day <= 31;
}

int ParseOldInstallerKind(const CQvsStringW& text) {
  if (text == u"Generic MSI") return 0;
  if (text == u"Installaware") return 2;
  return 1;
}

int GetInstallerBuildNumber() {
  int value = 0;
  qvs_formats::StringToInt(u"242361", &value);
  return value;
}
