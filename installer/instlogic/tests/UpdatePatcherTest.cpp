// The bulletin applied to a package, the update questions and the result file "update_info.xml".
#include <gtest/gtest.h>

#include "EntryDecoders.h"
#include "Sha1.h"
#include "TestPackage.h"
#include "UpdatePatcher.h"
#include "testsupport.h"

using namespace instlogic;

namespace {

// Turns UTF-8 text into the wide string the package classes take; A goes the other way so that
// results compare with plain literals.
CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }
std::string A(const CQvsStringW& s) { return CQvsStringA(s.c_str(), 65001u).c_str(); }
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Relative addresses in a bulletin are resolved against this one: its last part is replaced, so
// "pkg/Core.lzma" lands under "/survey/".
const char* kBase = "https://updates.example.com/survey/bulletin.xml";

// A package at 1.0 with Core and Tools (and the ExtraData root every package has); each feature has digest "AA" and
// timestamp 100.
void LoadPackage(PackageDescription* package) {
  // The features get version 1.0, the same as in FeatureRecord, so the tests make differences
  // through digest and timestamp.
  const std::string xml = testpackage::PackageXml("Survey", {"Core", "Tools"}, "{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}", "1.0", "1.0");
  ASSERT_TRUE(package->Load(Bytes(xml)));
  for (const char* name : {"Feature/Core", "Feature/Tools"}) {
    const Ref<Feature> f = package->FindItemByPath(W(name));
    ASSERT_TRUE(f) << name;
    f->SetDigest(W("AA"));
    f->SetTimestamp(100);
  }
}

// The entries for version 1.0 go inside the first Version element, while laterEntries must bring
// complete Version elements of its own. Without it the bulletin has a single version.
std::string Bulletin(const std::string& programEntry, const std::string& laterEntries = "") {
  return "<?xml version=\"1.0\"?>\n<Bulletin><Installer InstallerVer=\"4.0\"/>\n<Version Ver=\"1.0\">" + programEntry + "</Version>\n" +
         laterEntries + "</Bulletin>\n";
}

// The address uses only the last part of the name: "Feature/Core" gives "pkg/Core.lzma". For a
// name without a slash, rfind returns npos and adding 1 wraps to 0, so "Loose" is used whole.
std::string FeatureRecord(const std::string& name, const std::string& digest, int64_t timestamp, const std::string& extra = "") {
  return "<Feature Name=\"" + name + "\" Version=\"1.0\" Digest=\"" + digest + "\" Timestamp=\"" + std::to_string(timestamp) +
         "\" url=\"pkg/" + name.substr(name.rfind('/') + 1) + ".lzma\" Desc=\"about " + name + "\"" + extra + "/>";
}

// An installed record, which the callers name without the root: "Core" here stands against
// "Feature/Core" in the package.
Ref<Feature> Installed(const std::string& name, const std::string& digest, int64_t timestamp) {
  auto f = std::make_shared<Feature>();
  f->SetName(W(name));
  f->SetVersion(W("1.0"));
  f->SetDigest(W(digest));
  f->SetTimestamp(timestamp);
  return f;
}

}  // namespace

TEST(UpdatePatcher, MarksNewerFeaturesAndAddsUnknownOnes) {
  PackageDescription package;
  LoadPackage(&package);
  UpdatePatcher patcher(package, W(kBase));
  // One record for each case: Core is newer, Tools is identical in digest and timestamp, Extras is
  // unknown under a known parent, Loose has no parent, and the parent of Missing/Child does not
  // exist.
  ASSERT_TRUE(patcher.ParseBulletin(Bytes(Bulletin(FeatureRecord("Feature/Core", "BB", 200) + FeatureRecord("Feature/Tools", "AA", 100) +
                                                   FeatureRecord("Feature/Extras", "CC", 300) + FeatureRecord("Loose", "DD", 1) +
                                                   FeatureRecord("Missing/Child", "EE", 1)))));
  ASSERT_TRUE(patcher.HasOnlineData());
  ASSERT_TRUE(patcher.ApplyBulletin(true));

  const Ref<Feature> core = package.FindItemByPath(W("Feature/Core"));
  // Core goes from AA at 100 to BB at 200 and takes over the digest, timestamp and address of the
  // bulletin, but keeps its full path as name.
  EXPECT_EQ(core->GetUpdateState(), kFeatureChanged);
  EXPECT_EQ(A(core->GetDigest()), "BB");
  EXPECT_EQ(core->GetTimestamp(), 200);
  EXPECT_EQ(A(core->GetUrl()), "https://updates.example.com/survey/pkg/Core.lzma");
  EXPECT_EQ(A(core->GetName()), "Feature/Core");
  // The bulletin's address and description for Tools are extra to the package, yet they do not
  // make it a change.
  EXPECT_EQ(package.FindItemByPath(W("Feature/Tools"))->GetUpdateState(), kFeatureUnchanged);
  const Ref<Feature> extras = package.FindItemByPath(W("Feature/Extras"));
  ASSERT_TRUE(extras);
  EXPECT_EQ(extras->GetUpdateState(), kFeatureNew);
  EXPECT_EQ(A(extras->GetPlainName()), "Extras");
  // A name without a parent is filed under ExtraData. A name whose parent is missing is dropped
  // altogether, not moved there, as the next checks show.
  ASSERT_TRUE(package.FindItemByPath(W("ExtraData/Loose")));
  EXPECT_FALSE(package.FindItemByPath(W("Missing/Child")));
  EXPECT_FALSE(package.FindItemByPath(W("ExtraData/Child")));

  // Without online features only unknown features are added.
  PackageDescription offline;
  // A fresh package is needed because the first one has already been changed by its bulletin.
  LoadPackage(&offline);
  UpdatePatcher second(offline, W(kBase));
  ASSERT_TRUE(second.ParseBulletin(Bytes(Bulletin(FeatureRecord("Feature/Core", "BB", 200)))));
  // With false, the newer record for Core is read but not applied, so digest AA stays.
  ASSERT_TRUE(second.ApplyBulletin(false));
  EXPECT_EQ(offline.FindItemByPath(W("Feature/Core"))->GetUpdateState(), kFeatureUnchanged);
  EXPECT_EQ(A(offline.FindItemByPath(W("Feature/Core"))->GetDigest()), "AA");

  // Feature names with empty or unsafe parts fail the read.
  for (const char* bad : {"Feature//Core", "Feature/..", "/Core", "Feature/a\\b"}) {
    // The names cover an empty middle part, a parent step, an empty first part and a backslash.
    // Each fails the whole bulletin, not just its own record.
    EXPECT_FALSE(second.ParseBulletin(Bytes(Bulletin(FeatureRecord(bad, "BB", 1))))) << bad;
  }
}

TEST(UpdatePatcher, FeatureUpdatesAndTheResultFile) {
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  PackageDescription package;
  LoadPackage(&package);
  UpdatePatcher patcher(package, W(kBase));
  // Version 2.0 has an installer for a controller only, and a language feature with LocaleId 1031.
  // The first decides mayBeOffered, the second the answers of IsNewerProgramVersion below.
  const std::string later = "<Version Ver=\"2.0\"><ReleaseNotes>Better &amp; faster</ReleaseNotes>"
                            "<FullInstaller prog-platform-mask=\"All\" inst-platform=\"Controller\" inst-type=\"Full\" url=\"setup-2.0\" size=\"10\" digest=\"AB\"/>"
                            "<Feature Name=\"Lang\" LocaleId=\"1031\" Version=\"2\"/></Version>\n";
  // Tools has a different digest but timestamp 50, below the 100 of both the package and the
  // installed record.
  ASSERT_TRUE(patcher.ParseBulletin(Bytes(Bulletin(FeatureRecord("Feature/Core", "BB", 200) + FeatureRecord("Feature/Tools", "0F", 50) +
                                                   FeatureRecord("Feature/Extras", "CC", 300), later))));
  ASSERT_TRUE(patcher.ApplyBulletin(true));
  InstalledLog installed;
  installed.AddFeature(Installed("Core", "AA", 100));
  installed.AddFeature(Installed("Tools", "AA", 100));
  // Core replaces the installed record; Tools is older than what is installed and is set back.
  EXPECT_TRUE(HasFeatureUpdates(package, installed));
  EXPECT_EQ(package.FindItemByPath(W("Feature/Tools"))->GetUpdateState(), kFeatureUnchanged);

  AvailableUpdate update;
  ASSERT_TRUE(FindAvailableUpdate(*patcher.GetBulletin(), 0, 0, 5, &update));
  EXPECT_FALSE(update.mayBeOffered);  // a controller installer, not a PC one
  EXPECT_EQ(A(update.entry->GetRevision(update.revision).digest), "AB");
  // Locale 1031 matches the language listed for version 2.0 and 0 is accepted as well, while 1033
  // is not listed and gets no new version.
  EXPECT_TRUE(IsNewerProgramVersion(update, package, 1031));
  EXPECT_TRUE(IsNewerProgramVersion(update, package, 0));
  EXPECT_FALSE(IsNewerProgramVersion(update, package, 1033));

  testsupport::TempDir dir;
  // The time does not fit in 32 bits, so a narrowed value would show up in the timestamp check at
  // the end.
  const std::vector<uint8_t> bytes = BuildUpdateInfo(package, installed, &update, true, 1234567890123);
  testsupport::WriteFile(dir / "update_info.xml", std::string(bytes.begin(), bytes.end()));
  const auto lint = testsupport::RunTool({"xmllint", "--noout", (dir / "update_info.xml").string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
  // Evaluates one XPath expression on the written file. The tool ends its output with a line
  // break, which is removed so that values compare exactly.
  const auto query = [&](const std::string& xpath) {
    std::string out = testsupport::RunTool({"xmllint", "--xpath", xpath, (dir / "update_info.xml").string()}).output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  EXPECT_EQ(query("string(/data/newversion/@ver)"), "2.0");
  EXPECT_EQ(query("string(/data/newversion/@installerPresent)"), "No");
  // The ampersand is expected unescaped because the XPath string value resolves the entity in the
  // file.
  EXPECT_EQ(query("string(/data/newversion)"), "Better & faster");
  // Core, Extras and the update manager make three. Tools was set back to unchanged and is left
  // out.
  EXPECT_EQ(query("count(/data/feature)"), "3");
  EXPECT_EQ(query("string(/data/feature[1]/@name)"), "Feature/Core");
  // Core has an older installed record, hence "newinstalled"; Extras has none and is "new".
  EXPECT_EQ(query("string(/data/feature[1]/@change-type)"), "newinstalled");
  EXPECT_EQ(query("string(/data/feature[1]/@digest)"), "BB");
  EXPECT_EQ(query("string(/data/feature[1]/@timestamp)"), "200");
  EXPECT_EQ(query("string(/data/feature[2]/@name)"), "Feature/Extras");
  EXPECT_EQ(query("string(/data/feature[2]/@change-type)"), "new");
  EXPECT_EQ(query("string(/data/feature[3]/@name)"), "Update manager");
  EXPECT_EQ(query("string(/data/feature[3]/@timestamp)"), "1234567890123");

  // Nothing found: the root element alone.
  PackageDescription untouched;
  LoadPackage(&untouched);
  // The installed log still holds Core and Tools, which shows that installed records alone add no
  // feature elements.
  const std::vector<uint8_t> empty = BuildUpdateInfo(untouched, installed, nullptr, false, 0);
  EXPECT_EQ(std::string(empty.begin(), empty.end()).find("<feature"), std::string::npos);
  EXPECT_NE(std::string(empty.begin(), empty.end()).find("<data"), std::string::npos);
}

TEST(UpdatePatcher, ASingleEntryNeverOffersANewVersion) {
  PackageDescription package;
  LoadPackage(&package);
  UpdatePatcher patcher(package, W(kBase));
  // The installer is a full one for the PC, so the missing offer comes from there being only the
  // 1.0 entry, not from an unsuitable installer.
  ASSERT_TRUE(patcher.ParseBulletin(Bytes(Bulletin(
      "<FullInstaller prog-platform-mask=\"All\" inst-platform=\"PC\" inst-type=\"Full\" url=\"s\" size=\"1\" digest=\"AB\"/>"))));
  AvailableUpdate update;
  EXPECT_FALSE(FindAvailableUpdate(*patcher.GetBulletin(), 0, 0, 5, &update));
  EXPECT_EQ(update.entry, nullptr);
}

TEST(UpdatePatcher, PackedBulletinsAreCheckedAgainstTheirDigest) {
  const std::string xml = Bulletin("");
  // The known-size form is used: the header carries the length and no end marker follows.
  std::vector<uint8_t> packed = testpackage::EncodeLzmaAlone(Bytes(xml), true);
  uint8_t digest[20];
  Sha1 sha;
  // The digest covers the packed bytes, not the XML, and is appended to them as a 20-byte trailer.
  sha.Update(static_cast<uint32_t>(packed.size()), packed.data());
  ASSERT_TRUE(sha.Final(20, digest));
  std::vector<uint8_t> good = packed;
  good.insert(good.end(), digest, digest + 20);

  // UnwrapBulletin replaces the vector's content in place, so each case starts from a new copy.
  std::vector<uint8_t> bytes = good;
  EXPECT_TRUE(UnwrapBulletin(W("http://h/bulletin.bin"), &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), xml);
  bytes = good;
  // Byte 3 lies in the dictionary size of the LZMA header, bytes 1 to 4. The compressed data stays
  // intact, but the digest no longer matches.
  bytes[3] ^= 1;
  EXPECT_FALSE(UnwrapBulletin(W("http://h/bulletin.bin"), &bytes));
  // These 19 bytes are one short of a digest, so there is no trailer to split off.
  bytes.assign(good.end() - 19, good.end());
  EXPECT_FALSE(UnwrapBulletin(W("http://h/bulletin"), &bytes));
  // ".xml" is taken as it is, and so is an ".xml" address's packed text.
  bytes = Bytes(xml);
  // The text has no digest behind it, so this passes only because the ".xml" ending skips the
  // unwrapping.
  EXPECT_TRUE(UnwrapBulletin(W("http://h/bulletin.xml"), &bytes));
  EXPECT_EQ(bytes, Bytes(xml));
}
