// Debug settings, screen layout, application info, the settings folder and the language table.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_info.h"
#include "debug_settings.h"
#include "language_table.h"
#include "qvs_dirs.h"
#include "qvs_tablet.h"
#include "screen_layout.h"
#include "settings_store.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using qvs_text::CQvsStringW;

using testsupport::W;

TEST(DebugSettings, DefaultsWithoutFile) {
  testsupport::TempDir dir;
  // The temporary folder is new and holds no ini file, so each value below comes from the
  // defaults.
  const DebugSettings s = DebugSettings::ReadFrom(W(dir / "debug_mode.ini"));
  EXPECT_FALSE(s.fileExists);
  EXPECT_DOUBLE_EQ(s.Rtk3PDOP, 4.0);
  EXPECT_DOUBLE_EQ(s.DrapeModeDistance, 0.08);
  EXPECT_EQ(s.ValloraWiFiASecurity, 4294967295u);
  EXPECT_TRUE(s.ValloraWiFiBDhcp);
  EXPECT_TRUE(s.AdjustSystemTime);
  EXPECT_TRUE(s.pingGGA);
  EXPECT_FALSE(s.SilentMode);
  EXPECT_FALSE(s.SwitchingScreens);
  EXPECT_EQ(s.SerialPortGps, 0u);
  EXPECT_TRUE(s.UpdateTestServerInfoXml.IsEmpty());
  EXPECT_EQ(s.ServiceMode, 0);
}

TEST(DebugSettings, ValuesFromTheFile) {
  testsupport::TempDir dir;
  const fs::path file = dir / "debug_mode.ini";
  testsupport::WriteFile(file,
                         "[Settings]\r\nSilentMode=yes\r\nSwitchingScreens=Yes\r\npingGGA=0\r\nRtk3PDOP=2,5\r\n"
                         "Vallora.WiFi.A.security=7\r\nVallora.WiFi.B.ssid=site net\r\nBaudRate=x\r\n"
                         "ServiceCode=QUARTZ\r\n");
  const DebugSettings s = DebugSettings::ReadFrom(W(file));
  EXPECT_TRUE(s.fileExists);
  EXPECT_TRUE(s.SilentMode);
  EXPECT_FALSE(s.SwitchingScreens) << "Yes is not a flag word";
  EXPECT_FALSE(s.pingGGA);
  // A comma works as the decimal separator, so the text 2,5 reads as 2.5.
  EXPECT_DOUBLE_EQ(s.Rtk3PDOP, 2.5);
  EXPECT_EQ(s.ValloraWiFiASecurity, 7u);
  EXPECT_EQ(s.ValloraWiFiBSsid, CQvsStringW(u"site net"));
  EXPECT_EQ(s.BaudRate, 0u) << "no number: the default";
  EXPECT_EQ(s.ServiceMode, 1);

  testsupport::WriteFile(file, "[Settings]\r\nServiceCode=quartz\r\n");
  EXPECT_EQ(DebugSettings::ReadFrom(W(file)).ServiceMode, 0) << "the code word is case-sensitive";
}

// The valid SilentMode line stands before the broken one and is still ignored: a single bad line
// discards the whole file's values, while fileExists stays true.
TEST(DebugSettings, OneMalformedLineKeepsEveryDefault) {
  testsupport::TempDir dir;
  const fs::path file = dir / "debug_mode.ini";
  testsupport::WriteFile(file, "[Settings]\r\nSilentMode=yes\r\n!broken\r\n");
  const DebugSettings s = DebugSettings::ReadFrom(W(file));
  EXPECT_TRUE(s.fileExists);
  EXPECT_FALSE(s.SilentMode);
}

// Screen sizes come from a provider the test sets.
int g_width = 0;
int g_height = 0;
// Index 0 asks for the width and index 1 for the height; other indexes get 0. The sizes are
// globals so that this plain function can reach them.
int TestMetrics(int index) { return index == 0 ? g_width : index == 1 ? g_height : 0; }

TEST(ScreenLayout, KindsBySizeAndOrientation) {
  // The provider and the stored orientation outlive the test, so the old provider is kept here and
  // both are put back at the end.
  const QvsSystemMetricsProvider previous = SetQvsSystemMetricsProvider(TestMetrics);
  // The stored fields are set before the call; expected is the return value, and the After fields
  // are what the getters report once the call is done. For 800x600 with 2 and 2 stored, the call
  // returns 3 and rewrites both to 3, while 801x600 already counts as larger and returns 2.
  struct Case {
    int w, h;
    int storedKind, storedMode;
    bool switching;
    int expected, kindAfter, modeAfter;
  };
  const Case cases[] = {
      {800, 600, 2, 2, false, 3, 3, 3},     // small landscape: both stored values become 3
      {800, 600, 1, 1, false, 1, 1, 1},     // small landscape, kind not 2: the stored mode
      {480, 272, 3, 0, false, 0, 3, 0},     // the stored mode, whatever it is
      {1024, 768, 2, 2, false, 2, 2, 2},    // larger landscape
      {801, 600, 2, 2, false, 2, 2, 2},
      {600, 800, 2, 2, false, 0, 2, 2},     // portrait
      {768, 1024, 2, 2, false, 0, 2, 2},
      {800, 800, 2, 2, false, 0, 2, 2},     // square
      {0, 0, 2, 2, false, 0, 2, 2},         // unknown screen
      {800, 600, 1, 2, true, 1, 1, 2},      // switching screens: the stored kind
      {1920, 1080, 2, 2, true, 2, 2, 2},
  };
  for (const Case& c : cases) {
    g_width = c.w;
    g_height = c.h;
    // Set again for each row, because the call itself can change the stored pair, as the first row
    // shows.
    QvsSetOrientationState(c.storedKind, c.storedMode);
    EXPECT_EQ(GetScreenLayout(c.switching), c.expected) << c.w << "x" << c.h;
    EXPECT_EQ(QvsGetOrientationLayout(), c.kindAfter) << c.w << "x" << c.h;
    EXPECT_EQ(QvsGetOrientationMode(), c.modeAfter) << c.w << "x" << c.h;
  }
  QvsSetOrientationState(2, 2);
  SetQvsSystemMetricsProvider(previous);
}

TEST(AppInfo, KindAndHostChooseTheCaption) {
  // These checks rely on the initial kind and host, which is why the tests that change them end by
  // setting 0 and nullptr again.
  EXPECT_EQ(QvsGetApplicationKind(), 0);
  EXPECT_EQ(QvsGetApplicationHost(), nullptr);
  EXPECT_EQ(GetProductCaption(), CQvsStringW(u"Halcyra Field"));
  // The host is only compared as a pointer here, so the address of a global is enough.
  auto* host = reinterpret_cast<IQvsApplicationHost*>(&g_width);
  QvsSetApplicationInfo(7, host);
  EXPECT_EQ(QvsGetApplicationKind(), 7);
  EXPECT_EQ(QvsGetApplicationHost(), host);
  EXPECT_EQ(GetProductCaption(), CQvsStringW(u"Halcyra Installer"));
  QvsSetApplicationInfo(0, nullptr);
}

TEST(AppInfo, AboutTextsFillEveryGivenOutput) {
  QvsSetApplicationInfo(7, nullptr);
  // extra starts non-empty, so finding it empty later proves that the call cleared it.
  CQvsStringW caption, version, date, extra = u"x";
  QvsGetAboutInfo(&caption, &version, &date, &extra);
  EXPECT_EQ(caption, CQvsStringW(u"Halcyra Installer"));
  EXPECT_EQ(version, CQvsStringW(u"4.0 (build 242361)"));
  EXPECT_TRUE(extra.IsEmpty());
  // Three letters, a space and a two-character day fill indexes 0 to 5, which puts the comma at
  // index 6.
  EXPECT_EQ(date.GetLength(), 12) << "Mmm dd, yyyy";
  EXPECT_EQ(date.GetAt(6), u',');
  QvsGetAboutInfo(nullptr, nullptr, nullptr, nullptr);  // no output asked: nothing happens
  QvsSetApplicationInfo(0, nullptr);
}

// The comma goes in after the sixth character. A one-digit day keeps its padding space, and texts
// too short to hold month and day come back unchanged.
TEST(AppInfo, BuildDateGetsACommaAfterTheDay) {
  const struct {
    const char* compiler;
    const char16_t* shown;
  } cases[] = {{"Jun 30 2016", u"Jun 30, 2016"}, {"Jun  3 2016", u"Jun  3, 2016"}, {"2016", u"2016"},
               {" 2016", u" 2016"}};
  for (const auto& c : cases) EXPECT_EQ(FormatBuildDate(c.compiler), CQvsStringW(c.shown)) << c.compiler;
}

TEST(AppInfo, TheThreeDWindowsTitle) { EXPECT_EQ(CQvsStringW(Get3DWindowName()), CQvsStringW(u"3DWindow")); }

TEST(AppInfo, DataFolders) {
  // The expected paths are built from the program folder, so the test does not depend on where it
  // is run from.
  const CQvsStringW data = CQvsDirs::GetProgramDir() + u"/qvsdata";
  EXPECT_EQ(GetDataDir(), data);
  EXPECT_EQ(GetSoundsDir(), data + u"/sounds");
  EXPECT_EQ(GetImagesDir(), data + u"/images");
  SetImagesDir(u"/opt/theme/images");
  EXPECT_EQ(GetImagesDir(), CQvsStringW(u"/opt/theme/images"));
  // The override lasts beyond this test, so the default folder is brought back and checked.
  SetImagesDir(u"");
  EXPECT_EQ(GetImagesDir(), data + u"/images");
}

TEST(FieldSettingsDir, HiddenFolderCreatedOnce) {
  testsupport::TempDir dir;
  CQvsDirs::Instance().SetAppDataDir(W(dir / "appdata"), 0);
  const CQvsStringW folder = GetFieldSettingsDir();
  EXPECT_EQ(folder, W(dir / "appdata" / ".HalcyraField"));
  EXPECT_TRUE(fs::is_directory(dir / "appdata" / ".HalcyraField"));
  // The root moves, but the answer stays the first one. This also means that no earlier code in
  // the same process may call GetFieldSettingsDir, or the first comparison above would see a
  // folder computed from another root.
  CQvsDirs::Instance().SetAppDataDir(W(dir / "elsewhere"), 0);
  EXPECT_EQ(GetFieldSettingsDir(), folder) << "computed once";
}

TEST(LanguageTable, IndexesByLcidAndName) {
  // Two LCIDs, 1034 and 3082, lead to the same row 128, and an unknown LCID gives -1.
  const struct {
    uint16_t lcid;
    int index;
  } byLcid[] = {{1034, 128}, {3082, 128}, {1033, 49}, {12297, 50}, {9999, -1}};
  for (const auto& c : byLcid) EXPECT_EQ(FindLanguageIndexByLcid(c.lcid), c.index) << c.lcid;
  EXPECT_EQ(FindLanguageIndexByName(u"cy-SR-sp"), FindLanguageIndexByLcid(3098));
}

TEST(LanguageTable, EntriesAndNames) {
  EXPECT_EQ(CQvsStringW(GetLanguageEntry(0)->englishName), CQvsStringW(u"Afrikaans"));
  EXPECT_EQ(CQvsStringW(GetLanguageEntry(128)->code), CQvsStringW(u"es-ES"));
  // Row 144 is the last one; the next index gives nullptr instead of reading past the table.
  ASSERT_NE(GetLanguageEntry(144), nullptr);
  EXPECT_EQ(CQvsStringW(GetLanguageEntry(144)->code), CQvsStringW(u"vi-VN"));
  EXPECT_EQ(GetLanguageEntry(145), nullptr);

  // The two lookups treat their output differently on failure: FindLanguageLcidByName sets it to
  // 0, while GetLanguageNameByLcid leaves it alone. The starting values 7 and "keep" make that
  // visible.
  uint16_t lcid = 7;
  EXPECT_TRUE(FindLanguageLcidByName(u"EN-us", lcid));  // names compare without case
  EXPECT_EQ(lcid, 1033);
  EXPECT_FALSE(FindLanguageLcidByName(u"en", lcid));
  EXPECT_EQ(lcid, 0);

  CQvsStringW name = u"keep";
  EXPECT_FALSE(GetLanguageNameByLcid(1, name));
  EXPECT_EQ(name, CQvsStringW(u"keep"));
  EXPECT_TRUE(GetLanguageNameByLcid(4, name));
  EXPECT_EQ(name, CQvsStringW(u"zh-Hans"));
}

// Each row is looked up by its own code and LCID and must lead back to its own index. If two rows
// shared a value, the lookup could return only one of them and the other row would fail here.
TEST(LanguageTable, CodesAndLcidsAreUnique) {
  for (unsigned i = 0; i < kLanguageCount; ++i) {
    const LanguageEntry* row = GetLanguageEntry(i);
    EXPECT_EQ(FindLanguageIndexByName(row->code), static_cast<int>(i)) << i;
    EXPECT_EQ(FindLanguageIndexByLcid(static_cast<uint16_t>(row->lcid)), static_cast<int>(i)) << i;
  }
}

}  // namespace
