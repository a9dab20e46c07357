// The command line of the installer.
#include <gtest/gtest.h>

#include "InstallerOptions.h"

using namespace instlogic;

namespace {
// 65001 is the UTF-8 code page.
CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }
}  // namespace

// Option words match in any case, and the unknown word "bogus" is skipped without failing the
// parse. A quoted value keeps its blank, so "/tmp/a folder" arrives as one word.
TEST(OptionsTest, ParsesWordsValuesAndQuotes) {
  InstallerOptions o;
  CQvsStringW full;
  ASSERT_TRUE(ParseCommandLine(W("bogus SILENT_MODE Check_For_Updates \"/tmp/a folder\" update_mode Features "
                                 "use_full_installer /x/setup.exe empty_installer \"\" /tmp/small make_config c1 use_config c2"),
                               &o, &full));
  EXPECT_TRUE(o.silentMode);
  EXPECT_TRUE(o.checkForUpdates);
  EXPECT_EQ(o.updateCheckFolder, W("/tmp/a folder"));
  // The value word is matched in any case too: "Features" gives 2.
  EXPECT_EQ(o.updateMode, 2);
  EXPECT_TRUE(o.useFullInstaller);
  EXPECT_EQ(full, W("/x/setup.exe"));
  EXPECT_TRUE(o.emptyInstaller);
  EXPECT_EQ(o.emptyInstallerPath, W("/tmp/small"));
  EXPECT_EQ(o.parentProcess, 0);
  EXPECT_EQ(o.configMode, 1);  // the last of the two wins
  EXPECT_EQ(o.configPath, W("c2"));

  InstallerOptions update;
  EXPECT_TRUE(ParseCommandLine(W("update_silently reboot_as_admin Win64"), &update, &full));
  // update_silently turns on silentMode as well, though silent_mode is not on the line.
  EXPECT_TRUE(update.silentMode && update.updateSilently && update.rebootAsAdmin);
  EXPECT_EQ(update.rebootTargetPlatform, 5);

  InstallerOptions quoted;
  EXPECT_TRUE(ParseCommandLine(W("\"silent_mode"), &quoted, &full));  // an open quote ends the line
  EXPECT_FALSE(quoted.silentMode);

  // In turn: a missing value, an unknown mode, an unknown platform, and a value lost to an open
  // quote.
  for (const char* bad : {"check_for_updates", "update_mode sideways", "reboot_as_admin Mars", "use_config \"x"}) {
    InstallerOptions o2;
    EXPECT_FALSE(ParseCommandLine(W(bad), &o2, &full)) << bad;
  }
  // Letter case and the direction of slashes do not count, but a common prefix is not enough.
  EXPECT_TRUE(IsSameInstallerPath(W("C:\\Setup\\setup.exe"), W("c:/setup/SETUP.EXE")));
  EXPECT_FALSE(IsSameInstallerPath(W("/a/setup"), W("/a/setup2")));
}
