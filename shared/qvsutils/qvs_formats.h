// Numbers to texts and back, independent of the user's regional settings; a 64-bit time value
// with local-time formatting; the string list.
#pragma once

#include <locale.h>

#include <cstdint>
#include <ctime>
#include <vector>

#include "qvs_string.h"

namespace qvs_formats {

// The process-wide "C" locale, created on first use and kept for the life of the process. All
// number formatting of the library goes through it ("." as decimal point, no grouping).
locale_t GetCLocale();

qvs_text::CQvsStringW IntToString(int value);              // "%d"
qvs_text::CQvsStringW UIntToString(uint32_t value);        // "%u"
qvs_text::CQvsStringW Int64ToString(int64_t value);        // "%I64d"
// "%.12lf" with the trailing zeros (and a bare ".") removed: 1.5 -> "1.5", 2.0 -> "2".
qvs_text::CQvsStringW DoubleToString(double value);

// Read the leading number of a text as scanf's "%d", "%u" and "%I64d" do (leading white space
// and a sign allowed, trailing characters ignored). On failure (null, empty, no number) the
// output is 0 and the result false.
bool StringToInt(const char16_t* text, int* value);
bool StringToUInt(const char16_t* text, uint32_t* value);
bool StringToInt64(const char16_t* text, int64_t* value);
// Strict decimal parse: trailing white space is dropped, the first "," counts as ".", and
// nothing may follow the number. On failure the output is 0 and the result false.
bool StringToDouble(const qvs_text::CQvsStringW& text, double* value);

}  // namespace qvs_formats

// A point in time: signed 64-bit seconds since 1970-01-01 UTC.
class CQvsTime {
 public:
  CQvsTime() = default;
  explicit CQvsTime(int64_t time) : m_low(static_cast<uint32_t>(time)), m_high(static_cast<int32_t>(time >> 32)) {}

  static CQvsTime GetCurrentTime();
  int64_t GetTime() const { return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_high)) << 32) | m_low); }
  bool operator<(const CQvsTime& other) const { return GetTime() < other.GetTime(); }

  // Converts to local time into *out and returns out; null when the conversion fails. A null
  // out throws std::invalid_argument.
  struct tm* GetLocalTm(struct tm* out) const;
  // The local time formatted by strftime's rules (current locale) into at most 127 characters;
  // "" for a null format, a failed conversion or a result that does not fit.
  qvs_text::CQvsStringW Format(const char16_t* format) const;

 private:
  uint32_t m_low = 0;
  int32_t m_high = 0;
};

// A list of texts.
class CQvsStringArray : public std::vector<qvs_text::CQvsStringW> {
 public:
  // Appends the text and returns its index.
  int Add(const qvs_text::CQvsStringW& text) {
    push_back(text);
    return static_cast<int>(size()) - 1;
  }
};

// True for the folder entries "." and ".." (false for null).
bool IsDotOrDotDot(const char16_t* name);
