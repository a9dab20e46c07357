/*
 * Loads update bulletins from XML strings and checks the addresses, versions, features and
 * installers that result. Load passes every document to UpdateBulletin::LoadXml with kBase as the
 * address it came from, against which relative links are resolved. ResolveBulletinAddress is
 * tested by itself first, then through the documents, where one refused address makes the whole
 * bulletin fail. The last test builds installer records directly to check how the best one for a
 * platform is chosen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BulletinAddress.h"
#include "Platforms.h"
#include "TestText.h"
#include "UpdateBulletin.h"

namespace {

// The last path segment is replaced when a relative address is resolved, so results start at
// /product/5/.
const char* const kBase = "https://updates.example.test/product/5/bulletin.xml";

// The features stay in document order unless sort is set.
bool Load(const std::string& xml, UpdateBulletin& bulletin, bool sort = false, const char* base = kBase) {
  return UpdateBulletin::LoadXml(Bytes(xml), bulletin, W(base), sort);
}

// Wraps the body in one valid version, so that a refused document fails because of the body alone.
// The root element can have any name, as one of the rows shows.
std::string InVersion(const std::string& body) { return "<B><Version Ver=\"2.0\" RevNum=\"7\">" + body + "</Version></B>"; }

// From /product/5/ two steps up reach the root, and further steps stay there. A query is kept, a
// fragment dropped, a backslash becomes a slash and a space %20. An address starting with two
// slashes takes its scheme from the base, and an absolute one stays as written, capitals included.
// An empty address succeeds with an empty result. Refused are schemes other than http and https,
// drive paths, a missing host, line breaks and quotes, and relative addresses whose base is not a
// web address.
TEST(BulletinAddress, ResolvesAsUrlReferencesAndRefusesOtherSchemes) {
  struct Case {
    const char* base;
    const char* address;
    bool ok;
    const char* expected;
  };
  const Case cases[] = {
      {kBase, "feature.lzma", true, "https://updates.example.test/product/5/feature.lzma"},
      {kBase, "sub\\a b.lzma", true, "https://updates.example.test/product/5/sub/a%20b.lzma"},
      {kBase, "../../x.exe", true, "https://updates.example.test/x.exe"},
      {kBase, "../../../../x.exe", true, "https://updates.example.test/x.exe"},
      {kBase, "/root.exe?v=2#frag", true, "https://updates.example.test/root.exe?v=2"},
      {kBase, "//mirror.test/f.lzma", true, "https://mirror.test/f.lzma"},
      {kBase, "HTTP://Other.test/a", true, "HTTP://Other.test/a"},
      {kBase, "https://other.test/b", true, "https://other.test/b"},
      {"http://h.test", "f", true, "http://h.test/f"},
      {"http://h.test:8080/a/b?q=1", "c", true, "http://h.test:8080/a/c"},
      {kBase, "", true, ""},
      // hostile or unusable
      {kBase, "file:///etc/passwd", false, ""},
      {kBase, "ftp://h.test/f", false, ""},
      {kBase, "C:\\Windows\\evil.exe", false, ""},
      {kBase, "javascript:alert(1)", false, ""},
      {kBase, "http:///nohost", false, ""},
      {kBase, "f\r\nHost: x", false, ""},
      {kBase, "a\"b", false, ""},
      {"/home/user/last_bulletin.xml", "feature.lzma", false, ""},
      {"file:///tmp/b.xml", "feature.lzma", false, ""},
  };
  for (const Case& c : cases) {
    CQvsStringW out;
    EXPECT_EQ(ResolveBulletinAddress(W(c.base), W(c.address), &out), c.ok) << c.base << " + " << c.address;
    // Compared for refused rows too: the output must then be empty, not a partly resolved address.
    EXPECT_EQ(N(out), c.expected) << c.base << " + " << c.address;
  }
}

TEST(UpdateBulletin, TableOfDocuments) {
  struct Case {
    const char* what;
    std::string xml;
    bool ok;
  };
  // The %s is a plain marker that withUrl replaces, not a printf format. If it were missing, find
  // would return npos and replace would throw.
  const std::string fullInstaller =
      "<FullInstaller prog-platform-mask=\"Win64\" inst-platform=\"PC\" inst-type=\"Full\" url=\"%s\" size=\"10\"/>";
  auto withUrl = [&](const std::string& url) {
    std::string s = fullInstaller;
    s.replace(s.find("%s"), 2, url);
    return InVersion(s);
  };
  // Most refused rows add a valid version next to the broken element, so the missing version
  // cannot be the cause. That a bulletin needs a version is covered by the row with nothing but an
  // empty installer.
  const Case cases[] = {
      {"empty document", "", false},
      {"only an empty installer", "<B><EmptyInstaller revision=\"3\" platform=\"Win64\" size=\"5\" url=\"e.exe\"/></B>", false},
      {"one version", InVersion(""), true},
      {"version without Ver", "<B><Version RevNum=\"1\"></Version></B>", false},
      {"RevNum with a letter", "<B><Version Ver=\"2.0\" RevNum=\"7a\"></Version></B>", false},
      {"unparsable installer version", "<B><Installer InstallerVer=\"x\"/>" + InVersion("") + "</B>", false},
      {"installer without InstallerVer first", "<B><Installer other=\"1\"/>" + InVersion("") + "</B>", false},
      {"empty installer inside a version", InVersion("<EmptyInstaller revision=\"3\" platform=\"Win64\"/>"), false},
      {"empty installer of unknown platform", "<B><EmptyInstaller revision=\"3\" platform=\"Amiga\"/>" + InVersion("") + "</B>", false},
      {"empty installer without revision", "<B><EmptyInstaller platform=\"Win64\"/>" + InVersion("") + "</B>", false},
      {"release notes outside a version", "<B><ReleaseNotes>x</ReleaseNotes>" + InVersion("") + "</B>", false},
      {"variable left open", InVersion("<InstallerVariable name=\"V\">"), false},
      {"component feature without feature", InVersion("<ComponentFeature>x</ComponentFeature>"), false},
      {"full installer with two attributes", InVersion("<FullInstaller url=\"a\" size=\"1\"/>"), false},
      {"full installer to a local file", withUrl("file:///bin/sh"), false},
      {"full installer to a drive", withUrl("C:\\setup.exe"), false},
      {"feature to another scheme", InVersion("<Feature Name=\"F\" Version=\"1\" url=\"ftp://h/f\"/>"), false},
      {"language on a local path", "<B><InstallerLanguage localeID=\"1031\" digest=\"AB\" url=\"file:///x\"/>" + InVersion("") + "</B>", false},
      {"relative full installer", withUrl("big.exe"), true},
      {"unknown elements ignored", "<Anything><Other a=\"1\"/>" + InVersion("<More/>") + "</Anything>", true},
  };
  for (const Case& c : cases) {
    // A new bulletin per row, so that nothing read from one document can help the next one to
    // pass.
    UpdateBulletin bulletin;
    EXPECT_EQ(Load(c.xml, bulletin), c.ok) << c.what;
  }
}

TEST(UpdateBulletin, ReadsEveryElement) {
  // Several elements are there to be dropped: an empty installer of size 0, a language with locale
  // 0 and a full installer with an empty platform mask. Position matters as well: ComponentFeature
  // belongs to the feature just before it, and the feature named 0 follows the merge project to
  // show that its end tag returns to the version.
  const std::string xml =
      "<?xml version=\"1.0\"?><UpdateInfo>"
      "<Installer InstallerVer=\"3.2.1\"/>"
      "<bulletinstatus>OnlyPlatformIndependent</bulletinstatus>"
      "<EmptyInstaller revision=\"12\" platform=\"Win64\" size=\"5000000000\" digest=\"ABCD\" timestamp=\"1700000000\""
      " url=\"boot\\setup64.exe\" updateMask=\"3\"/>"
      "<EmptyInstaller revision=\"13\" platform=\"Win32\" size=\"0\" url=\"x.exe\"/>"
      "<InstallerLanguage localeID=\"1031\" digest=\"EF01\" url=\"lang/de.lzma\"/>"
      "<InstallerLanguage localeID=\"0\" digest=\"EF02\" url=\"lang/none.lzma\"/>"
      "<Version Ver=\"1.0\"><ReleaseNotes>program</ReleaseNotes></Version>"
      "<Version Ver=\"5.08\" RevNum=\"2.1\">"
      "<ReleaseNotes>Better &amp; faster</ReleaseNotes>"
      "<FullInstaller prog-platform-mask=\"Win32,Win64\" inst-platform=\"PC\" inst-type=\"Web\" url=\"http://cdn.test/f.exe\" size=\"6000000000\"/>"
      "<FullInstaller prog-platform-mask=\"\" inst-platform=\"PC\" inst-type=\"Full\" url=\"zero.exe\" size=\"1\"/>"
      "<Feature Name=\"b\" Version=\"1\" url=\"b.lzma\" LocaleId=\"1031\" Digest=\"AA\"/>"
      "<ComponentFeature>Core</ComponentFeature>"
      "<Feature Name=\"B\" Version=\"1\" url=\"B.lzma\" LocaleId=\"1033\"/>"
      "<Feature Name=\"a\" Version=\"1\" url=\"a.lzma\"/>"
      "<Feature Name=\"a\" Version=\"2\" url=\"a2.lzma\"/>"
      "<UserFolder name=\"Jobs\" defWindows=\"C:\\Jobs\" defController=\"\\Jobs\"/>"
      "<InstallerVariable name=\"Mode\"><Definition platform=\"Windows\">desk</Definition>"
      "<Definition platform=\"Nowhere\">x</Definition></InstallerVariable>"
      "<MergeProject name=\"Extra\"><Feature Name=\"z\" Version=\"1\" url=\"m/z.lzma\"/></MergeProject>"
      "<Feature Name=\"0\" Version=\"1\" url=\"after.lzma\"/>"
      "</Version></UpdateInfo>";
  UpdateBulletin b;
  ASSERT_TRUE(Load(xml, b, true));
  EXPECT_EQ(N(b.GetVersionText()), "3.2.1");
  EXPECT_EQ(b.platformFilterMode, 1);
  ASSERT_EQ(b.emptyInstallers.size(), 1u);  // the one of size 0 is dropped
  const EmptyInstallerRecord* boot = b.FindEntryById(kPlatformWin64);
  ASSERT_NE(boot, nullptr);
  // Above 4294967295, so a size held in 32 bits would not survive; the full installer of
  // 6000000000 bytes checks the same further down.
  EXPECT_EQ(boot->size, 5000000000ull);
  EXPECT_EQ(boot->timestamp, 1700000000);
  EXPECT_EQ(boot->updateMask, 3);
  EXPECT_EQ(N(boot->url), "https://updates.example.test/product/5/boot/setup64.exe");
  EXPECT_EQ(b.FindEntryById(kPlatformWin32), nullptr);
  // The language with locale 0 is gone, and asking for a locale that is not listed gives an empty
  // address.
  ASSERT_EQ(b.GetLanguageCount(), 1);
  EXPECT_EQ(N(b.GetLanguageUrl(1031)), "https://updates.example.test/product/5/lang/de.lzma");
  EXPECT_EQ(N(b.GetLanguageUrl(1036)), "");

  ASSERT_TRUE(b.HasMultipleEntries());
  // The first entry describes the program itself; the versions offered as updates follow from
  // index 1.
  EXPECT_EQ(N(b.GetFirstEntry()->releaseNotes), "program");
  const BulletinInstaller& e = *b.entries[1];
  // Parts are numbers, so the 08 in 5.08 loses its leading zero.
  EXPECT_EQ(N(e.version.ToString()), "5.8");
  EXPECT_EQ(N(e.revision.ToString()), "2.1");
  EXPECT_EQ(N(e.releaseNotes), "Better & faster");
  // The second full installer had an empty platform mask and was left out.
  ASSERT_EQ(e.fullInstallers.size(), 1u);
  EXPECT_EQ(e.GetRevision(0).size, 6000000000ull);
  EXPECT_EQ(N(e.GetRevision(0).url), "http://cdn.test/f.exe");
  // Sorted by name, ordinal: "0" < "B" < "a" = "a" < "b"; the merge project's feature stays apart.
  std::vector<std::string> names, urls;
  for (const auto& f : e.features) {
    names.push_back(N(f->GetName()));
    urls.push_back(N(f->GetUrl()));
  }
  // Both features named a look alike here, so their order among themselves is not checked. The
  // names b and B stay separate features.
  EXPECT_EQ(names, (std::vector<std::string>{"0", "B", "a", "a", "b"}));
  EXPECT_EQ(urls[1], "https://updates.example.test/product/5/B.lzma");
  // The component feature was read right after b, and it must still hang on b once sorting has
  // moved that feature to index 4.
  EXPECT_EQ(e.features[4]->GetComponentFeatureCount(), 1);
  ASSERT_EQ(e.mergeProjects.size(), 1u);
  EXPECT_EQ(N(e.mergeProjects[0]->name), "Extra");
  ASSERT_EQ(e.mergeProjects[0]->features.size(), 1u);
  EXPECT_EQ(N(e.mergeProjects[0]->features[0]->GetUrl()), "https://updates.example.test/product/5/m/z.lzma");
  // Gathered from the LocaleId of the features; those without one add nothing. The list does not
  // follow the sorted features, where 1033 would come first.
  EXPECT_EQ(e.locales, (std::vector<uint16_t>{1031, 1033}));
  // A UserFolder and an InstallerVariable both end up as definitions: Jobs gets a Windows and a
  // controller value, Mode a Windows value that Win32 finds through its group.
  ASSERT_EQ(e.definitions.GetCount(), 2);
  EXPECT_EQ(N(e.definitions.Find(W("Jobs"))->GetValue(kPlatformWin64)), "C:\\Jobs");
  EXPECT_EQ(N(e.definitions.Find(W("Jobs"))->GetValue(kPlatformKr310j)), "\\Jobs");
  EXPECT_EQ(N(e.definitions.Find(W("Mode"))->GetValue(kPlatformWin32)), "desk");
  EXPECT_EQ(b.entries[0]->locales.size(), 0u);
}

TEST(UpdateBulletin, OutsideReferencesAreNeverResolved) {
  // A document type with an external entity: the reader does not expand it, so nothing outside
  // the bytes can end up in the bulletin.
  const std::string xml =
      "<!DOCTYPE B [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<B><Version Ver=\"2\"><ReleaseNotes>&x;</ReleaseNotes></Version></B>";
  UpdateBulletin b;
  // Refusing the document and loading it without the entity are both accepted; what must not
  // happen is that text from the file appears in the notes.
  if (Load(xml, b)) {
    EXPECT_EQ(N(b.entries[0]->releaseNotes).find("root"), std::string::npos);
  }
}

// Sets just the three fields that the choice depends on; address and size keep their defaults.
FullInstallerRecord Record(int platform, int type, int mask) {
  FullInstallerRecord r;
  r.installerPlatform = platform;
  r.installerType = type;
  r.platformMask = mask;
  return r;
}

// The mask is tested first: a record for Win32 alone cannot serve Win64, so the Web installer for
// both is taken although Full was asked for. Target All needs the mask -1; 48 is not enough.
// Between equal records the earlier wins. The matches flag is true for both PC records chosen and
// false for the controller one, so it does not require the type to agree.
TEST(UpdateBulletin, FindsTheBestFullInstaller) {
  const int pc = InstallerPlatformFromName(W("PC")), controller = InstallerPlatformFromName(W("Controller"));
  const int full = InstallerTypeFromName(W("Full")), web = InstallerTypeFromName(W("Web"));
  const int w32 = PlatformToMask(kPlatformWin32), w64 = PlatformToMask(kPlatformWin64);
  struct Case {
    const char* what;
    std::vector<FullInstallerRecord> records;
    int target;
    bool ok;
    int index;
    bool matches;
  };
  const Case cases[] = {
      {"platform test then score 3", {Record(pc, full, w32), Record(pc, web, w32 | w64)}, kPlatformWin64, true, 1, true},
      {"score 4 taken at once", {Record(controller, full, -1), Record(pc, full, -1)}, kPlatformWin64, true, 1, true},
      {"earlier record wins a tie", {Record(controller, full, -1), Record(controller, full, -1)}, kPlatformWin32, true, 0, false},
      {"target All needs mask -1", {Record(pc, full, w32 | w64)}, kPlatformAll, false, 0, false},
      {"nothing for the target", {Record(pc, full, w32)}, kPlatformWin64, false, 0, false},
  };
  for (const Case& c : cases) {
    BulletinInstaller entry;
    entry.fullInstallers = c.records;
    // Both start with values that the failing rows do not expect, which shows that index and
    // matches are reset to 0 and false when no record fits.
    int index = -1;
    bool matches = true;
    EXPECT_EQ(entry.FindBestRevision(pc, full, c.target, &index, &matches), c.ok) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
    EXPECT_EQ(matches, c.matches) << c.what;
  }

  UpdateBulletin one;
  ASSERT_TRUE(Load(InVersion("<FullInstaller prog-platform-mask=\"All\" inst-platform=\"PC\" inst-type=\"Full\" url=\"a\"/>"), one));
  EXPECT_FALSE(one.HasMultipleEntries());
  EXPECT_EQ(one.FindMatchingInstaller(pc, full, kPlatformWin64), nullptr);  // the program entry is never taken
  UpdateBulletin two;
  // The empty first version takes the place of the program entry, so the second one can be found.
  // In the bulletin before, the only version held that place and was passed over.
  ASSERT_TRUE(Load("<B><Version Ver=\"1\"/><Version Ver=\"2\"><FullInstaller prog-platform-mask=\"All\" inst-platform=\"PC\""
                   " inst-type=\"Full\" url=\"a\"/></Version></B>",
                   two));
  ASSERT_NE(two.FindMatchingInstaller(pc, full, kPlatformWin64), nullptr);
  EXPECT_EQ(N(two.FindMatchingInstaller(pc, full, kPlatformWin64)->version.ToString()), "2");
}

}  // namespace
