// The installer's translations (built in, announced by the bulletin, cached) and the controller's
// language functions, on archives written by the archive writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Banner.h"
#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "HttpDownloader.h"
#include "InstallerController.h"
#include "LanguageDownloadList.h"
#include "LanguageManager.h"
#include "ResourceArchive.h"
#include "Sha1.h"
#include "TestPackage.h"
#include "app_info.h"
#include "qvs_dirs.h"
#include "qvs_xlate.h"
#include "paths.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

namespace fs = std::filesystem;
using testpackage::Entry;

CQvsStringW W(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }
std::string U(const CQvsStringW& text) { return platform::text::Utf16ToUtf8(text.View()); }
// A path of the installer's text ("\\" and "/" both separate) as the file system takes it.
fs::path P(const CQvsStringW& path) { return platform::paths::ToPosixPath(path.View()); }

// Writes the low byte first whatever the host's byte order, with no byte order mark and no
// terminator: "R" (0x52) becomes 52 00.
std::vector<uint8_t> Utf16Le(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// A translation table that says `ready` for "Ready".
std::vector<uint8_t> Table(const std::u16string& ready) { return Utf16Le(u"[Ready][" + ready + u"]\r\n"); }

// Builds the archive's map: a four-byte count, then for each record a two-byte language id, a
// four-byte digest length in UTF-16 units and the digest itself, all little-endian. The count is a
// separate argument so that a test can promise more records than it writes: {{1036, "AB"}} with
// count 2 gives 02 00 00 00, 0C 04, 02 00 00 00, 41 00 42 00, which is 14 bytes holding one
// record.
std::vector<uint8_t> TranslationMap(const std::vector<std::pair<uint16_t, std::u16string>>& records, uint32_t count) {
  std::vector<uint8_t> bytes;
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(count);
  for (const auto& [id, digest] : records) {
    bytes.push_back(static_cast<uint8_t>(id & 0xFF));
    bytes.push_back(static_cast<uint8_t>(id >> 8));
    u32(static_cast<uint32_t>(digest.size()));
    const std::vector<uint8_t> text = Utf16Le(digest);
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  return bytes;
}

// Hashes the bytes exactly as given. For a cache file these must be the compressed bytes, since
// its name carries the digest of the file and not of the table inside.
std::string DigestOf(const std::vector<uint8_t>& bytes) {
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
  return U(sha.FinalHex(20));
}

// Asks the process-wide translation table, so the answer depends on the last activation, whichever
// manager made it. With no table loaded the key itself comes back, "Ready".
std::string Translated() { return U(Xlate(u"Ready")); }

// Fixture for tests that need a real archive and a controller. A test calls Open first, because
// CacheFolder, Template and Chosen use m_controller without a check. Open may be called again in
// the same test: it replaces the controller, while the sandbox folders and the files cached in
// them stay.
class LanguagesTest : public HalSandbox {
 protected:
  void SetUp() override {
    HalSandbox::SetUp();
    m_hal = std::make_shared<HalAccessWin32>();
  }
  void TearDown() override {
    // The loaded table and the images folder belong to the process, not to the controller, so they
    // are reset here; otherwise the next test would start with this one's translation. The
    // controller goes before the sandbox it works in is torn down.
    UnloadTranslateFile();
    SetImagesDir(CQvsStringW());
    m_controller.reset();
    HalSandbox::TearDown();
  }

  // A controller over an archive with the package description and these entries.
  void Open(std::vector<Entry> entries) {
    const std::string xml = testpackage::PackageXml("Halcyra Survey", {"Core"});
    const std::vector<uint8_t> data(xml.begin(), xml.end());
    // The package description goes in front of the caller's entries. The vector is taken by value,
    // so this insertion does not touch the caller's list.
    entries.insert(entries.begin(), Entry{u"Data", kEntryStored, data, data.size()});
    // The running number gives each archive of a test its own file (package0.hjires,
    // package1.hjires), so a second Open does not write over the first archive.
    const fs::path file = Root() / ("package" + std::to_string(m_packages++) + ".hjires");
    ASSERT_TRUE(testpackage::WriteArchive(file, entries));
    m_controller = std::make_unique<InstallerController>(InstallerOptions(), m_hal);
    // Must come before loading, because loading already writes the theme bitmaps into the working
    // folder.
    m_controller->SetWorkingFolder(W(Work()));
    int code = 0;
    ASSERT_TRUE(m_controller->LoadInstallerData(W(file.string()), &code)) << code;
  }
  static Entry Stored(const std::u16string& name, const std::vector<uint8_t>& bytes) {
    return Entry{name, kEntryStored, bytes, bytes.size()};
  }
  // Asks a temporary manager for the path, so the tests need not repeat how it is put together.
  // Asking does not create the folder, even with the online flag set.
  fs::path CacheFolder() { return P(LanguageManager(*m_controller, m_hal, true).GetCacheFolder()); }
  // A cache file holding the table, named by its digest (or by `digest` when given).
  std::string Cache(uint16_t id, const std::u16string& ready, std::string digest = {}) {
    // Packed first and hashed afterwards: the digest in the name has to match the bytes on disk
    // for ActivateLanguage to accept the file.
    const std::vector<uint8_t> packed = testpackage::EncodeLzmaAlone(Table(ready), true);
    if (digest.empty()) digest = DigestOf(packed);
    fs::create_directories(CacheFolder());
    testsupport::WriteFile(CacheFolder() / ("lng_3.0_" + std::to_string(id) + "_" + digest + ".lng"),
                           std::string(packed.begin(), packed.end()));
    return digest;
  }
  // Sorted, because directory iteration has no defined order. The folder must exist, or the
  // iterator throws.
  std::vector<std::string> CacheFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(CacheFolder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A null parent puts the feature directly under the package's feature root.
  Ref<Feature> Add(const Ref<Feature>& parent, const std::string& name, uint16_t locale = 0) {
    auto f = std::make_shared<Feature>();
    f->SetName(W(name));
    f->SetLocaleId(locale);
    (parent ? parent : m_controller->GetPackage().GetFeatureRoot())->AddChild(f);
    return f;
  }
  // The template knows its feature only by name; BindLanguageTemplates connects the two later, so
  // the features may be added before or after it.
  void Template(const std::string& feature, int installMode, bool main) {
    auto t = std::make_shared<LanguageTemplate>();
    t->featureName = W(feature);
    t->installMode = installMode;
    t->isMain = main;
    m_controller->GetPackage().AddLanguageTemplate(t);
  }
  // Gives sorted plain names, so the expectations do not depend on the order in which features
  // were chosen.
  std::vector<std::string> Chosen() const {
    std::vector<std::string> names;
    for (const Ref<Feature>& f : m_controller->GetFeatureChoice().GetFeatures()) names.push_back(U(f->GetPlainName()));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::shared_ptr<HalAccessWin32> m_hal;
  std::unique_ptr<InstallerController> m_controller;
  int m_packages = 0;
};

TEST(LanguageCacheNames, OnlyWellFormedNamesAreCacheFiles) {
  struct Case {
    const char* name;
    bool ok;
    uint16_t id;
    const char* digest;
  } cases[] = {
      {"lng_3.0_1031_ABCDEF.lng", true, 1031, "ABCDEF"},
      {"lng_3.0_2055_A_B.lng", true, 2055, "A_B"},  // split at the first "_"
      {"lng_3.0_1031.lng", false, 0, ""},
      {"lng_2.0_1031_AB.lng", false, 0, ""},
      {"lng_3.0_x1_AB.lng", false, 0, ""},
      {"lng_3.0_70000_AB.lng", false, 0, ""},
      {"lng_3.0_1031_AB.txt", false, 0, ""},
      {"lng_3.0_.lng", false, 0, ""},
  };
  // The refused names differ in what is wrong: no digest, another version, an id that is not a
  // number, an id above the 16-bit limit of 65535, another extension, and neither id nor digest.
  for (const Case& c : cases) {
    uint16_t id = 0;
    CQvsStringW digest;
    EXPECT_EQ(ParseCachedTranslationName(W(c.name), &id, &digest), c.ok) << c.name;
    // Id and digest are compared only for accepted names; what a refused name leaves in them is
    // not part of the test.
    if (c.ok) {
      EXPECT_EQ(id, c.id) << c.name;
      EXPECT_EQ(U(digest), c.digest) << c.name;
    }
  }
  const std::string hex(40, 'A');
  EXPECT_EQ(U(CachedTranslationName(1031, W(hex))), "lng_3.0_1031_" + hex + ".lng");
  // A digest that is not one could name something outside the cache folder.
  EXPECT_TRUE(CachedTranslationName(1031, W("../../" + hex.substr(6))).IsEmpty());
  // The name above has the right length, 6 + 34 = 40, and fails by its characters alone. This one
  // starts with a complete digest and is 42 long, so a check of the first 40 characters would let
  // it through.
  EXPECT_TRUE(CachedTranslationName(1031, W(hex + "/x")).IsEmpty());
}

TEST_F(LanguagesTest, TheCacheComesBeforeTheArchivesMap) {
  // 1031 is in the map and in the cache, 1036 only in the map and 1040 in neither, which gives one
  // language for each origin checked below.
  Open({Stored(u"TranslationMap", TranslationMap({{1031, std::u16string(40, u'1')}, {1036, std::u16string(40, u'2')}}, 2))});
  const std::string cached = Cache(1031, u"Bereit");
  LanguageManager manager(*m_controller, m_hal, false);
  EXPECT_EQ(P(manager.GetCacheFolder()), P(m_controller->GetProductDataFolder()) / "lng");
  EXPECT_TRUE(fs::is_directory(P(manager.GetCacheFolder())));
  ASSERT_TRUE(manager.LoadTranslationMap());
  EXPECT_EQ(manager.GetOrigin(1031), kTranslationCached);
  EXPECT_EQ(U(manager.GetDigest(1031)), cached);
  EXPECT_EQ(manager.GetOrigin(1036), kTranslationBuiltIn);
  EXPECT_EQ(U(manager.GetDigest(1036)), std::string(40, '2'));
  EXPECT_EQ(manager.GetOrigin(1040), kTranslationNone);

  // No map, a map of four bytes, a map that promises more records than it holds.
  for (const std::vector<Entry>& entries :
       {std::vector<Entry>{}, std::vector<Entry>{Stored(u"TranslationMap", TranslationMap({}, 0))},
        std::vector<Entry>{Stored(u"TranslationMap", TranslationMap({{1036, u"AB"}}, 2))}}) {
    // Each pass gets a new controller on a new archive but finds the same cache folder, so the
    // file cached for 1031 above is still there.
    Open(entries);
    LanguageManager other(*m_controller, m_hal, false);
    EXPECT_FALSE(other.LoadTranslationMap());
    EXPECT_EQ(other.GetOrigin(1031), kTranslationCached);  // the cache was read all the same
  }
}

TEST_F(LanguagesTest, TheCacheFolderIsMadeOnlyForADownload) {
  Open({});
  LanguageManager manager(*m_controller, m_hal, true);
  const fs::path folder = P(manager.GetCacheFolder());
  // Looks at the parent as well: merely asking for the path must not leave an empty product data
  // folder behind.
  EXPECT_FALSE(fs::exists(folder.parent_path()));
  EXPECT_FALSE(manager.LoadTranslationMap());
  const std::string xml = "<UpdateInfo><Installer InstallerVer=\"3.0\"/><InstallerLanguage localeID=\"1036\" digest=\"" +
                          std::string(40, 'F') + "\" url=\"lang/fr.lzma\"/><Version Ver=\"1.0\"/></UpdateInfo>";
  UpdateBulletin bulletin;
  ASSERT_TRUE(UpdateBulletin::LoadXml(std::vector<uint8_t>(xml.begin(), xml.end()), bulletin, u"https://updates.example/b.xml", false));
  manager.MergeBulletin(bulletin);
  EXPECT_FALSE(fs::exists(folder.parent_path()));
  HttpDownloader downloader;
  LanguageDownloadList list(m_hal, downloader, nullptr);
  // Queuing the French file is the step that creates the folder; loading the map and merging the
  // bulletin before it left the disk alone.
  EXPECT_EQ(manager.CollectDownloads(bulletin, list), 1);
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(LanguagesTest, ABulletinMergeKeepsTheAnnouncedFileAndQueuesMissingOnes) {
  Open({});
  // Two files for one language under different digests. The bulletin below announces only the
  // second, so a merge has one to keep and one to delete.
  Cache(1031, u"Alt");
  const std::string newer = Cache(1031, u"Neu");
  ASSERT_EQ(CacheFiles().size(), 2u);
  const std::string french(40, 'F');
  const auto load = [&](const std::string& version, UpdateBulletin* bulletin) {
    const std::string xml = "<UpdateInfo><Installer InstallerVer=\"" + version + "\"/>"
                          "<InstallerLanguage localeID=\"1031\" digest=\"" + newer + "\" url=\"lang/de.lzma\"/>"
                          "<InstallerLanguage localeID=\"1036\" digest=\"" + french + "\" url=\"lang/fr.lzma\"/>"
                          "<InstallerLanguage localeID=\"1040\" digest=\"../../etc/passwd\" url=\"lang/it.lzma\"/>"
                          "<Version Ver=\"1.0\"/></UpdateInfo>";
    return UpdateBulletin::LoadXml(std::vector<uint8_t>(xml.begin(), xml.end()), *bulletin, u"https://updates.example/b.xml", false);
  };
  UpdateBulletin bulletin, otherVersion;
  ASSERT_TRUE(load("3.0", &bulletin));
  // The bulletin for the other version loads without complaint; the version is compared only when
  // it is merged.
  ASSERT_TRUE(load("2.0", &otherVersion));

  // Offline, or a bulletin of another translation version: nothing changes.
  for (const bool online : {false, true}) {
    // Each pass has one reason to change nothing: the first is offline with a matching bulletin,
    // the second online with version 2.0.
    LanguageManager unchanged(*m_controller, m_hal, online);
    unchanged.LoadTranslationMap();
    unchanged.MergeBulletin(online ? otherVersion : bulletin);
    EXPECT_EQ(unchanged.GetOrigin(1036), kTranslationNone);
    EXPECT_EQ(CacheFiles().size(), 2u);
  }
  LanguageManager manager(*m_controller, m_hal, true);
  manager.LoadTranslationMap();
  manager.MergeBulletin(bulletin);
  // The older German file is gone because its digest is not the announced one. The announced file
  // stays, so German needs no download.
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{"lng_3.0_1031_" + newer + ".lng"});
  EXPECT_EQ(manager.GetOrigin(1036), kTranslationAnnounced);

  HttpDownloader downloader;
  LanguageDownloadList list(m_hal, downloader, nullptr);
  // French is missing; German is there; the Italian digest names no file.
  EXPECT_EQ(manager.CollectDownloads(bulletin, list), 1);
  EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(LanguagesTest, ActivationUsesACachedFileOnlyWhenItsDigestHolds) {
  Open({Stored(u"TranslationMap", TranslationMap({{1031, std::u16string(40, u'0')}}, 1)),
        Stored(u"Translation_1031", Table(u"Bereit (Archiv)"))});
  const std::string digest = Cache(1031, u"Bereit (Cache)");
  {
    LanguageManager manager(*m_controller, m_hal, false);
    manager.LoadTranslationMap();
    EXPECT_TRUE(manager.ActivateLanguage(1031));
    EXPECT_EQ(Translated(), "Bereit (Cache)");
    // No unpacked copy of the table is left in the working folder once it has been loaded.
    EXPECT_FALSE(fs::exists(Work() / "CurrentLang.lng"));
    // English needs none; a language without a translation gets none; both unload the last one.
    EXPECT_FALSE(manager.ActivateLanguage(1033));
    EXPECT_EQ(Translated(), "Ready");
    // German is loaded again so that the next check proves something: without this line "Ready"
    // could simply be left over from the switch to English.
    EXPECT_TRUE(manager.ActivateLanguage(1031));
    EXPECT_FALSE(manager.ActivateLanguage(1049));
    EXPECT_EQ(Translated(), "Ready");
  }
  // Bytes changed behind the name: the archive's translation is used instead.
  const fs::path file = CacheFolder() / ("lng_3.0_1031_" + digest + ".lng");
  // This is a well-formed compressed table, so it unpacks without error; only the comparison with
  // the digest in the file name can turn it away.
  const std::vector<uint8_t> other = testpackage::EncodeLzmaAlone(Table(u"Untergeschoben"), true);
  testsupport::WriteFile(file, std::string(other.begin(), other.end()));
  LanguageManager manager(*m_controller, m_hal, false);
  manager.LoadTranslationMap();
  EXPECT_TRUE(manager.ActivateLanguage(1031));
  EXPECT_EQ(Translated(), "Bereit (Archiv)");
  // A cache file planted as a link is not followed either.
  fs::remove(file);
  const fs::path planted = Root() / "planted.lng";
  testsupport::WriteFile(planted, std::string(other.begin(), other.end()));
  // The link carries the correct digest of its target, so the digest check would pass and being a
  // link is the only ground for refusal. The regular file was removed first, leaving the link as
  // the sole cache entry for 1031.
  fs::create_symlink(planted, CacheFolder() / ("lng_3.0_1031_" + DigestOf(other) + ".lng"));
  LanguageManager linked(*m_controller, m_hal, false);
  linked.LoadTranslationMap();
  EXPECT_TRUE(linked.ActivateLanguage(1031));
  EXPECT_EQ(Translated(), "Bereit (Archiv)");
}

TEST_F(LanguagesTest, FilesBesideTheInstallerOverrideTranslations) {
  Open({Stored(u"TranslationMap", TranslationMap({{1031, std::u16string(40, u'0')}}, 1)),
        Stored(u"Translation_1031", Table(u"Bereit (Archiv)"))});
  // The program folder is process-wide and is put back at the end. The checks in between are
  // EXPECTs, which go on after a failure, so the restoring call is still reached.
  const CQvsStringW savedProgramDir = CQvsDirs::GetProgramDir();
  const fs::path beside = Root() / "program";
  fs::create_directories(beside);
  CQvsDirs::Instance().SetProgramDir(W(beside.string()), 0);
  // Files beside the installer hold the plain UTF-16 table, not the LZMA form used in the cache.
  const std::vector<uint8_t> french = Table(u"Prêt");
  testsupport::WriteFile(beside / "Halcyra_Installer-fr-FR.lng", std::string(french.begin(), french.end()));

  m_controller->FindLanguageFilesBesideInstaller();
  EXPECT_FALSE(m_controller->IsLanguageForced());
  EXPECT_EQ(m_controller->GetAdditionalLanguages(), std::set<uint16_t>{1036});
  LanguageManager manager(*m_controller, m_hal, false);
  manager.LoadTranslationMap();
  EXPECT_TRUE(manager.ActivateLanguage(1036));
  EXPECT_EQ(Translated(), "Prêt");
  EXPECT_TRUE(manager.ActivateLanguage(1031));
  EXPECT_EQ(Translated(), "Bereit (Archiv)");

  const std::vector<uint8_t> forced = Table(u"Erzwungen");
  // Written in capitals, unlike the French file, to show that the name is matched without regard
  // to case.
  testsupport::WriteFile(beside / "HALCYRA_INSTALLER-FORCE.LNG", std::string(forced.begin(), forced.end()));
  m_controller->FindLanguageFilesBesideInstaller();
  EXPECT_TRUE(m_controller->IsLanguageForced());
  EXPECT_EQ(Translated(), "Erzwungen");  // loaded at once
  // A forced table wins for every id asked for here, even 1033, for which ActivateLanguage
  // otherwise loads nothing and returns false.
  for (uint16_t id : {1031, 1036, 1033}) {
    EXPECT_TRUE(manager.ActivateLanguage(id));
    EXPECT_EQ(Translated(), "Erzwungen") << id;
  }
  CQvsDirs::Instance().SetProgramDir(savedProgramDir, 0);
}

TEST_F(LanguagesTest, SwitchingTheLanguageSwapsItsFeatures) {
  Open({});
  const Ref<Feature> languages = Add(nullptr, "Languages");
  const Ref<Feature> deutsch = Add(languages, "Deutsch", 1031);
  Add(languages, "English", 1033);
  const Ref<Feature> francais = Add(languages, "Francais", 1036);
  const Ref<Feature> help = Add(nullptr, "Help");
  Add(help, "HelpDe", 1031);
  Add(help, "HelpEn", 1033);
  const Ref<Feature> packs = Add(nullptr, "Packs");
  Add(packs, "PackDe", 1031);
  Add(packs, "PackFr", 1036);
  Add(packs, "PackIt", 1040);
  // The three modes act differently on a language switch, as the choices below show: 0 and 1 swap
  // the child for the language, while 2 keeps all children chosen. Only the mode 1 group feeds the
  // additional languages. "Missing" names no feature, and binding has to cope with that.
  Template("Languages", 0, true);
  Template("Help", 2, false);
  Template("Packs", 1, false);
  Template("Missing", 0, false);
  m_controller->BindLanguageTemplates();
  EXPECT_EQ(m_controller->FindLanguageTemplate(languages.get())->installMode, 0);
  EXPECT_EQ(m_controller->FindLanguageTemplate(packs.get())->installMode, 1);
  // A template belongs to the group feature and is not found through the group's children.
  EXPECT_EQ(m_controller->FindLanguageTemplate(deutsch.get()), nullptr);

  // One feature per language of the packs, listing the pack's child for it.
  EXPECT_EQ(m_controller->FindAdditionalLanguagesFeature(), nullptr);
  m_controller->AddAdditionalLanguages();
  const Ref<Feature> group = m_controller->FindAdditionalLanguagesFeature();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(m_controller->GetFeatureSelection().Contains(group->GetName()));
  // German, French and Italian, from the three children of Packs. English occurs only under
  // Languages and Help and so gets no entry.
  ASSERT_EQ(group->GetChildCount(), 3);
  const Ref<Feature> german = group->FindChildByLocale(1031);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(U(german->GetPlainName()), "German");
  EXPECT_TRUE(m_controller->GetFeatureSelection().Contains(german->GetName()));
  ASSERT_EQ(german->GetComponentFeatureCount(), 1);
  EXPECT_EQ(U(german->GetComponentFeature(0)), "Feature/Packs/PackDe");
  m_controller->AddAdditionalLanguages();  // again: the same features, lists not doubled
  EXPECT_EQ(group->GetChildCount(), 3);
  EXPECT_EQ(german->GetComponentFeatureCount(), 1);

  // The package's licence in German and in French.
  Ref<Feature> extra = m_controller->GetPackage().GetExtraDataRoot();
  if (!extra) {
    extra = std::make_shared<Feature>();
    extra->SetName(u"ExtraData");
    m_controller->GetPackage().GetRoot()->AddChild(extra);
  }
  Ref<Feature> eula = extra->FindChild(u"EULA");
  if (!eula) {
    eula = std::make_shared<Feature>();
    eula->SetName(u"EULA");
    extra->AddChild(eula);
  }
  for (const auto& [name, locale] : {std::pair{"TermsDe", 1031}, std::pair{"TermsFr", 1036}}) {
    auto terms = std::make_shared<Feature>();
    terms->SetName(W(std::string(name)));
    terms->SetLocaleId(static_cast<uint16_t>(locale));
    eula->AddChild(terms);
  }
  auto licence = [&] { return m_controller->GetEula() ? U(m_controller->GetEula()->GetPlainName()) : std::string(); };
  // Starts from no language, so the first switch does not depend on what the controller held
  // before.
  m_controller->SetLanguageId(0);
  m_controller->SetLanguage(1031, u"German");
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"Deutsch", "HelpDe", "HelpEn", "PackDe"}));
  EXPECT_EQ(licence(), "TermsDe");
  // The user adds German from the group; a switch to French takes it and the German parts out.
  m_controller->GetFeatureChoice().Select(german, m_controller->GetPackage());
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"Deutsch", "German", "HelpDe", "HelpEn", "PackDe"}));
  m_controller->SetLanguage(1036, u"French");
  // Help has no French child and keeps both of its own, HelpDe included. Packs swaps PackDe for
  // PackFr, and the German feature the user added goes as well.
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"Francais", "HelpDe", "HelpEn", "PackFr"}));
  EXPECT_EQ(m_controller->GetLanguageId(), 1036);
  EXPECT_EQ(U(m_controller->GetLanguageName()), "French");
  EXPECT_EQ(licence(), "TermsFr");
  m_controller->SetLanguage(0, u"");  // nothing
  EXPECT_EQ(m_controller->GetLanguageId(), 1036);

  // The installed product's Swiss German gets a feature of its own.
  m_controller->GetInstalledLog().SetLanguage(2055, u"Deutsch (Schweiz)");
  m_controller->SetLanguageFromInstalledLog();
  const Ref<Feature> swiss = languages->FindChildByLocale(2055);
  ASSERT_NE(swiss, nullptr);
  EXPECT_EQ(U(swiss->GetPlainName()), "Deutsch (Schweiz)");
  // 2055 is 2 * 1024 + 7 and 1031 is 1 * 1024 + 7, so both have primary language 7. Packs has no
  // child for 2055 and PackDe is chosen, while under Languages the newly made feature is taken
  // rather than Deutsch.
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"Deutsch (Schweiz)", "HelpDe", "HelpEn", "PackDe"}));
  EXPECT_FALSE(m_controller->GetFeatureChoice().IsSelected(francais.get()));
}

TEST_F(LanguagesTest, BannersAndThemeImagesGoIntoTheWorkingFolder) {
  Open({Stored(u"Theme", {'B', 'M', '0'}), Stored(u"Theme_ic", {'B', 'M', '1'}),
        Stored(u"Banners/0_pc", {0xFF, 0xD8, '0'}), Stored(u"Banners/1_pc", {0xFF, 0xD8, '1'})});
  const fs::path work = Work();
  // Opening wrote the theme bitmaps, and the dialog kit takes its images from there.
  EXPECT_EQ(testsupport::ReadFile(work / "bkgnd_Halcyra.bmp"), "BM0");
  EXPECT_EQ(testsupport::ReadFile(work / "bkgnd_Halcyra_ic.bmp"), "BM1");
  EXPECT_FALSE(fs::exists(work / "bkgnd_Halcyra_ppc.bmp"));
  EXPECT_EQ(U(GetImagesDir()), work.string());

  // The kind decides the suffix in the archive and on disk: 2 gives "_pc" and 0 gives "_ppcV".
  const auto banner = [&](const std::string& name, int kind) {
    auto b = std::make_shared<Banner>();
    b->baseName = W(name);
    b->available[kind] = true;
    m_controller->GetPackage().AddBanner(b);
  };
  banner("survey", 2);
  banner("roads", 0);  // numbered per screen kind: "Banners/0_ppcV" is missing, and skipped
  banner("drains", 2);
  EXPECT_TRUE(m_controller->LoadBanners());
  // The literal is split because a hex escape takes in every hex digit that follows; "\xD80" would
  // be read as one escape. Drains is the third banner but the second of its kind, so it gets
  // "Banners/1_pc".
  EXPECT_EQ(testsupport::ReadFile(work / "survey_pc.jpeg"), "\xFF\xD8" "0");
  EXPECT_EQ(testsupport::ReadFile(work / "drains_pc.jpeg"), "\xFF\xD8" "1");
  EXPECT_FALSE(fs::exists(work / "roads_ppcV.jpeg"));
  // A name that would leave the working folder is refused.
  m_controller->GetPackage().GetBanner(2)->baseName = CQvsStringW(u"../escaped");
  EXPECT_FALSE(m_controller->LoadBanners());
  EXPECT_FALSE(fs::exists(Root() / "escaped_pc.jpeg"));
}

}  // namespace
}  // namespace instlogic
