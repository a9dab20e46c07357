// The crash reports' file names and the notes a crash leaves for the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "crash_reporter.h"
#include "message_box.h"
#include "testsupport.h"
#include "utf.h"

namespace office {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;

TEST(CrashReport, PrefixKeepsOnlyCharactersAFileNameCanHold) {
  // Each forbidden character becomes one underscore, while blanks stay. In the last case "x|y?z*"
  // turns into "x_y_z_", and the separators on both sides of the empty version add two more, which
  // gives three in a row.
  const struct {
    std::u16string name, version, prefix;
  } cases[] = {
      {u"Halcyra Office", u"1", u"HXO_Halcyra Office_1_64bit_"},
      {u"A<b>:c\"d", u"2/3\\4", u"HXO_A_b__c_d_2_3_4_64bit_"},
      {u"x|y?z*", u"", u"HXO_x_y_z___64bit_"},
  };
  for (const auto& c : cases) EXPECT_EQ(CrashReportPrefix(c.name, c.version), c.prefix);
}

TEST(CrashReport, TheNextStartTakesEachNoteOnceAndNamesItsReport) {
  testsupport::TempDir dir;
  const fs::path t = dir.path();
  const std::u16string folder = U16(t.string()) + u"/";
  testsupport::WriteFile(t / "HXO_P_1_64bit_12.dmp", "report");
  testsupport::WriteFile(t / "HXO_P_1_64bit_12.pending", "");
  testsupport::WriteFile(t / "HXO_P_1_64bit_7.pending", "");  // its report was never written
  testsupport::WriteFile(t / "HXO_P_1_64bit_9.dmp", "handled earlier");
  testsupport::WriteFile(t / "other_3.pending", "");
  fs::create_directory(t / "HXO_folder.pending");
  // The notes decide, not the reports: 7 is listed without a report, while 9 has a report but no
  // note and is left out. A foreign prefix and a folder are passed over. The order is that of the
  // text, so 12 comes before 7.
  const std::vector<std::u16string> expected = {folder + u"HXO_P_1_64bit_12.dmp", folder + u"HXO_P_1_64bit_7.dmp"};
  EXPECT_EQ(PendingCrashReports(folder), expected);

  // No crash reporter beside the program (nor, by that name, on PATH): one message per report.
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scoped(boxes);
  // The result is the number of reports handled. Handling removes the notes but keeps the report
  // file, so the second call returns 0 and shows nothing more.
  EXPECT_EQ(StartCrashReporter(folder + u"no-such-folder/", folder), 2);
  ASSERT_EQ(boxes->Boxes().size(), 2u);
  EXPECT_EQ(boxes->Boxes()[0].caption, u"Error");
  EXPECT_NE(boxes->Boxes()[0].text.find(u"Log file with extended error information was generated:\n\n" + expected[0]),
            std::u16string::npos);
  EXPECT_TRUE(PendingCrashReports(folder).empty());
  EXPECT_TRUE(fs::exists(t / "HXO_P_1_64bit_12.dmp"));
  EXPECT_EQ(StartCrashReporter(folder + u"no-such-folder/", folder), 0);
  EXPECT_EQ(boxes->Boxes().size(), 2u);
}

}  // namespace
}  // namespace office
