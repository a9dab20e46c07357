// The available-updates dialog's texts and the installer's argument list it hands over.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testsupport.h"
#include "update_checker.h"
#include "update_dialog.h"

using namespace office_update;

// The installer's path keeps its blank as one argument, while the option is split at its blank.
// The last case adds the redirect pair after the option's words.
TEST(UpdateDialog, TheInstallerArgumentsApplyTheChosenUpdates) {
  testsupport::TempDir plain;
  // Only this folder gets a redirect file, so the cases using the plain folder expect no address
  // arguments.
  testsupport::TempDir redirected;
  testsupport::WriteFile(redirected.path() / "redirect_update.ini", "[UpdateServer]\r\nURL=https://updates.example.com/b.xml\r\n");
  const struct {
    std::u16string_view option;
    std::string allUsers;
    std::vector<std::u16string> expected;
  } cases[] = {
      {kApplyFeaturesOption, plain.path().string(), {u"/opt/Halcyra Office/setup", u"update_mode", u"features"}},
      {kApplyNewVersionOption, plain.path().string(), {u"/opt/Halcyra Office/setup", u"update_mode", u"newversion"}},
      {kApplyFeaturesOption,
       redirected.path().string(),
       {u"/opt/Halcyra Office/setup", u"update_mode", u"features", u"override_live_update_url", u"https://updates.example.com/b.xml"}},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildApplyArguments(u"/opt/Halcyra Office/setup", c.option, c.allUsers), c.expected);
}

// The text is formatted in local time, so the expected hour holds only with the zone fixed to UTC.
TEST(UpdateDialog, TextsOfTheLastCheckAndTheNewVersion) {
  ::setenv("TZ", "UTC", 1);
  EXPECT_EQ(LastCheckText(0), u"");
  EXPECT_EQ(LastCheckText(1700000000), u"Last check time: 14 November 2023 22:13:20");
  UpdateCheckResults results;
  EXPECT_EQ(NewVersionText(results), u"");
  NewVersionInfo v;
  v.major = 5;
  v.minor = 8;
  results.newVersions.push_back(v);
  // The second entry must leave the text unchanged, because only the first version is shown.
  results.newVersions.push_back(NewVersionInfo{});
  EXPECT_EQ(NewVersionText(results), u"New version found: 5.8");
}
