/*
 * Feeds package description XML, read from a fixture on disk or put together from strings, to
 * PackageDescription::Load and checks the model that comes out. Doc and FeatureXml build the small
 * documents, while the TestText.h helpers convert between UTF-8 literals and the UTF-16 strings of
 * the model. Some tests load nothing and show what a new PackageDescription already holds and how
 * its lookups behave. The expected values of the fixture tests are tied to package.xml, so the two
 * have to change together.
 */
#include <gtest/gtest.h>

#include "FeatureRecordsXml.h"
#include "PackageDescription.h"
#include "Platforms.h"
#include "RegistryModelXml.h"
#include "TestText.h"
#include "testsupport.h"

namespace {

// HAL_TEST_DATA_DIR is a macro that the build has to define; name is taken relative to tests/data
// below it.
std::vector<uint8_t> Fixture(const char* name) {
  return Bytes(testsupport::ReadFile(std::filesystem::path(HAL_TEST_DATA_DIR) / "tests" / "data" / name));
}

// A package description document around one body.
std::vector<uint8_t> Doc(const std::string& body) {
  // Version 3 is written ahead of the body, so a body that brings its own Version element, as one
  // refused case does, gives the document a second one.
  return Bytes("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data><Version>3</Version>" + body + "</data>");
}

// Starts with a space because it is appended directly after the closing quote of the Name
// attribute.
const char* kFeatureAttrs = " Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\"";

// The name goes in unescaped, so a caller has to pass text that is already valid inside an XML
// attribute. Passing another FeatureXml result as inner nests the features.
std::string FeatureXml(const std::string& name, const std::string& inner = "") {
  return "<Feature Name=\"" + name + "\"" + kFeatureAttrs + ">" + inner + "</Feature>";
}

TEST(PackageDescriptionTest, ReadsTheHandWrittenFixture) {
  PackageDescription pkg;
  CQvsStringArray includes;
  ASSERT_TRUE(pkg.Load(Fixture("package.xml"), &includes));
  EXPECT_EQ(N(includes), std::vector<std::string>{"common.inc"});
  const ProjectSettings& s = pkg.GetSettings();
  EXPECT_EQ(N(s.GetProgramName()), "Halcyra Survey");
  EXPECT_EQ(N(s.GetProgramVersionText()), "4.1.2");
  EXPECT_EQ(N(s.GetLiveUpdateUrl()), "https://updates.example.invalid/survey");
  EXPECT_EQ(s.GetBkGndThemeId(), 2);
  EXPECT_EQ(N(s.GetProgramShortName()), "HS");
  EXPECT_EQ(N(s.GetProgramsAndFeaturesName()), "Halcyra Survey");
  // 48 is 16 + 32, the mask bits of Win32 (id 4) and Win64 (id 5).
  EXPECT_EQ(s.GetAvailablePlatforms(), 48);

  // Platforms: records for Win32 and Win64; the Win64 record inherits the package settings.
  EXPECT_GE(pkg.FindPlatformConfigIndex(kPlatformWin32), 0);
  const Ref<PlatformConfig> win64 = pkg.GetOrCreatePlatformConfig(kPlatformWin64);
  EXPECT_EQ(N(win64->GetSettings().GetProgramName()), "Halcyra Survey");
  // FindRawValue returns the text with its variable still unexpanded. The value belongs to the
  // Win64 level only, so the same lookup on the package settings below stays empty: inheritance
  // runs from package to platform and not back.
  EXPECT_EQ(N(win64->GetSettings().FindRawValue(kSettingInstallFolderWindows)), "<PROGRAM_FILES>\\Halcyra");
  EXPECT_EQ(N(s.FindRawValue(kSettingInstallFolderWindows)), "");
  CQvsStringArray names;
  win64->GetRequirementNames(&names);
  EXPECT_EQ(N(names), (std::vector<std::string>{"alpha", "zeta"}));

  // Features.
  const Ref<Feature> core = pkg.FindItemByPath(W("feature/core"));
  ASSERT_TRUE(core);
  // GetName gives the whole path from the group down; GetPlainName, used for the languages below,
  // gives just the last part.
  EXPECT_EQ(N(core->GetName()), "Feature/Core");
  EXPECT_FALSE(core->IsFullInst());
  EXPECT_EQ(core->GetRequiredSpace(), 1048576u);
  EXPECT_EQ(core->GetPreselection(), 2);
  EXPECT_EQ(core->GetVisibilityMode(), 1);
  // The archive name is the feature path with its slash turned into an underscore, then the
  // version and the digest: Feature/Core, 4.1.2 and ABCDEF01 give
  // Feature_Core_4.1.2_ABCDEF01.lzma. Text in any of these three parts therefore ends up in a file
  // name.
  EXPECT_EQ(N(GetPayloadArchiveName(*core, true)), "Feature_Core_4.1.2_ABCDEF01.lzma");
  EXPECT_EQ(core->GetComponentFeatureCount(), 1);
  // Counts are asserted rather than expected wherever the next line indexes the list, so that a
  // short list ends the test instead of being read past its end.
  ASSERT_EQ(core->GetShortcutCount(), 1);
  EXPECT_EQ(core->GetShortcut(0)->GetLinkPos(), 1);
  ASSERT_EQ(core->GetEnvironmentVarCount(), 1);
  const Ref<EnvironmentVar> env = core->GetEnvironmentVar(0);
  EXPECT_EQ(env->type, 1);
  EXPECT_EQ(env->addMode, 2);
  EXPECT_EQ(env->placement, 1);
  EXPECT_FALSE(env->repInUpgrade);
  ASSERT_EQ(core->GetFeatureScriptCount(), 1);
  EXPECT_EQ(core->GetFeatureScript(0)->executionTime, 1);
  ASSERT_EQ(core->GetFileAssociationCount(), 1);
  const Ref<FileExtension> ext = core->GetFileAssociation(0)->GetExtension(0);
  EXPECT_EQ(ext->GetExpAssReset(), 0);
  EXPECT_EQ(N(ext->GetArguments(1)), "\"%1\"");
  EXPECT_EQ(N(ext->GetArguments(4)), "/p \"%1\"");
  EXPECT_EQ(N(core->GetRedistName(0)), "VCRT");
  // Content: the top-level folder is wrapped, a nested one is not.
  ASSERT_EQ(core->GetRootFolderCount(), 1);
  const Ref<FolderNode> target = core->GetRootFolder(0);
  EXPECT_EQ(N(target->GetName()), "<TARGETDIR>");
  EXPECT_EQ(N(target->GetChild(1)->GetName()), "TARGETDIR");
  // The cast is unchecked, so child 1 of the target folder in the fixture has to stay a folder.
  const auto* link = std::static_pointer_cast<FolderNode>(target->GetChild(1))->FindDynamicFileLink();
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->includeSubFolders);
  EXPECT_TRUE(link->includeAllFiles);
  EXPECT_EQ(core->CountFiles(), 2);
  EXPECT_TRUE(core->HasFiles());
  // Registry.
  const Ref<RegistryKeyNode> key = core->GetRegistryModel()->FindKey(2, W("SOFTWARE\\Quorvane"));
  ASSERT_TRUE(key);
  EXPECT_EQ(N(key->GetFullPath()), "SOFTWARE\\Quorvane");
  EXPECT_EQ(N(key->GetDefaultValue()->GetData()), "main");
  // Another unchecked cast: child 1 of the key has to stay a value, not a subkey.
  EXPECT_EQ(std::static_pointer_cast<RegistryValueNode>(key->GetChild(1))->GetNumericData(), 3u);
  EXPECT_EQ(pkg.FindItemByPath(W("feature/Core/Tools"))->GetPlatforms(), 48);
  // Languages.
  const Ref<Feature> langs = pkg.FindItemByPath(W("Feature/Languages"));
  // 2057 is 0x0809, English as used in the United Kingdom. Its low ten bits give the primary
  // language 9, English, and the child chosen for it is lang_en.
  EXPECT_EQ(N(langs->FindBestChildForLocale(2057)->GetPlainName()), "lang_en");
  EXPECT_EQ(N(pkg.GetSelectedLanguageFeature()->GetPlainName()), "Languages");
  EXPECT_EQ(pkg.GetMainLanguageTemplate()->installMode, 1);
  uint16_t locale = 0;
  // Match is given a whole path, and the number at the end of its last part comes back as the
  // locale, here 1031.
  EXPECT_TRUE(pkg.GetMainLanguageTemplate()->Match(W("C:\\x\\LANG_1031"), &locale));
  EXPECT_EQ(locale, 1031);
  // ExtraData.
  EXPECT_EQ(pkg.GetEulaItem()->CountFiles(), 1);
  EXPECT_TRUE(pkg.FindItemByPath(W("extradata/redist")));
  // Custom actions: the one inside Redistributables is not listed.
  ASSERT_EQ(pkg.GetCustomActionCount(), 1);
  const Ref<CustomAction> action = pkg.FindCustomAction(W("runsetuptool"));
  ASSERT_TRUE(action);
  EXPECT_EQ(action->actionType, 0);
  EXPECT_EQ(action->installerType, 0);
  EXPECT_EQ(action->executionMask, 3);
  EXPECT_EQ(action->postInstallMode, 2);
  EXPECT_EQ(N(action->GetRootFolder(0)->GetName()), "<TEMP>");
  CQvsStringArray sequence;
  // The sequence is looked up by the name of its stage and returns the action names in running
  // order. A stage without a sequence makes the call return false, as INSTALL-BEGIN does below.
  EXPECT_TRUE(pkg.GetCustomActionSequence(W("INSTALL-UNINST"), &sequence));
  EXPECT_EQ(N(sequence), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(pkg.GetCustomActionSequence(W("INSTALL-BEGIN"), &sequence));
  // Banners, definitions and build configurations.
  EXPECT_EQ(pkg.GetBannerInterval(), 8000);
  ASSERT_EQ(pkg.GetBannerCount(), 1);
  EXPECT_EQ(N(pkg.GetBanner(0)->GetFileName(2, true)), "top_pc.jpeg");
  EXPECT_EQ(N(pkg.GetBanner(0)->GetFileName(0, true)), "top_ppcV.bmp");
  // A layout for which the banner has no picture gives an empty name, not the name of another
  // layout.
  EXPECT_EQ(N(pkg.GetBanner(0)->GetFileName(1, true)), "");
  ASSERT_TRUE(pkg.GetDefinitions().Find(W("datadir")));
  // A definition holds separate values per platform, so the value is always asked for with a
  // platform id; the lookup by name ignores case.
  EXPECT_EQ(N(pkg.GetDefinitions().Find(W("datadir"))->GetValue(kPlatformWin64)), "<COMMON_APPDATA>\\Halcyra");
  EXPECT_EQ(N(pkg.GetDefinitions().Find(W("Docs"))->GetValue(kPlatformKr310j)), "\\My Documents");
  ASSERT_EQ(pkg.GetBuildConfigurationCount(), 1);
  EXPECT_EQ(pkg.GetBuildConfiguration(0)->redistInclusionMode, 2);
  EXPECT_TRUE(pkg.GetBuildConfiguration(0)->includeOnlineFeatures);
  EXPECT_EQ(pkg.GetBuildConfiguration(0)->targetPlatformMask, 48);
}

// Each row is one body and whether Load must accept it. Folder names may contain separators, also
// leading or trailing ones, but not leave their parent: a\..\.. goes down one level and up two, so
// it is refused, as are a drive path and a lone backslash. Siblings A and a clash because names
// are compared without case, whereas two X children of ExtraData are merged. Digest and version
// are checked too, since both become part of the archive name.
TEST(PackageDescriptionTest, AcceptedAndRefusedDocuments) {
  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {"", true},
      {"<Version>2</Version>", false},
      {"<Variable Type=\"Author\" Value=\"x\" Extra=\"y\"/>", false},
      {"<Variable Type=\"Nothing\" Value=\"x\"/>", true},
      {"<Platform Type=\"Mars\"></Platform>", false},
      {FeatureXml("Feature", FeatureXml("A") + FeatureXml("a")), false},          // sibling names
      {FeatureXml("ExtraData", FeatureXml("X") + FeatureXml("X")), true},         // ExtraData children merge
      {"<File Name=\"a\" Flags=\"0\"/>", false},                          // outside a folder
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"TARGETDIR\"><File Name=\"..\" Flags=\"0\"/></Folder>")), false},
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"TARGETDIR\"><Folder Name=\"a/b\"></Folder></Folder>")), true},
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"TARGETDIR\"><Folder Name=\"Vendor\\\"></Folder></Folder>")), true},
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"TARGETDIR\"><Folder Name=\"\\Vendor\"></Folder></Folder>")), true},
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"&lt;TARGETDIR&gt;\\Vendor\"></Folder>")), true},
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"TARGETDIR\"><Folder Name=\"a\\..\\..\"></Folder></Folder>")), false},
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"TARGETDIR\"><Folder Name=\"C:\\x\"></Folder></Folder>")), false},
      {FeatureXml("Feature", FeatureXml("A", "<Folder Name=\"TARGETDIR\"><Folder Name=\"\\\"></Folder></Folder>")), false},
      {FeatureXml("Feature", FeatureXml("A", "<Shortcut Name=\"ok\" FolderName=\"Vendor\\\"/>")), true},
      {FeatureXml("Feature", FeatureXml("A", "<Shortcut Name=\"..\\evil\" LinkPos=\"Desktop\"/>")), false},
      {FeatureXml("Feature", FeatureXml("A", "<Shortcut Name=\"ok\" FolderName=\"..\\..\\x\"/>")), false},
      {FeatureXml("Feature", FeatureXml("A", "<FileAssociation ProgId=\"p\"><FileExtension Name=\".x\">"
                                       "<FileAction Type=\"open\"/></FileExtension></FileAssociation>")), false},
      {FeatureXml("Feature", FeatureXml("A", "<FileAssociation ProgId=\"p\"><FileExtension Name=\".x\">"
                                       "<FileAction Type=\"run\" Arguments=\"a\"/></FileExtension></FileAssociation>")), true},
      {"<Feature Name=\"Feature\"" + std::string(kFeatureAttrs) + "><Feature Name=\"A\" Prompt=\"\" FullInst=\"Yes\" "
       "ReqSpace=\"0\" Digest=\"../x\" Version=\"\"/></Feature>", false},                               // digest not hex
      {"<Feature Name=\"Feature\"" + std::string(kFeatureAttrs) + "><Feature Name=\"A\" Prompt=\"\" FullInst=\"Yes\" "
       "ReqSpace=\"0\" Digest=\"\" Version=\"1/../..\"/></Feature>", false},                            // version with a separator
      {"<BannerElement OrigPath=\"x\" BaseName=\"\"/>", false},
      {"<HKEY_LOCAL_MACHINE></HKEY_LOCAL_MACHINE>", false},  // registry outside a feature
      {"</Feature>", false},
  };
  for (const Case& c : cases) {
    // A new object for each row keeps features or settings of an earlier document out of the
    // result; the body is printed on failure because the rows have no names.
    PackageDescription pkg;
    EXPECT_EQ(pkg.Load(Doc(c.body)), c.ok) << c.body;
  }
  PackageDescription pkg;
  // No bytes at all is refused, unlike the first row, where the data element is present and merely
  // has nothing but its version.
  EXPECT_FALSE(pkg.Load({}));
}

TEST(PackageDescriptionTest, TopLevelFeatureIsTheGroupAndPlatformVariablesStayLocal) {
  PackageDescription pkg;
  // The outer feature is called Whatever and says FullInst No, but neither is taken over: its
  // child is reached as Feature/A and the root still reports a full installation.
  ASSERT_TRUE(pkg.Load(Doc("<Feature Name=\"Whatever\" Prompt=\"P\" FullInst=\"No\" ReqSpace=\"5\" Digest=\"\" Version=\"\">" +
                           FeatureXml("A") + "</Feature><Platform Type=\"win32\"><Variable Type=\"Author\" Value=\"W32\"/>"
                           "</Platform><AvailablePlatforms>-1</AvailablePlatforms>")));
  EXPECT_TRUE(pkg.GetFeatureRoot()->IsFullInst());  // the group keeps its own values
  EXPECT_TRUE(pkg.FindItemByPath(W("Feature/A")));
  // The Author variable stands inside the Platform element, so it is stored in the Win32 record
  // and must not show up in the package settings.
  EXPECT_EQ(N(pkg.GetSettings().GetAuthor()), "");
  // The index goes straight from the search into the getter, which relies on the Win32 record
  // being there.
  EXPECT_EQ(N(pkg.GetPlatformConfig(pkg.FindPlatformConfigIndex(kPlatformWin32))->GetSettings().GetAuthor()), "W32");
  EXPECT_EQ(pkg.GetPlatformConfigCount(), 9);
  // The -1 in the document is read back as 511, which is 0x1FF: bits 0 to 8, one for each of the
  // nine platform ids 0 to 8.
  EXPECT_EQ(pkg.GetSettings().GetAvailablePlatforms(), 511);
  // Loading again starts from an empty Feature group.
  ASSERT_TRUE(pkg.Load(Doc(FeatureXml("Feature", FeatureXml("B")))));
  EXPECT_FALSE(pkg.FindItemByPath(W("Feature/A")));
}

TEST(PackageDescriptionTest, ModelLookupsSequencesAndTemplates) {
  PackageDescription pkg;
  // Nothing has been loaded here, so the Feature group and the ExtraData/Eula item must come from
  // the constructor.
  EXPECT_TRUE(pkg.FindItemByPath(W("feature")));
  EXPECT_EQ(pkg.FindItemByPath(W("extradata/eula")), pkg.GetEulaItem());
  EXPECT_FALSE(pkg.FindItemByPath(W("feature/none")));
  // An empty path finds nothing; it does not stand for the root.
  EXPECT_FALSE(pkg.FindItemByPath(W("")));
  // The text form is a stage name in brackets followed by action names separated by commas and
  // ended by a semicolon.
  pkg.SetCustomActionSequence(W("[POST-EXIT]x;"));
  CQvsStringArray names;
  EXPECT_TRUE(pkg.GetCustomActionSequence(W("POST-EXIT"), &names));
  EXPECT_EQ(N(names), std::vector<std::string>{"x"});
  // Clearing first makes the comparison hold whether a call replaces the array or appends to it.
  names.clear();
  EXPECT_TRUE(pkg.GetAllSequencedCustomActions(&names));
  EXPECT_EQ(N(names), std::vector<std::string>{"x"});
  // Splitting x,,y gives x, an empty name and y; splitting ,z gives an empty name and z. The
  // combined list has the stages in text order.
  pkg.SetCustomActionSequence(W("[A]x,,y;[B],z;"));
  names.clear();
  EXPECT_TRUE(pkg.GetAllSequencedCustomActions(&names));  // empty pieces are kept, as the lookup keeps them
  EXPECT_EQ(N(names), (std::vector<std::string>{"x", "", "y", "", "z"}));
  names.clear();
  EXPECT_TRUE(pkg.GetCustomActionSequence(W("A"), &names));
  EXPECT_EQ(N(names), (std::vector<std::string>{"x", "", "y"}));
  pkg.SetCustomActionSequence(W("[POST-EXIT]x;"));
  EXPECT_FALSE(pkg.GetMainLanguageTemplate());
  auto t1 = std::make_shared<LanguageTemplate>();
  t1->featureName = W("L1");
  auto t2 = std::make_shared<LanguageTemplate>();
  t2->featureName = W("L2");
  pkg.AddLanguageTemplate(t1);
  // Without a marked template the first one added serves as the main one, and adding a second does
  // not change that.
  EXPECT_EQ(pkg.GetMainLanguageTemplate(), t1);
  pkg.AddLanguageTemplate(t2);
  EXPECT_EQ(pkg.GetMainLanguageTemplate(), t1);
  // The mark is set after the template was added and still takes effect, because the package
  // shares the object with its caller. The marked template then wins over the earlier one.
  t2->SetMain(true);
  EXPECT_EQ(pkg.GetMainLanguageTemplate(), t2);
  // Asking twice must return the same record, not a second one for the same platform.
  EXPECT_EQ(pkg.GetOrCreatePlatformConfig(4), pkg.GetOrCreatePlatformConfig(4));
  pkg.GetSettings().SetProgramName(W("Base"));
  // The platform record already exists when the program name is set, so its settings read through
  // to the package at the time of the call instead of holding a copy.
  EXPECT_EQ(N(pkg.GetOrCreatePlatformConfig(4)->GetSettings().GetProgramName()), "Base");
  // A requirement without a name is refused.
  EXPECT_FALSE(pkg.GetOrCreatePlatformConfig(4)->AddRequirement(W(""), W("x")));
}

TEST(PackageDescriptionTest, CopyFromTakesSettingsPlatformsAndDefinitions) {
  PackageDescription from;
  ASSERT_TRUE(from.Load(Fixture("package.xml")));
  PackageDescription to;
  // Set beforehand to show that copying overwrites a value the destination already has.
  to.GetSettings().SetAuthor(W("Old"));
  EXPECT_EQ(to.CopyFrom(from), 2);
  EXPECT_EQ(N(to.GetSettings().GetAuthor()), "Quorvane");
  EXPECT_EQ(to.GetBannerInterval(), 8000);
  CQvsStringArray names;
  // A record newly created by this call would have no reason to hold requirements, so the two
  // names show that the Win64 record was copied.
  to.GetOrCreatePlatformConfig(kPlatformWin64)->GetRequirementNames(&names);
  EXPECT_EQ(names.size(), 2u);
}

TEST(LanguagePatternTest, DecimalAndWildcardPatterns) {
  uint16_t locale = 0;
  // Letters match without regard to case, %d takes the digits 1033 and stores them as the locale,
  // and the rest of the pattern must then match the rest of the text.
  EXPECT_TRUE(MatchLanguagePattern(W("LANG_1033.ini"), W("lang_%d.ini"), &locale));
  EXPECT_EQ(locale, 1033);
  EXPECT_FALSE(MatchLanguagePattern(W("lang_1033.txt"), W("lang_%d.ini"), &locale));
  // The star stands for a run of characters, here abc.
  EXPECT_TRUE(MatchLanguagePattern(W("abc_x"), W("*_x"), &locale));
  // A percent sign at the end of the pattern, or one followed by a letter other than d as in the
  // next line, makes the match fail; it is not read as literal text.
  EXPECT_FALSE(MatchLanguagePattern(W("lang_"), W("lang_%"), &locale));
  EXPECT_FALSE(MatchLanguagePattern(W("lang_q"), W("lang_%q"), &locale));
  EXPECT_TRUE(MatchLanguagePattern(W(""), W(""), &locale));
  EXPECT_FALSE(MatchLanguagePattern(W(""), W("x"), &locale));
  // Text that runs out before the pattern does is no match, even though all of its characters
  // agreed.
  EXPECT_FALSE(MatchLanguagePattern(W("ab"), W("abc"), &locale));
}

}  // namespace
