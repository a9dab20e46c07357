// "PreviousSettings.xml": the defaults round-trip through a document xmllint accepts, and the
// reader's rules for flags, platforms and damaged documents hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "HalAccessLocal.h"
#include "PreviousSettings.h"
#include "testsupport.h"

using namespace instlogic;

namespace {

// 65001 is the UTF-8 code page, so the umlauts and the ß in the literals below arrive as the
// characters they are.
CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// The declaration names no encoding, which in XML means UTF-8.
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?><AdministrativeData>" + body + "</AdministrativeData>"; }

}  // namespace

TEST(PreviousSettingsTest, SavedDocumentIsWellFormedAndReadsBack) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  PreviousSettings defaults(hal);
  const CQvsStringW path = W((dir / "PreviousSettings.xml").string());
  ASSERT_TRUE(defaults.Save(path));
  const std::string text = testsupport::ReadFile(dir / "PreviousSettings.xml");
  // Each part is looked for on its own, so the order of elements and attributes is free, but
  // spelling, case and quotes are fixed.
  for (const char* part : {"<Language>1033</Language>", "TargetPlatform=\"Unknown\"", "TargetDir=\"\"", "WipeOldInst=\"No\"",
                           "IsForAnyone=\"No\"", "UseOnlineFeature=\"Yes\"", "Revision=\"40\"", "WizardMode=\"1\"",
                           "StartingPage=\"1\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  // Each value set here differs from the default saved above, such as language 1031 against 1033,
  // so a reader that kept its defaults would be noticed.
  PreviousSettings changed(hal);
  changed.language = 1031;
  changed.forAnyone = true;
  // The ß tests the encoding and the & and <> the escaping. Written as they are, & and < would
  // make xmllint reject the document.
  changed.targetFolder = W("/opt/Straße & <Co>");
  changed.wizardMode = 6;
  changed.AddFeature(W("Feature/Core"));
  changed.AddFeature(W("Feature/Ünits"));
  // The same path as before: saving replaces the earlier document.
  ASSERT_TRUE(changed.Save(path));
  const auto lint = testsupport::RunTool({"xmllint", "--noout", (dir / "PreviousSettings.xml").string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "PreviousSettings.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // readable by everyone, writable by its owner only

  PreviousSettings read(hal);
  // Starts as true so that the false expected below must have been set by Load.
  bool formatError = true;
  ASSERT_TRUE(read.Load(path, &formatError));
  EXPECT_FALSE(formatError);
  EXPECT_EQ(read.language, 1031);
  EXPECT_TRUE(read.forAnyone);
  EXPECT_EQ(read.targetFolder, W("/opt/Straße & <Co>"));
  EXPECT_EQ(read.wizardMode, 6);
  ASSERT_EQ(read.GetFeatureCount(), 2);
  EXPECT_EQ(read.GetFeature(1), W("Feature/Ünits"));

  // A missing file makes the load fail but is not a format error, so a caller can tell it from a
  // damaged document.
  EXPECT_FALSE(read.Load(W((dir / "missing.xml").string()), &formatError));
  EXPECT_FALSE(formatError);
}

TEST(PreviousSettingsTest, ReaderRules) {
  auto hal = std::make_shared<HalAccessWin32>();
  const std::string destination = "<Destination TargetDir=\"/x\" WipeOldInst=\"yes\" IsForAnyone=\"Yes\"/>";
  {
    PreviousSettings s(hal);
    ASSERT_TRUE(s.Parse(Bytes(Doc(destination + "<Misc UseOnlineFeature=\"yes\"/><RebootInfo Revision=\"40\" TargetPlatform=\"Win32\"/>"))));
    EXPECT_FALSE(s.wipeOldInstallation);  // "Yes" exactly
    EXPECT_TRUE(s.forAnyone);
    EXPECT_TRUE(s.useOnlineFeature);      // without case
    EXPECT_NE(s.targetPlatform, 1201);    // from RebootInfo, as Destination gave none
  }
  {
    PreviousSettings s(hal);
    // Absent attributes keep their defaults: the online flag stays on and the starting page stays
    // 1, while the mode is taken from the document.
    ASSERT_TRUE(s.Parse(Bytes(Doc("<Misc/><RebootInfo Revision=\"40\" WizardMode=\"3\"/>"))));
    EXPECT_TRUE(s.useOnlineFeature);
    EXPECT_EQ(s.wizardMode, 3);
    EXPECT_EQ(s.startingPage, 1);
  }
  // Revision 39 instead of 40, no revision at all, and a Destination without WipeOldInst in a
  // document without RebootInfo.
  const std::string failing[] = {
      Doc("<RebootInfo Revision=\"39\"/>"),
      Doc("<RebootInfo/>"),
      Doc("<Destination TargetDir=\"/x\" IsForAnyone=\"Yes\"/>"),
      Doc("<Language>1031</Language>"),  // unclosed document below
  };
  // Stops before the fourth entry, which is damaged only when it is cut below.
  for (size_t i = 0; i < 3; ++i) {
    PreviousSettings s(hal);
    EXPECT_FALSE(s.Parse(Bytes(failing[i]))) << failing[i];
  }
  PreviousSettings truncated(hal);
  // Cutting 10 of the 21 characters of the closing tag leaves "</Administr", so the root element
  // is never closed.
  EXPECT_FALSE(truncated.Parse(Bytes(failing[3].substr(0, failing[3].size() - 10))));
}
