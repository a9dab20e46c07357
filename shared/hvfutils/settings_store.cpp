/*
 * Resolves a numeric setting id to a section and key through a sorted table, and keeps each value
 * as text in one in-memory ini file. A setter converts the value, marks the file changed and
 * writes it at once only when asked; other changes wait for a later write or for the store's
 * destructor. Getters work on the memory copy and parse the text anew on each call. Nothing
 * records the type an id was written with, so callers must read an id through a family that fits
 * its text.
 */
#include "settings_store.h"

#include <algorithm>
#include <iterator>

#include <type_traits>

#include "qvs_dirs.h"
#include "qvs_formats.h"
#include "qvs_fs.h"
#include "qvs_ini_values.h"
#include "qvs_log.h"

namespace {

using qvs_text::CQvsStringW;

struct SettingKey {
  int id;
  const char16_t* section;
  const char16_t* key;
};

// Must equal the largest id in the table: IsValidId turns away anything above it before the table
// is searched, so a new entry needs this raised too.
constexpr int kLastId = 2061;
// Load starts from this value and drops its local afterwards, so Save writes with this encoding
// whatever the file had before.
constexpr int kFileEncodingUtf8 = 3;

// Sorted by id.
constexpr SettingKey kSettingKeys[] = {
    {1, u"Comm", u"LastCtrlerPortGps"},
    {2, u"Settings", u"MenuType"},
    {3, u"Settings", u"MenuDispType"},
    {4, u"Comm", u"LastCtrlerPortTs"},
    {5, u"Settings", u"BoldFont"},
    {6, u"Settings", u"ShowStrings"},
    {8, u"Settings", u"CtrlerBaudGps"},
    {9, u"Settings", u"CtrlerBaudTs"},
    {10, u"Settings", u"StakeIncPtBy"},
    {11, u"Settings", u"RangeDelimiter"},
    {2000, u"Comm", u"BtGps"},
    {2001, u"Comm", u"BtTs"},
    {2002, u"Settings", u"CtrlerDelimTs"},
    {2003, u"Settings", u"StkAutoAdv"},
    {2004, u"Comm", u"DebugComms"},
    {2005, u"Comm", u"BtPortGps"},
    {2006, u"Comm", u"BtPortOptical"},
    {2007, u"Comm", u"ExternalRcv"},
    {2008, u"Comm", u"ExternalRcvPort"},
    {2011, u"Settings", u"EstimateScale"},
    {2012, u"Settings", u"UseCalculatedScale"},
    {2013, u"Settings", u"3DResect"},
    {2014, u"Settings", u"3DResectMethod"},
    {2015, u"Settings", u"BasicResectVert"},
    {2016, u"Settings", u"UseDefaultMeasurmentAccuracies"},
    {2017, u"Settings", u"DistanceError"},
    {2018, u"Settings", u"DistancePPM"},
    {2019, u"Settings", u"HorizontalError"},
    {2020, u"Settings", u"VerticalError"},
    {2021, u"Settings", u"VerticalUI"},
    {2022, u"Settings", u"MenuVal"},
    {2023, u"Settings", u"NtripVal"},
    {2024, u"Settings", u"SoftKeyboard"},
    {2025, u"Settings", u"QwertyKeyboard"},
    {2026, u"Settings", u"KeyboardCapslock"},
    {2027, u"Settings", u"ColorScheme"},
    {2028, u"Settings", u"FullScreen"},
    {2029, u"Settings", u"PortLogging"},
    {2030, u"Comm", u"SerialPortGps"},
    {2031, u"Comm", u"SerialPortOptical"},
    {2032, u"Windows", u"MainWindow_1"},
    {2033, u"Windows", u"MainWindow_2"},
    {2034, u"Windows", u"MainWindow_3"},
    {2035, u"Windows", u"MainWindow_4"},
    {2036, u"Comm", u"BtPort2PC"},
    {2037, u"Settings", u"ShowGeoTagCoord"},
    {2038, u"Settings", u"ShowGeoTagCompass"},
    {2039, u"Settings", u"ShowGeoTagCompassClbr"},
    {2040, u"Settings", u"EnableRoboticArrowKeyControl"},
    {2041, u"Settings", u"EnableVirtualJoystickControl"},
    {2043, u"Settings", u"EnableSetupOrtec"},
    {2044, u"Settings", u"ManualEntry"},
    {2045, u"Settings", u"LastFirmwareCheck2"},
    {2046, u"Settings", u"AllNtripMps"},
    {2047, u"Settings", u"MapFontSize"},
    {2048, u"Settings", u"MapFontType"},
    {2049, u"Settings", u"MapLabelsFontSize"},
    {2050, u"Settings", u"MapLabelsFontType"},
    {2051, u"DontAsk", u"WiFiDriverSettings"},
    {2052, u"Settings", u"lng"},
    {2053, u"Settings", u"lng_from_installer"},
    {2054, u"Settings", u"CustomMyDocFolder"},
    {2055, u"Settings", u"enverra_inbox_id"},
    {2056, u"Settings", u"enverra_project_id"},
    {2057, u"Settings", u"enverra_history"},
    {2058, u"Settings", u"ptlist_sort_order"},
    {2059, u"Settings", u"ptlist_sort_asc"},
    {2060, u"Settings", u"MapBackgroundType"},
    {2061, u"Settings", u"MapLabelNameType"},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// SettingsFile

void SettingsFile::Load() {
  int encoding = kFileEncodingUtf8;
  // Emptied before the read, so that no key of an earlier load survives when the file is missing.
  m_ini.clear();
  qvs_fs::ReadIniFile(m_path.c_str(), m_ini, encoding);
}

bool SettingsFile::Save() {
  if (qvs_fs::WriteIniFile(m_path.c_str(), m_ini, kFileEncodingUtf8)) {
    // Cleared only after a successful write; after a failed one the flag stays as it was and
    // SaveIfChanged can try again.
    m_changed = false;
    return true;
  }
  QvsLogPrintf(u"Settings: could not write %ls", m_path.c_str());
  return false;
}

// Tells only whether the key is there; the fetched text is dropped, so a value that would not
// parse still counts.
bool SettingsFile::HasKey(const CQvsStringW& section, const CQvsStringW& key) const {
  CQvsStringW value;
  return m_ini.GetValue(section, key, value);
}

// ---------------------------------------------------------------------------------------------
// SettingsStore

SettingsStore& SettingsStore::Instance() {
  // Built on the first call and destroyed at normal process exit, when the destructor writes
  // pending changes. An exit that skips static destructors loses them.
  static SettingsStore store(GetFieldSettingsDir() + u"/Halcyra_Field.ini");
  return store;
}

SettingsStore::SettingsStore(const CQvsStringW& path) : m_file(path) {
  m_file.Load();
  // A file that could not be read whole is replaced on the next write by what memory holds; the
  // damaged text is not worth keeping over the user's new settings.
  m_file.Ini().ForgetFailedRead();
}

// Nobody can receive the result here, so a failed last write shows only in the log.
SettingsStore::~SettingsStore() { m_file.SaveIfChanged(); }

bool SettingsStore::IsValidId(int id) {
  // A range test alone: 7 passes here although the table has no entry for it, and GetSettingKey
  // then rejects it.
  if (id >= 1 && id <= kLastId) return true;
  DbgChk(__FILE__, __LINE__, "");
  return false;
}

bool SettingsStore::GetSettingKey(int id, CQvsStringW& section, CQvsStringW& key) {
  // The binary search relies on the table being sorted by id. For id 7 it stops at the entry for
  // 8, whose id differs, so the lookup fails; an id past the last entry gives the end, which must
  // be tested before it is dereferenced.
  const auto it = std::lower_bound(std::begin(kSettingKeys), std::end(kSettingKeys), id,
                                   [](const SettingKey& entry, int value) { return entry.id < value; });
  if (it == std::end(kSettingKeys) || it->id != id) {
    DbgChk(__FILE__, __LINE__, "");
    return false;
  }
  section = it->section;
  key = it->key;
  return true;
}

bool SettingsStore::Lookup(int id, CQvsStringW& section, CQvsStringW& key) const {
  // The range test comes first and stops the lookup, so an id out of range raises one failed check
  // rather than two.
  return IsValidId(id) && GetSettingKey(id, section, key);
}

// Shared path of the Set methods: `setter` turns the value into text in the ini. The change is
// marked before the optional write, so it stays pending if that write fails. Storing an equal
// value marks the file changed as well.
template <typename T, typename Setter>
bool SettingsStore::SetValue(int id, const T& value, bool save, Setter setter) {
  CQvsStringW section, key;
  if (!Lookup(id, section, key)) return false;
  setter(m_file.Ini(), section, key, value);
  m_file.MarkChanged();
  return !save || m_file.Save();
}

namespace {

// Get and TryGet of one family: `parse` converts the stored text.
template <typename T, typename Parse>
bool GetTyped(const CQvsIniFile& ini, bool found, const CQvsStringW& section, const CQvsStringW& key, T& value,
              const T& defaultValue, Parse parse) {
  // Assigned before anything can fail, so the caller gets a defined value on every path.
  value = defaultValue;
  if (!found) return false;
  CQvsStringW text;
  if (ini.GetValue(section, key, text)) {
    // Parsed into a separate variable, so a failed conversion cannot disturb the default already
    // in `value`.
    T parsed{};
    if (parse(text, parsed)) value = parsed;
  }
  // True means only that the id has a key. GetInt(5, v, 1) with no BoldFont stored sets v to 1 and
  // still returns true; callers that must tell the two apart use TryGet.
  return true;
}

// These wrappers give the conversions one shape, text in and typed value out with a success flag,
// which GetTyped and the macro below rely on.
bool ParseInt(const CQvsStringW& t, int& v) { return qvs_formats::StringToInt(t.c_str(), &v); }
bool ParseUInt(const CQvsStringW& t, uint32_t& v) { return qvs_formats::StringToUInt(t.c_str(), &v); }
bool ParseInt64(const CQvsStringW& t, int64_t& v) { return qvs_formats::StringToInt64(t.c_str(), &v); }
bool ParseDouble(const CQvsStringW& t, double& v) { return qvs_formats::StringToDouble(t, &v); }
// Accepts every text, so for strings the default is used only when the key is absent or the id is
// bad.
bool ParseString(const CQvsStringW& t, CQvsStringW& v) {
  v = t;
  return true;
}

}  // namespace

// Generates Set, Get and TryGet for one numeric type. TryGet parses into a local and assigns
// `value` last, so the caller's variable keeps its content on every failure.
#define QVS_SETTINGS_FAMILY(Name, Type, Parse, Store)                                                  \
  bool SettingsStore::Set##Name(int id, Type value, bool save) { return SetValue(id, value, save, Store); } \
  bool SettingsStore::Get##Name(int id, Type& value, Type defaultValue) {                              \
    CQvsStringW section, key;                                                                          \
    const bool found = Lookup(id, section, key);                                                       \
    return GetTyped(m_file.Ini(), found, section, key, value, defaultValue, Parse);                     \
  }                                                                                                    \
  bool SettingsStore::TryGet##Name(int id, Type& value) {                                              \
    CQvsStringW section, key, text;                                                                    \
    if (!Lookup(id, section, key) || !m_file.Ini().GetValue(section, key, text)) return false;         \
    std::remove_cv_t<std::remove_reference_t<Type>> parsed{};                                          \
    if (!Parse(text, parsed)) return false;                                                            \
    value = parsed;                                                                                    \
    return true;                                                                                       \
  }

QVS_SETTINGS_FAMILY(UInt, uint32_t, ParseUInt, qvs_ini::SetUInt)
QVS_SETTINGS_FAMILY(Int, int, ParseInt, qvs_ini::SetInt)
QVS_SETTINGS_FAMILY(Int64, int64_t, ParseInt64, qvs_ini::SetInt64)
QVS_SETTINGS_FAMILY(Double, double, ParseDouble, qvs_ini::SetDouble)
#undef QVS_SETTINGS_FAMILY

bool SettingsStore::SetString(int id, const CQvsStringW& value, bool save) {
  // Text needs no conversion, so the lambda only adapts SetValue's argument order to the ini's own
  // setter.
  return SetValue(id, value, save, [](CQvsIniFile& ini, const CQvsStringW& s, const CQvsStringW& k, const CQvsStringW& v) {
    ini.SetValue(s, k, v);
  });
}

bool SettingsStore::GetString(int id, CQvsStringW& value, const CQvsStringW& defaultValue) {
  CQvsStringW section, key;
  const bool found = Lookup(id, section, key);
  return GetTyped(m_file.Ini(), found, section, key, value, defaultValue, ParseString);
}

bool SettingsStore::TryGetString(int id, CQvsStringW& value) {
  CQvsStringW section, key;
  return Lookup(id, section, key) && m_file.Ini().GetValue(section, key, value);
}

bool SettingsStore::Remove(int id, bool save) {
  CQvsStringW section, key;
  if (!Lookup(id, section, key)) return false;
  // An id whose key is absent also ends in true and marks the file changed, because the outcome of
  // the removal is not looked at.
  m_file.Ini().RemoveKey(section, key);
  m_file.MarkChanged();
  return !save || m_file.Save();
}

// Writes even when nothing has changed, unlike the destructor.
bool SettingsStore::Save() { return m_file.Save(); }

CQvsStringW GetFieldSettingsDir() {
  static CQvsStringW folder;
  // An empty string means not yet computed; the finished path is assigned last, so later calls
  // skip the folder creation.
  if (folder.IsEmpty()) {
    CQvsStringW path = CQvsDirs::GetAppDataDir();
    qvs_fs::CreateDirectories(path);
    // The empty test comes first because the last-character tests would otherwise ask for index
    // -1. Both "/data" and "/data/" lead to "/data/.HalcyraField".
    if (path.IsEmpty() || (path.GetAt(path.GetLength() - 1) != u'/' && path.GetAt(path.GetLength() - 1) != u'\\')) path += u"/";
    path += u".HalcyraField";
    qvs_fs::CreateDirectories(path);
    folder = path;
  }
  return folder;
}
