// Typed values of an ini file in memory: numbers and flags read with a default, numbers stored
// in the "C" locale, keys removed.
//
// Every getter fetches the raw text first and gives the default when the section or the key is
// absent or the text does not convert; a stored 0 is a value like any other.
#pragma once

#include <cstdint>

#include "qvs_ini.h"
#include "qvs_string.h"

namespace qvs_ini {

using qvs_text::CQvsStringW;

// The leading number of the text ("%d": leading white space skipped, trailing characters
// ignored); the default for an empty text or no number.
int GetInt(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int defaultValue);
// As GetInt with "%u" (a leading minus wraps modulo 2^32).
uint32_t GetUInt(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, uint32_t defaultValue);
int64_t GetInt64(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int64_t defaultValue);
// The whole trimmed text as a decimal number ("," taken as the decimal point), else the default.
double GetDouble(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, double defaultValue);
// Exact, case-sensitive words: "0", "false", "no" give false; "1", "true", "yes" give true;
// anything else (an empty text, "Yes") the default.
bool GetBool(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, bool defaultValue);

// Store the number as text ("%d", "%u", "%I64d"; doubles with 12 decimals less the trailing
// zeros), creating the section when absent.
void SetInt(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int value);
void SetUInt(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, uint32_t value);
void SetInt64(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int64_t value);
void SetDouble(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, double value);

}  // namespace qvs_ini
