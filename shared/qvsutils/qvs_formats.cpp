/*
 * Turns numbers into text and back, formats time values and recognises the two dot entries of a
 * folder. The integer readers share ReadLeadingInteger, which parses 64 bits that each caller then
 * narrows to its own type. All number parsing goes through ParserCopy and the C locale, so a
 * program's setlocale call cannot change the decimal point. Time formatting, in contrast, follows
 * the current locale.
 */
#include "qvs_formats.h"

#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>

namespace qvs_formats {
namespace {

using qvs_text::CQvsStringW;

// The ASCII part of a text for the C library's parsers; any other unit becomes a byte that no
// parser accepts, so it ends a number.
std::string ParserCopy(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; *p != 0; ++p) {
    if (*p < 0x80) out += static_cast<char>(*p);
    else if (qvs_text::QvsIsSpace(*p)) out += ' ';
    else out += '\x01';
  }
  return out;
}

// The leading integer of a text as scanf reads it: optional white space, sign, decimal digits.
bool ReadLeadingInteger(const char16_t* text, bool isUnsigned, unsigned long long* bits) {
  // The result is handed back as raw bits so that one function serves signed and unsigned callers.
  // Values beyond 64 bits are clamped by the C library and still count as success.
  if (text == nullptr || *text == 0) return false;
  const std::string copy = ParserCopy(text);
  const char* p = copy.c_str();
  while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D)) ++p;
  const char* digits = p;
  if (*digits == '+' || *digits == '-') ++digits;
  // White space and sign are stepped over by hand to make sure that a digit follows; the parser
  // itself starts at the sign, so that it applies it.
  if (*digits < '0' || *digits > '9') return false;
  char* end = nullptr;
  const locale_t loc = GetCLocale();
  *bits = isUnsigned ? strtoull_l(p, &end, 10, loc) : static_cast<unsigned long long>(strtoll_l(p, &end, 10, loc));
  return end != p;
}

}  // namespace

locale_t GetCLocale() {
  // A function-local static is initialised once even when several threads arrive together.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

CQvsStringW IntToString(int value) {
  CQvsStringW s;
  s.Format(u"%d", value);
  return s;
}

CQvsStringW UIntToString(uint32_t value) {
  CQvsStringW s;
  s.Format(u"%u", value);
  return s;
}

CQvsStringW Int64ToString(int64_t value) {
  CQvsStringW s;
  s.Format(u"%I64d", static_cast<long long>(value));
  return s;
}

CQvsStringW DoubleToString(double value) {
  CQvsStringW s;
  s.Format(u"%.12lf", value);
  const int length = s.GetLength();
  int run = 0;
  while (length - run - 1 > 0 && s.GetAt(length - run - 1) == u'0') ++run;
  if (length - run - 1 > 0 && s.GetAt(length - run - 1) == u'.') ++run;
  if (run > 0) s.Delete(length - run, run);
  return s;
}

bool StringToInt(const char16_t* text, int* value) {
  unsigned long long bits = 0;
  const bool ok = ReadLeadingInteger(text, false, &bits);
  // Keeps the low 32 bits without a range check: "4294967297" gives 1 and the result is true.
  if (value != nullptr) *value = ok ? static_cast<int>(static_cast<long long>(bits)) : 0;
  return ok;
}

bool StringToUInt(const char16_t* text, uint32_t* value) {
  unsigned long long bits = 0;
  const bool ok = ReadLeadingInteger(text, true, &bits);
  // A minus sign is accepted and wraps round: "-1" gives 4294967295.
  if (value != nullptr) *value = ok ? static_cast<uint32_t>(bits) : 0;
  return ok;
}

bool StringToInt64(const char16_t* text, int64_t* value) {
  unsigned long long bits = 0;
  const bool ok = ReadLeadingInteger(text, false, &bits);
  if (value != nullptr) *value = ok ? static_cast<int64_t>(bits) : 0;
  return ok;
}

bool StringToDouble(const CQvsStringW& text, double* value) {
  // Set first, so that each failing return below leaves 0 behind.
  if (value != nullptr) *value = 0;
  CQvsStringW copy(text);
  copy.TrimRight();
  if (copy.IsEmpty()) return false;
  const int comma = copy.Find(u',');
  // Only one comma is replaced, so grouped digits fail: "1,234,5" becomes "1.234,5", and the
  // parser stops at the second comma.
  if (comma >= 0) copy.SetAt(comma, u'.');
  const std::string narrow = ParserCopy(copy.c_str());
  char* end = nullptr;
  const double parsed = strtod_l(narrow.c_str(), &end, GetCLocale());
  if (end == narrow.c_str() || *end != 0) return false;
  if (value != nullptr) *value = parsed;
  return true;
}

}  // namespace qvs_formats

CQvsTime CQvsTime::GetCurrentTime() { return CQvsTime(static_cast<int64_t>(std::time(nullptr))); }

// The caller supplies the record, so threads do not share the static one that localtime would use.
struct tm* CQvsTime::GetLocalTm(struct tm* out) const {
  if (out == nullptr) throw std::invalid_argument("CQvsTime::GetLocalTm: no output record (E_FAIL)");
  const time_t t = static_cast<time_t>(GetTime());
  return localtime_r(&t, out) != nullptr ? out : nullptr;
}

qvs_text::CQvsStringW CQvsTime::Format(const char16_t* format) const {
  if (format == nullptr) return {};
  struct tm local;
  if (GetLocalTm(&local) == nullptr) return {};
  // The C library formats wchar_t text (UTF-32 here): convert on the way in and out.
  std::wstring wideFormat;
  for (const char16_t* p = format; *p != 0; ++p) wideFormat += static_cast<wchar_t>(*p);
  wchar_t out[128];
  const size_t n = std::wcsftime(out, 128, wideFormat.c_str(), &local);
  // wcsftime gives 0 both for an empty result and for one that does not fit with its terminator;
  // both end as "".
  if (n == 0) return {};
  std::u16string result;
  for (size_t i = 0; i < n; ++i) {
    const auto cp = static_cast<char32_t>(out[i]);
    // Splits a character above U+FFFF into a surrogate pair: U+1F600 leaves 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      result += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      result += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      result += static_cast<char16_t>(cp);
    }
  }
  // The limit counts UTF-16 units, and pairs can take a result that fitted the wide buffer past
  // it.
  if (result.size() > 127) return {};
  return qvs_text::CQvsStringW(std::u16string_view(result));
}

bool IsDotOrDotDot(const char16_t* name) {
  if (name == nullptr || name[0] != u'.') return false;
  // The third unit is read only when the second is a dot, so the test never runs past the
  // terminator. Names such as "..." or ".x" give false.
  return name[1] == 0 || (name[1] == u'.' && name[2] == 0);
}
