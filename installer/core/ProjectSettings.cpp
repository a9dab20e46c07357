/*
 * Stores settings as texts in levels and looks them up from the level asked towards its parents.
 * Setters write only to their own level, after the check for that id; typed getters fetch the raw
 * text, expand its variables and then convert it. Expansion is given the level that was asked, not
 * the one where the text was found. Parents are held as plain pointers, so a parent must outlive
 * the levels below it, and the chain must not form a loop.
 */
#include "ProjectSettings.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "InstallerVariables.h"
#include "OsVersionNames.h"
#include "PathHelpers.h"
#include "ThemeNames.h"

namespace {

// A name's position is its id, so the order must match ProjectSettingId, and inserting a name in
// the middle would shift all later ids. Ids 1-4 and 43-50 have a name here but no constant in the
// enum.
constexpr const char16_t* kSettingNames[] = {
    u"OutputFolder",          u"OutputPackagesSubFolder",     u"OutputFullInstallersSubFolder",
    u"OutputUpdateSubFolder", u"OutputIntermediateFolder",    u"ProgramName",
    u"ProgramShortName",      u"ProgramUuid",                 u"Author",
    u"Copyright",             u"CabProvider",                 u"CabProgramName",
    u"BkGndTheme",            u"AllowWipe",                   u"WipeExceptions",
    u"WipeExtraFolders",      u"MergeProject",                u"ProgramVersion",
    u"PackageUuid",           u"LiveUpdateUrl",               u"LiveUpdateUrlDailyBuild",
    u"RedistributablesOnline", u"RedistributablesPrimaryUrl", u"RedistributablesSecondaryUrl",
    u"InstallFolderWindows",  u"InstallFolderMobile",         u"ReleaseNotes",
    u"DailyBuild",            u"RevisionNumber",              u"RevisionDate",
    u"Allow32bitsOn64Os",     u"RequireAdminRights",          u"AvailablePlatforms",
    u"InstallerAppIconPath",  u"TreatHm27AsKr310j",           u"OldMsiProductcode",
    u"OldMobileCabProvider",  u"OldMobileCabProgramName",     u"OldIssFilePath",
    u"OldMsiInstallerType",   u"MinOSVersion",                u"LaunchApp",
    u"ProgramsAndFeaturesName", u"InstallerIcon",             u"InstallerLogoIC",
    u"InstallerLogoQVGA",     u"InstallerMenuButtonIC",       u"InstallerMenuButtonQVGA",
    u"InstallerBannerIC",     u"InstallerBannerVGA",          u"InstallerBannerQVGA",
    u"InstallerBannerVert",
};
// This checks the count only; two swapped names would still compile.
static_assert(sizeof(kSettingNames) / sizeof(kSettingNames[0]) == 52, "ids 0-51");

// Text that parses as a version but has four parts is refused.
bool IsVersionOfAtMost3Parts(const CQvsStringW& text) {
  VersionNumber v;
  return v.Parse(text) && v.GetPartCount() <= 3;
}

// Built before main (static initialisation) and kept for the life of the process.
[[maybe_unused]] const ProjectSettings& g_defaults = ProjectSettings::Defaults();

}  // namespace

ProjectSettings::ProjectSettings(const ProjectSettings* parent) : m_parent(parent ? parent : &Defaults()) {}

// A separate constructor is needed because the public one calls Defaults() for a missing parent,
// which would re-enter Defaults() while its static object is still being built. The null parent is
// what ends every lookup that reaches this level.
ProjectSettings::ProjectSettings(DefaultsTag) : m_parent(nullptr) {
  m_values[kSettingAllowWipe] = u"Yes";
  m_values[kSettingAllow32bitsOn64Os] = u"Yes";
  m_values[kSettingRequireAdminRights] = u"No";
  m_values[kSettingTreatHm27AsKr310j] = u"No";
  m_values[kSettingOldMsiInstallerType] = u"InstallShield";
  // Kept unexpanded; the variable is handled at each GetValue call, for the level being asked.
  m_values[kSettingProgramsAndFeaturesName] = u"<PROGRAMNAME>";
}

// The local static is built on the first call, so other static objects can use it whatever their
// order of initialisation.
const ProjectSettings& ProjectSettings::Defaults() {
  static const ProjectSettings defaults{DefaultsTag{}};
  return defaults;
}

int ProjectSettings::IdFromName(const CQvsStringW& name) {
  for (int id = 0; id < 52; ++id) {
    if (EqualsNoCase(name, kSettingNames[id])) return id;
  }
  // Equal to 52, one past the last valid id.
  return kSettingUnknown;
}

// Only the two version ids and the revision date are restricted; for other ids any text passes,
// including an empty one.
bool ProjectSettings::IsValidValue(int id, const CQvsStringW& text) {
  if (id == kSettingProgramVersion || id == kSettingRevisionNumber) return IsVersionOfAtMost3Parts(text);
  if (id == kSettingRevisionDate) {
    RevisionDate date;
    return ParseIsoDate(text, &date);
  }
  return true;
}

// A refused text leaves the earlier value of this level in place.
bool ProjectSettings::SetValue(int id, const CQvsStringW& text) {
  if (!IsValidValue(id, text)) return false;
  m_values[id] = text;
  return true;
}

// The nearest level holding the id wins, even if its text is empty. Storing an empty text
// therefore hides a parent's value instead of falling back to it.
CQvsStringW ProjectSettings::FindRawValue(int id) const {
  for (const ProjectSettings* level = this; level; level = level->m_parent) {
    auto it = level->m_values.find(id);
    if (it != level->m_values.end()) return it->second;
  }
  return CQvsStringW();
}

CQvsStringW ProjectSettings::GetValue(int id) const {
  CQvsStringW result;
  ExpandVariables(FindRawValue(id), *this, &result);
  return result;
}

bool ProjectSettings::SetProgramVersion(const CQvsStringW& t) {
  VersionNumber v;
  if (!v.Parse(t)) return false;
  SetValue(kSettingProgramVersion, t);
  return true;
}

bool ProjectSettings::SetProgramUuid(const CQvsStringW& t) {
  try {
    std::string text;
    for (char16_t c : t.View()) {
      // Characters beyond ASCII are refused before the cast, which would otherwise keep only the
      // low byte and turn U+0141 into "A".
      if (c > 0x7F) return false;
      text += static_cast<char>(c);
    }
    // Parsing serves only as a check: the generator throws on malformed text and its result is
    // dropped. The text is stored as it was given, with its own case, dashes and braces.
    boost::uuids::string_generator parse;
    (void)parse(text);
  } catch (const std::exception&) {
    return false;
  }
  return SetValue(kSettingProgramUuid, t);
}

// The theme is stored by name, and GetBkGndThemeId maps the name back to an id.
bool ProjectSettings::SetBkGndTheme(int themeId) { return SetValue(kSettingBkGndTheme, ThemeName(themeId)); }

// The mask is stored as decimal text, so 5 becomes "5", and GetAvailablePlatforms converts it
// back.
bool ProjectSettings::SetAvailablePlatforms(int mask) {
  CQvsStringW text;
  text.Format(u"%d", mask);
  return SetValue(kSettingAvailablePlatforms, text);
}

int ProjectSettings::GetBkGndThemeId() const { return ThemeIdFromName(GetValue(kSettingBkGndTheme)); }

CQvsStringArray ProjectSettings::GetWipeExceptionList() const {
  CQvsStringArray list;
  SplitText(GetValue(kSettingWipeExceptions), u";", &list);
  // With "*.log;temp*" the entries become ".log" and "temp".
  for (CQvsStringW& entry : list) entry.Remove(u'*');
  return list;
}

CQvsStringArray ProjectSettings::GetWipeExtraFolderList() const {
  CQvsStringArray list;
  SplitText(GetValue(kSettingWipeExtraFolders), u";", &list);
  return list;
}

RevisionDate ProjectSettings::GetRevisionDate() const {
  RevisionDate date;
  // SetValue accepts only dates that parse, so parsing can fail here when no level holds a date or
  // when expansion changed the text. The result is then whatever is left in the default-built
  // date.
  ParseIsoDate(GetValue(kSettingRevisionDate), &date);
  return date;
}

int ProjectSettings::GetAvailablePlatforms() const {
  // Starting at 0 gives the result a defined value even if the conversion stores nothing.
  int mask = 0;
  qvs_formats::StringToInt(GetValue(kSettingAvailablePlatforms).c_str(), &mask);
  return mask;
}

int ProjectSettings::GetMinOSVersionId() const { return OsVersionFromName(GetValue(kSettingMinOSVersion)); }

// The order of the ids is the order of preference. Each id is searched through all levels before
// the next is tried, so an inherited OldMobileCabProvider wins over a CabProvider set at this
// level. Emptiness is judged after expansion.
CQvsStringW ProjectSettings::GetDeviceCabProvider() const {
  for (int id : {kSettingOldMobileCabProvider, kSettingCabProvider, kSettingAuthor}) {
    CQvsStringW v = GetValue(id);
    if (!v.IsEmpty()) return v;
  }
  return CQvsStringW();
}

// Same scheme as GetDeviceCabProvider, ending with the program name.
CQvsStringW ProjectSettings::GetDeviceCabProgramName() const {
  for (int id : {kSettingOldMobileCabProgramName, kSettingCabProgramName, kSettingProgramName}) {
    CQvsStringW v = GetValue(id);
    if (!v.IsEmpty()) return v;
  }
  return CQvsStringW();
}

// Refers to the map inside the settings object, which must outlive the iterator.
ProjectSettingsIterator::ProjectSettingsIterator(const ProjectSettings& settings)
    : m_values(settings.GetOwnValues()), m_it(m_values.begin()) {}

// Must be called, and return true, before GetId or GetValue, because the position may be the end
// of the map. The end is tested before stepping, so further calls after the last entry keep
// returning false.
bool ProjectSettingsIterator::Next() {
  if (!m_started) {
    m_started = true;
  } else if (m_it != m_values.end()) {
    ++m_it;
  }
  return m_it != m_values.end();
}
