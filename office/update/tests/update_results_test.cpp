// The readers of "update_info.xml" and "_install.xml", on small files written by the tests.
#include <gtest/gtest.h>

#include "testsupport.h"
#include "update_results.h"

using namespace office_update;

namespace {

// The reader accepts only a "data" root, so each body is wrapped in one.
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n" + body + "</data>\n"; }

// The name and description are always present; the other attributes come from the caller, so that
// a case can leave one out, such as the digest.
std::string Feature(const std::string& name, const std::string& extra) {
  return " <feature name=\"" + name + "\" desc=\"About " + name + "\" " + extra + "/>\n";
}

}  // namespace

TEST(UpdateResultReader, ReadsFeaturesAndNewVersion) {
  testsupport::TempDir dir;
  const auto file = dir / "update_info.xml";
  testsupport::WriteFile(file, Doc(Feature("Feature/Core", "digest=\"AB12\" timestamp=\"1700000000\" change-type=\"newinstalled\"") +
                                   Feature("Feature/Extras", "digest=\"CD\" timestamp=\"\" change-type=\"new\"") +
                                   Feature("Feature/Docs", "digest=\"EF\" timestamp=\"12ab\" change-type=\"newknown\"") +
                                   Feature("Feature/Odd", "digest=\"00\" timestamp=\"x1\" change-type=\"New\"") +
                                   " <newversion ver=\"5.2.1\" installerPresent=\"No\">Faster &amp; safer</newversion>\n"));
  UpdateCheckResults results;
  ASSERT_EQ(results.ReadUpdateInfo(file.string()), kReadOk);
  ASSERT_EQ(results.featureUpdates.size(), 4u);
  EXPECT_EQ(results.featureUpdates[0].name, u"Feature/Core");
  EXPECT_EQ(results.featureUpdates[0].description, u"About Feature/Core");
  EXPECT_EQ(results.featureUpdates[0].digest, u"AB12");
  EXPECT_EQ(results.featureUpdates[0].timestamp, 1700000000);
  // The change type is matched with its case: "New" in the fourth feature is not "new" and falls
  // to kChangeOther.
  const int types[] = {kChangeNewInstalled, kChangeNew, kChangeNewKnown, kChangeOther};
  // A timestamp is read up to its first character that is no digit: "12ab" gives 12, while the
  // empty text and "x1" give 0.
  const int64_t times[] = {1700000000, 0, 12, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(results.featureUpdates[i].changeType, types[i]) << i;
    EXPECT_EQ(results.featureUpdates[i].timestamp, times[i]) << i;
  }
  ASSERT_EQ(results.newVersions.size(), 1u);
  EXPECT_EQ(results.newVersions[0].major, 5);
  EXPECT_EQ(results.newVersions[0].minor, 2);
  // Only two parts of the version are kept, so "5.2.1" is shown as 5.2.
  EXPECT_EQ(results.newVersions[0].GetVersionText(), u"5.2");
  EXPECT_EQ(results.newVersions[0].releaseNotes, u"Faster & safer");
}

TEST(UpdateResultReader, FailuresKeepWhatWasReadBefore) {
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::string text;  // empty: no file at all
    uint32_t code;
    // The number of features still in the results after the call. A failure does not roll back:
    // where B lacks its digest, A was already added, so 1 remains.
    size_t features;
  };
  const Case cases[] = {
      {"empty data", Doc(""), kReadOk, 0},
      {"no file", "", kReadFailed, 0},
      {"not XML", "<data><feature", kReadFailed, 0},
      {"another root", "<result/>", kReadFailed, 0},
      {"feature without digest", Doc(Feature("A", "digest=\"1\" timestamp=\"1\" change-type=\"new\"") +
                                     Feature("B", "timestamp=\"1\" change-type=\"new\"")), kReadFailed, 1},
      {"newversion without ver", Doc("<newversion>notes</newversion>"), kReadFailed, 0},
  };
  for (const Case& c : cases) {
    const auto file = dir / "info.xml";
    // All cases share one file name, so the previous case's file must go first, or "no file" would
    // read the text left by "empty data".
    std::filesystem::remove(file);
    if (!c.text.empty()) testsupport::WriteFile(file, c.text);
    UpdateCheckResults results;
    EXPECT_EQ(results.ReadUpdateInfo(file.string()), c.code) << c.what;
    EXPECT_EQ(results.featureUpdates.size(), c.features) << c.what;
    EXPECT_TRUE(results.newVersions.empty()) << c.what;
  }
}

// An external entity in the document points at a file beside it, and that file's text must not
// reach the release notes.
TEST(UpdateResultReader, NeverReadsOutsideReferences) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "secret.txt", "secret text");
  const auto file = dir / "update_info.xml";
  testsupport::WriteFile(file, "<?xml version=\"1.0\"?>\n<!DOCTYPE data [<!ENTITY x SYSTEM \"file://" + (dir / "secret.txt").string() +
                                   "\">]>\n<data><newversion ver=\"2.0\">&x;</newversion></data>\n");
  UpdateCheckResults results;
  // The return code is left open on purpose: refusing the document and reading it without the
  // entity's text both pass, and the loop accepts an empty version list.
  results.ReadUpdateInfo(file.string());
  for (const NewVersionInfo& v : results.newVersions) EXPECT_EQ(v.releaseNotes.find(u"secret"), std::u16string::npos);
}

TEST(UpdateResultReader, InstallerPath) {
  testsupport::TempDir dir;
  const auto file = dir / "_install.xml";
  // A marker value that shows whether a failed read touches the output; both failures below must
  // leave it as it is.
  std::u16string path = u"unchanged";
  EXPECT_EQ(ReadInstallerPath(file.string(), &path), kReadFailed);
  testsupport::WriteFile(file, "<data><Other/></data>");
  // A well-formed document without a Path element fails just like a missing file.
  EXPECT_EQ(ReadInstallerPath(file.string(), &path), kReadFailed);
  EXPECT_EQ(path, u"unchanged");
  testsupport::WriteFile(file, "<?xml version=\"1.0\"?>\n<data>\n <Path>/opt/halcyra/setup</Path>\n</data>\n");
  EXPECT_EQ(ReadInstallerPath(file.string(), &path), kReadOk);
  EXPECT_EQ(path, u"/opt/halcyra/setup");
}

TEST(UpdateResultReader, VersionsAndTimestamps) {
  // Each part is read with C number prefixes: "010" is octal 8 and "0x10" is 16, while "08" stops
  // at the invalid octal digit and gives 0. Empty parts are skipped, so "..3..4" gives 3 and 4,
  // and a missing part is 0.
  const struct {
    std::u16string text;
    int32_t major, minor;
  } versions[] = {{u"5.2.1", 5, 2}, {u"7", 7, 0}, {u"010.2", 8, 2}, {u"0x10.1", 16, 1}, {u"..3..4", 3, 4}, {u"", 0, 0}, {u"5.08", 5, 0}};
  for (const auto& v : versions) {
    // Starting from -1 proves that both outputs are written, even for an empty text.
    int32_t major = -1, minor = -1;
    SplitVersion(v.text, &major, &minor);
    EXPECT_EQ(major, v.major);
    EXPECT_EQ(minor, v.minor);
  }
  EXPECT_EQ(ParseTimestamp(u""), 0);
  EXPECT_EQ(ParseTimestamp(u"abc"), 0);
  EXPECT_EQ(ParseTimestamp(u"-5"), -5);
  // This value does not fit in 32 bits, so the result must stay 64 bits wide throughout.
  EXPECT_EQ(ParseTimestamp(u"9000000000"), 9000000000);
}
