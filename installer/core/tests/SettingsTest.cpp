/*
 * Checks the value types and vocabularies that the rest of the installer core builds on: version
 * numbers, dates, project settings, variable expansion, platform masks, themes and operating
 * system names. Most tests are tables or single calls that pin down how odd input is treated. The
 * settings tests show values being validated when set and read through a chain of parents, and the
 * variable tests then use such settings, together with definitions and a folder callback, as the
 * source of replacements. Many expected numbers are ids or masks, so renumbering a vocabulary has
 * to be matched here.
 */
#include <gtest/gtest.h>

#include "InstallerVariables.h"
#include "OsVersionNames.h"
#include "Platforms.h"
#include "ProjectSettings.h"
#include "TestText.h"
#include "ThemeNames.h"
#include "VersionNumber.h"

namespace {

TEST(VersionNumberTest, ParseCompareAndPrint) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {{"1.2", "1.2.0", 0},     {"1.10", "1.9", 1},   {"1.2.0.1", "1.2", 1},
               {"1..2", "1.2", 0},      {"2", "10", -1},      {"1.2", "1.2.0.0", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(VersionNumber(W(c.a)).Compare(VersionNumber(W(c.b))), c.result) << c.a << " vs " << c.b;
  }
  VersionNumber v;
  // Empty text, a letter in a part and a leading space are refused, while stray dots at either end
  // are tolerated.
  EXPECT_FALSE(v.Parse(W("")));
  EXPECT_FALSE(v.Parse(W("1.x")));
  EXPECT_FALSE(v.Parse(W(" 1")));
  EXPECT_TRUE(v.Parse(W(".1.")));
  EXPECT_EQ(N(v.ToString()), "1");
  // A fourth part of zero is not printed; any other value is, as the next line shows.
  EXPECT_EQ(N(VersionNumber(1, 2, 3, 0).ToString()), "1.2.3");
  EXPECT_EQ(N(VersionNumber(1, 2, 3, 4).ToString()), "1.2.3.4");
  EXPECT_EQ(N(VersionNumber().ToString()), "");
  // Reading past the last part gives 0 instead of failing: 4.1 has just two parts.
  EXPECT_EQ(VersionNumber(W("4.1")).GetPart(5), 0);
  // Two parts were parsed, yet the number counts as zero because both of them are.
  EXPECT_FALSE(VersionNumber(W("0.0")).IsNonZero());
}

TEST(VersionNumberTest, IsoDatesAndInstallerKinds) {
  RevisionDate d;
  // The day is not checked against the length of the month, so 31 February passes. The year has a
  // lower limit: 1999 is refused and 2000 accepted.
  EXPECT_TRUE(ParseIsoDate(W("2000-02-31"), &d));
  EXPECT_FALSE(ParseIsoDate(W("1999-12-31"), &d));
  EXPECT_EQ(d.year, 1999);  // stored even when invalid
  // Text after the day, such as a time, is ignored, but the dashes are required.
  EXPECT_TRUE(ParseIsoDate(W("2024-05-07T10:00"), &d));
  EXPECT_EQ(d.day, 7);
  EXPECT_FALSE(ParseIsoDate(W("20240507"), &d));
  // The comparison is exact here, unlike most name lookups in these tests: the same words in lower
  // case give 1 instead of 0.
  EXPECT_EQ(ParseOldInstallerKind(W("Generic MSI")), 0);
  EXPECT_EQ(ParseOldInstallerKind(W("generic msi")), 1);
  EXPECT_EQ(ParseOldInstallerKind(W("Installaware")), 2);
  EXPECT_EQ(GetInstallerBuildNumber(), 242361);
}

TEST(ProjectSettingsTest, NamesValidationAndDefaults) {
  // Setting names are found without regard to case. An empty name gives 52, one above the id of
  // InstallerBannerVert.
  EXPECT_EQ(ProjectSettings::IdFromName(W("programname")), 5);
  EXPECT_EQ(ProjectSettings::IdFromName(W("InstallerBannerVert")), 51);
  EXPECT_EQ(ProjectSettings::IdFromName(W("")), 52);
  ProjectSettings s;
  // SetValue validates by setting: a program version may not have four parts, a revision number
  // must parse as a version, and a revision date follows the same rules as ParseIsoDate.
  EXPECT_FALSE(s.SetValue(kSettingProgramVersion, W("1.2.3.4")));
  EXPECT_TRUE(s.SetValue(kSettingProgramVersion, W("1.2")));
  EXPECT_FALSE(s.SetValue(kSettingRevisionNumber, W("1.x")));
  EXPECT_FALSE(s.SetValue(kSettingRevisionDate, W("1999-12-31")));
  EXPECT_TRUE(s.SetValue(kSettingRevisionDate, W("2000-02-31")));
  // None of these four settings has been given a value, so the getters report their defaults.
  EXPECT_TRUE(s.IsWipeAllowed());
  EXPECT_TRUE(s.Allows32bitsOn64Os());
  EXPECT_FALSE(s.RequiresAdminRights());
  EXPECT_EQ(s.GetOldMsiInstallerKind(), 1);
  s.SetProgramName(W("Survey"));
  EXPECT_EQ(N(s.GetProgramsAndFeaturesName()), "Survey");  // default "<PROGRAMNAME>" expanded here
  EXPECT_FALSE(s.SetProgramUuid(W("not-a-uuid")));
  // The identifier is accepted in braces with dashes or as 32 bare hexadecimal digits.
  EXPECT_TRUE(s.SetProgramUuid(W("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
  EXPECT_TRUE(s.SetProgramUuid(W("0f8fad5bd9cb469fa16570867728950e")));
  s.SetValue(kSettingWipeExceptions, W("*.ini;;*.db;"));
  // The star is removed from each pattern and empty pieces are dropped, so four pieces, two of
  // them empty, leave two extensions.
  EXPECT_EQ(N(s.GetWipeExceptionList()), (std::vector<std::string>{".ini", ".db"}));
  s.SetValue(kSettingAllowWipe, W("no"));
  EXPECT_TRUE(s.IsWipeAllowed());  // only the exact "No" forbids
  s.SetValue(kSettingAllowWipe, W("No"));
  EXPECT_FALSE(s.IsWipeAllowed());
}

TEST(ProjectSettingsTest, ParentChainAndDeviceNames) {
  ProjectSettings base;
  base.SetAuthor(W("Maker"));
  base.SetProgramName(W("Tool"));
  // The settings keep a pointer to their parent, so base has to outlive platform. Reads that find
  // nothing at the platform level go on to base.
  ProjectSettings platform(&base);
  // Neither device name was set; they fall back to the author and the program name, which in turn
  // come from the parent.
  EXPECT_EQ(N(platform.GetDeviceCabProvider()), "Maker");
  EXPECT_EQ(N(platform.GetDeviceCabProgramName()), "Tool");
  platform.SetValue(kSettingAuthor, W(""));  // an empty text at a nearer level wins
  EXPECT_EQ(N(platform.GetAuthor()), "");
  platform.SetAvailablePlatforms(48);
  EXPECT_EQ(platform.GetAvailablePlatforms(), 48);
  platform.SetBkGndTheme(2);
  EXPECT_EQ(platform.GetBkGndThemeId(), 2);
  // The iterator visits values of this level only: the program name held by base is missing, while
  // the author set to an empty text is listed. The order is not that of setting, since the theme
  // was set last but comes before the platforms.
  ProjectSettingsIterator it(platform);
  std::vector<int> ids;
  while (it.Next()) ids.push_back(it.GetId());
  EXPECT_EQ(ids, (std::vector<int>{kSettingAuthor, kSettingBkGndTheme, kSettingAvailablePlatforms}));
}

// With version 4.1 the minor part is 1 and the patch part is empty, which still counts as success.
// Text between slashes inside the brackets is a prefix and a suffix, added only when the value is
// not empty: the name gives pre-Survey-post, the missing patch gives nothing. A variable used a
// second time fails and is left as written, as is a folder variable, because this function knows
// only program variables. Doubled separators are reduced to one.
TEST(InstallerVariablesTest, ProgramVariables) {
  ProjectSettings s;
  s.SetProgramName(W("Survey"));
  s.SetProgramVersion(W("4.1"));
  s.SetValue(kSettingRevisionNumber, W("7.0.3"));
  struct Case {
    const char* text;
    bool ok;
    const char* result;
  } cases[] = {
      {"<PROGRAMNAME> Setup", true, "Survey Setup"},
      {"<programversion_minor>", true, "1"},
      {"<PROGRAMVERSION_PATCH>", true, ""},
      {"<PROGRAMVERSION_REVISION>", true, "7.0.3"},
      {"<PROGRAMNAME><PROGRAMNAME>", false, "Survey<PROGRAMNAME>"},
      {"x<APPDATA>", false, "x<APPDATA>"},
      {"<PROGRAMNAME/pre-/-post>", true, "pre-Survey-post"},
      {"<PROGRAMVERSION_PATCH/\\/x>", true, ""},
      {"a//b\\\\c", true, "a/b\\c"},
  };
  for (const Case& c : cases) {
    CQvsStringW out;
    EXPECT_EQ(ExpandVariables(W(c.text), s, &out), c.ok) << c.text;
    // The output is compared for failing rows too, since ExpandVariables leaves the part it
    // managed to expand.
    EXPECT_EQ(N(out), c.result) << c.text;
  }
}

TEST(InstallerVariablesTest, FolderAndUserVariablesInScope) {
  ProjectSettings s;
  DefinitionList defs;
  auto data = std::make_shared<Definition>(W("DataDir"));
  // A value stored for the Windows group serves Win32 and Win64, and it may itself contain a
  // variable that is expanded in turn.
  data->SetValue(kPlatformWindows, W("<COMMON_APPDATA>\\Data"));
  defs.Add(data);
  auto label = std::make_shared<Definition>(W("Label"));
  label->SetValue(kPlatformAll, W("Shared"));
  defs.Add(label);
  VariableScope scope;
  scope.settings = &s;
  scope.definitions = &defs;
  scope.platform = kPlatformWin32;
  // The callback gets Windows folder numbers: 35 is the common application data folder and 38 is
  // Program Files. Any other number yields an empty path and false, which means the folder is
  // unknown.
  scope.resolveFolder = MakeFolderResolver(true, W("/opt/target"), [](int csidl, CQvsStringW* path) {
    *path = csidl == 35 ? W("/srv/common") : csidl == 38 ? W("/srv/programs/") : CQvsStringW();
    return !path->IsEmpty();
  });
  // The set collects the names used during one expansion, so each call gets a new one. The scope
  // is captured by reference, which lets the later change of platform take effect.
  auto expand = [&](const char* text, CQvsStringW* out) {
    std::set<std::u16string> names;
    return ExpandVariablesInScope(W(text), scope, &names, false, out);
  };
  CQvsStringW out;
  EXPECT_TRUE(expand("<PROGRAM_FILES>\\Tool", &out));
  // The folder ends in a slash and the text goes on with a backslash; normalising leaves one
  // separator, the first.
  EXPECT_EQ(N(NormalizeSeparators(out)), "/srv/programs/Tool");
  // DataDir becomes <COMMON_APPDATA>\Data and then /srv/common\Data, and Label adds Shared.
  // Separators of both kinds remain, as nothing normalises them here.
  EXPECT_TRUE(expand("<DataDir>\\<Label>", &out));
  EXPECT_EQ(N(out), "/srv/common\\Data\\Shared");
  EXPECT_FALSE(expand("x<TARGETDIR>", &out));                  // a folder only where a path starts
  EXPECT_FALSE(expand("<TARGETDIR>/<PROGRAM_FILES>", &out));  // one path variable per text
  EXPECT_FALSE(expand("<Unknown>", &out));
  scope.platform = kPlatformKr310j;  // DataDir has no controller value
  EXPECT_FALSE(expand("<DataDir>", &out));
  // The flag chooses between the folder of the user, 26, and the one common to all users, 35.
  EXPECT_EQ(FolderVariableCsidl(W("USERDEP_APPDATA"), false), 26);
  EXPECT_EQ(FolderVariableCsidl(W("USERDEP_APPDATA"), true), 35);
  EXPECT_TRUE(IsTargetDirName(W("<targetdir>")));
  EXPECT_TRUE(IsFolderVariable(W("program_files")));
}

TEST(InstallerVariablesTest, NormalizeSeparators) {
  // The two slashes after a scheme are kept while later pairs are reduced. A single letter before
  // the colon is a drive, not a scheme, so the pair after C: is reduced as well.
  EXPECT_EQ(N(NormalizeSeparators(W("https://host//a\\\\b"))), "https://host/a\\b");
  EXPECT_EQ(N(NormalizeSeparators(W("FTP:\\\\h//x"))), "FTP:\\\\h/x");
  EXPECT_EQ(N(NormalizeSeparators(W("C:\\\\a//b"))), "C:\\a/b");
  EXPECT_EQ(N(NormalizeSeparators(W("//"))), "/");
}

TEST(PlatformsTest, CodesMasksAndDeviceTypes) {
  EXPECT_EQ(PlatformMaskFromList(W("Win32,Win64")), 48);
  EXPECT_EQ(PlatformMaskFromList(W("all")), -1);
  // Unknown names are skipped without an error, leaving the bit of Win32, 16.
  EXPECT_EQ(PlatformMaskFromList(W("Win32,Nothing")), 16);
  EXPECT_EQ(PlatformMaskFromList(W("")), 0);
  EXPECT_EQ(PlatformMaskFromList(W("Win32,All")), -1);  // group codes add their members
  EXPECT_EQ(PlatformMaskFromList(W("Windows")), 48);
  // Controllers covers every platform except the two Windows ones; with Win32 added, only bit 32
  // of the nine is missing, which gives 479.
  EXPECT_EQ(PlatformMaskFromList(W("Win32,Controllers")), 0x1FF & ~32);
  EXPECT_EQ(N(PlatformMaskNames(48)), "Win32,Win64");
  EXPECT_EQ(N(PlatformMaskNames(-1)), "All");
  // Win32 and Win64 together count as one platform unless the flag asks to tell them apart. The
  // mask 17 joins bit 0 with Win32, so it counts as several either way.
  EXPECT_FALSE(HasSeveralPlatforms(48, false));
  EXPECT_TRUE(HasSeveralPlatforms(48, true));
  EXPECT_TRUE(HasSeveralPlatforms(17, false));
  EXPECT_EQ(PlatformFromDeviceType(2), kPlatformUnknown);
  EXPECT_EQ(PlatformFromDeviceType(26), 0);
  EXPECT_EQ(PlatformFromDeviceType(22), kPlatformWin64);
  EXPECT_EQ(PlatformFromDeviceType(20), kPlatformHm27);
  int id = 0;
  // Without the flag, Win32 and Win64 are taken as one and reported as id 4; with it the mask is
  // ambiguous and the call fails.
  EXPECT_TRUE(PlatformFromMask(48, false, &id));
  EXPECT_EQ(id, 4);
  EXPECT_FALSE(PlatformFromMask(48, true, &id));
  EXPECT_FALSE(PlatformFromMask(-1, true, &id));
  // Id 1000 stands for all platforms, so it gives the full mask and is contained in any non-empty
  // one tested here, while a negative id gives no bits.
  EXPECT_EQ(PlatformToMask(1000), -1);
  EXPECT_EQ(PlatformToMask(-3), 0);
  EXPECT_TRUE(IsPlatformInMask(16, 1000));
  EXPECT_FALSE(IsPlatformInMask(16, 5));
  // Name and id must convert back and forth for each of the nine platforms.
  for (int i = 0; i <= 8; ++i) EXPECT_EQ(PlatformFromName(PlatformName(i)), i);
  EXPECT_EQ(InstallerPlatformFromName(W("controller")), 1);
  EXPECT_EQ(N(InstallerPlatformName(2)), "");
  EXPECT_EQ(InstallerTypeFromName(W("WEB")), 1);
}

TEST(VocabularyTest, ThemesAndOsVersions) {
  EXPECT_EQ(ThemeIdFromName(W("blue")), 2);
  // An unknown theme gives 0, and so does an unknown operating system name below.
  EXPECT_EQ(ThemeIdFromName(W("Purple")), 0);
  EXPECT_EQ(N(ThemeName(7)), "Dark");
  EXPECT_EQ(N(ThemeColourSchemeSuffix(5)), "");
  EXPECT_EQ(N(ThemeColourSchemeSuffix(6)), "_cs1");
  EXPECT_EQ(OsVersionFromName(W("windows 7 service pack 1")), 23);
  EXPECT_EQ(OsVersionFromName(W("Windows 11")), 0);
  // Two different ids may share one version number, so a number cannot always be turned back into
  // its id.
  EXPECT_EQ(OsVersionNumber(13), OsVersionNumber(10));
  EXPECT_EQ(N(OsVersionNumber(30).ToString()), "10.0.0");
  // Id 32 has no entry: its version has no parts and its name is empty, where id 30 still gives
  // 10.0.0.
  EXPECT_EQ(OsVersionNumber(32).GetPartCount(), 0);
  EXPECT_EQ(N(OsVersionName(32)), "");
  CQvsStringArray suffixes;
  GetLayoutSuffixes(&suffixes);
  EXPECT_EQ(N(suffixes), (std::vector<std::string>{"", "_ic", "_ppc", "_ppc_wide"}));
}

}  // namespace
