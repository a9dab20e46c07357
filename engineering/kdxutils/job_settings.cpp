/*
 * Writes a job's settings as one text record of key and value pairs in a storage stream and reads
 * them back. The numeric members go through the table built by Fields(), so Save and Load share
 * one list of keys for them; the coordinate systems, the switches and the site job name are
 * spelled out in both and have to be kept in step by hand. Load fills a separate object and
 * assigns it to the live one only at the end. The length conversion stands apart from this and
 * rests on the unit's length in metres.
 */
#include "job_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "internal/storage_io.h"
#include "utf.h"

namespace kdx {

namespace {

using platform::text::U16;
using platform::text::U8;

std::u16string Num(double v) {
  char buffer[64];
  // Seventeen significant digits are enough for strtod to give back the same double; 0.1 is
  // written as 0.10000000000000001.
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return U16(buffer);
}

bool ToNumber(const std::u16string& text, double& value) {
  std::string s = U8(text);
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // The number must reach the end of the text, so "12x" is refused. The empty text is tested on
  // its own because strtod would stop at its terminator and look successful.
  return !s.empty() && end && *end == '\0';
}

// One field of the settings: its key and how it is written and read.
struct Field {
  const char16_t* key;
  std::function<std::u16string(const UJobSettings&)> get;
  std::function<bool(UJobSettings&, const std::u16string&)> set;
};

template <typename T>
Field NumberField(const char16_t* key, T UJobSettings::*member) {
  return {key, [member](const UJobSettings& s) { return Num(static_cast<double>(s.*member)); },
          [member](UJobSettings& s, const std::u16string& text) {
            double v = 0;
            // The range is checked before the cast, since casting an out-of-range double to an
            // integer is undefined. The comparisons are negated so that NaN fails too. For an
            // int16_t member 40000 is refused, while 2.7 passes and is cut to 2.
            if (!ToNumber(text, v) || !(v >= static_cast<double>(std::numeric_limits<T>::lowest())) ||
                !(v <= static_cast<double>(std::numeric_limits<T>::max())))
              return false;
            s.*member = static_cast<T>(v);
            return true;
          }};
}

std::vector<Field> Fields() {
  return {
      NumberField(u"LengthUnit", &UJobSettings::m_nLengthUnit),
      NumberField(u"LengthUnitOption", &UJobSettings::m_nLengthUnitOption),
      NumberField(u"AreaUnit", &UJobSettings::m_nAreaUnit),
      NumberField(u"VolumeUnit", &UJobSettings::m_nVolumeUnit),
      NumberField(u"ScaleFactor", &UJobSettings::m_dScaleFactor),
      NumberField(u"TextScale", &UJobSettings::m_dTextScale),
      NumberField(u"ScalableSymbolSize", &UJobSettings::m_dScalableSymbolSize),
      NumberField(u"StationFormat", &UJobSettings::m_nStationFormat),
      NumberField(u"Version", &UJobSettings::m_nVersion),
  };
}

}  // namespace

double UJobSettings::UnitLength() const {
  switch (m_nLengthUnit) {
    case kInternationalFeet: return 0.3048;
    case kUsSurveyFeet: return 1200.0 / 3937.0;
    // Metres and any unit number not listed above count as one metre.
    default: return 1.0;
  }
}

double UJobSettings::ConvertLength(double value, int decimals, bool toMetres) const {
  double result = toMetres ? value * UnitLength() : value / UnitLength();
  if (decimals < 0) return result;
  double scale = std::pow(10.0, decimals);
  // Ten feet to metres with two decimals: 3.048 times 100 is 304.8, rounded to 305, giving 3.05.
  // Halves round away from zero.
  return std::round(result * scale) / scale;
}

bool UJobSettings::Save(const std::u16string& name, platform::storage::Storage& storage) const {
  detail::TextRecord record{u"Settings", {}};
  for (const Field& field : Fields()) record.values.emplace_back(field.key, field.get(*this));
  for (int i = 0; i < 2; ++i) {
    const UCoordinateSystem& cs = m_System[i];
    // The index is part of the key, as in "System0Projection1"; Load builds the same prefix.
    std::u16string p = u"System" + U16(std::to_string(i));
    record.values.emplace_back(p + u"Projection1", cs.projection1);
    record.values.emplace_back(p + u"Projection2", cs.projection2);
    record.values.emplace_back(p + u"Value", U16(std::to_string(cs.value)));
    record.values.emplace_back(p + u"Ellipsoid", cs.ellipsoid);
    record.values.emplace_back(p + u"Geoid", cs.geoid);
  }
  for (int i = 0; i < 3; ++i) record.values.emplace_back(u"Switch" + U16(std::to_string(i)), U16(std::to_string(m_bSwitch[i])));
  record.values.emplace_back(u"SiteJobName", m_strSiteJobName);
  return detail::WriteStream(storage, name, detail::FormatRecords({record}));
}

bool UJobSettings::Load(const std::u16string& name, platform::storage::Storage& storage) {
  std::string text;
  std::vector<detail::TextRecord> records;
  if (!detail::ReadStream(storage, name, text) || !detail::ParseRecords(text, records) || records.size() != 1) return false;
  // Starts from the default values, so a key absent from the stream ends up with its default and
  // not with the value held before.
  UJobSettings loaded;
  std::vector<Field> fields = Fields();
  for (const auto& [key, value] : records[0].values) {
    bool known = false;
    for (const Field& field : fields) {
      if (key != field.key) continue;
      if (!field.set(loaded, value)) return false;
      known = true;
    }
    for (int i = 0; i < 2 && !known; ++i) {
      UCoordinateSystem& cs = loaded.m_System[i];
      std::u16string p = u"System" + U16(std::to_string(i));
      // Set ahead of the chain and taken back by its last branch, so that no matching branch has
      // to set it.
      known = true;
      if (key == p + u"Projection1") cs.projection1 = value;
      else if (key == p + u"Projection2") cs.projection2 = value;
      else if (key == p + u"Ellipsoid") cs.ellipsoid = value;
      else if (key == p + u"Geoid") cs.geoid = value;
      else if (key == p + u"Value") cs.value = static_cast<int32_t>(std::atoi(U8(value).c_str()));
      else known = false;
    }
    if (!known && key == u"SiteJobName") {
      loaded.m_strSiteJobName = value;
      known = true;
    }
    for (int i = 0; i < 3 && !known; ++i) {
      if (key != u"Switch" + U16(std::to_string(i))) continue;
      loaded.m_bSwitch[i] = static_cast<uint8_t>(std::atoi(U8(value).c_str()));
      known = true;
    }
    // Keys of a newer program are passed over.
  }
  // Save does not write this member, so the live value is carried over the assignment.
  loaded.m_bInitialised = m_bInitialised;
  *this = loaded;
  return true;
}

}  // namespace kdx
