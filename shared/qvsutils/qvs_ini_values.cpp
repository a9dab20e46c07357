/*
 * Gives typed access to the texts in a CQvsIniFile, leaving number conversion to qvs_formats. The
 * getters fetch the text and convert it, and they return the caller's default both when the key is
 * absent and when the text does not convert, so a caller cannot tell these cases apart. The
 * setters turn a number into text and store it through SetValue, which creates the section when
 * needed. They change the object in memory; the file stays as it is until WriteIniFile is called.
 */
#include "qvs_ini_values.h"

#include "qvs_formats.h"

namespace qvs_ini {

namespace {

// T follows from the type of `defaultValue`, and `parse` must take a pointer to that same type and
// return whether it succeeded. The parsed number goes into its own variable, so nothing a failed
// parse may have stored there reaches the caller.
template <typename T, typename Parse>
T GetNumber(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, T defaultValue, Parse parse) {
  CQvsStringW text;
  if (!ini.GetValue(section, key, text)) return defaultValue;
  T value{};
  return parse(text, &value) ? value : defaultValue;
}

}  // namespace

int GetInt(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int defaultValue) {
  return GetNumber(ini, section, key, defaultValue,
                   [](const CQvsStringW& t, int* v) { return qvs_formats::StringToInt(t.c_str(), v); });
}

uint32_t GetUInt(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, uint32_t defaultValue) {
  return GetNumber(ini, section, key, defaultValue,
                   [](const CQvsStringW& t, uint32_t* v) { return qvs_formats::StringToUInt(t.c_str(), v); });
}

int64_t GetInt64(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int64_t defaultValue) {
  return GetNumber(ini, section, key, defaultValue,
                   [](const CQvsStringW& t, int64_t* v) { return qvs_formats::StringToInt64(t.c_str(), v); });
}

double GetDouble(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, double defaultValue) {
  return GetNumber(ini, section, key, defaultValue,
                   [](const CQvsStringW& t, double* v) { return qvs_formats::StringToDouble(t, v); });
}

// The text must match one of the six words as a whole. The reader does not trim values, so the
// line "flag= 1" gives " 1", which matches none of them and yields the default, as "2" does.
bool GetBool(const CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, bool defaultValue) {
  CQvsStringW text;
  if (!ini.GetValue(section, key, text)) return defaultValue;
  if (text == u"0" || text == u"false" || text == u"no") return false;
  if (text == u"1" || text == u"true" || text == u"yes") return true;
  return defaultValue;
}

void SetInt(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int value) {
  ini.SetValue(section, key, qvs_formats::IntToString(value));
}

void SetUInt(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, uint32_t value) {
  ini.SetValue(section, key, qvs_formats::UIntToString(value));
}

void SetInt64(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, int64_t value) {
  ini.SetValue(section, key, qvs_formats::Int64ToString(value));
}

void SetDouble(CQvsIniFile& ini, const CQvsStringW& section, const CQvsStringW& key, double value) {
  ini.SetValue(section, key, qvs_formats::DoubleToString(value));
}

}  // namespace qvs_ini
