// The language of installer runs: chosen by the user's locale, then kept through the previous
// settings; its translation is used in the log, and "_config.xml" records it.
#include <gtest/gtest.h>

#include "InstallerSandbox.h"
#include "LangThemeFile.h"
#include "Sha1.h"
#include "VersionedPackage.h"
#include "qvs_dirs.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

// Writes each UTF-16 unit low byte first, with no byte order mark and no terminator. For example
// "[" (0x5B) becomes the bytes 5B 00. A caller that needs a length has to store it itself, as
// TranslationMap does.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The archive's list of its translations: a count, then a language id and a digest text each.
std::string TranslationMap(uint16_t id, const std::u16string& digest) {
  // The explicit length 4 keeps the zero bytes. Built from the bare literal, the string would stop
  // at the first of them and hold one byte, shifting everything after the count.
  std::string bytes("\x01\0\0\0", 4);
  // Low byte first again: 1031 is 0x0407 and is stored as 07 04.
  bytes += static_cast<char>(id & 0xFF);
  bytes += static_cast<char>(id >> 8);
  // Counts UTF-16 units, not bytes: a digest text of 40 characters is stored as length 40 and
  // followed by 80 bytes.
  const uint32_t length = static_cast<uint32_t>(digest.size());
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(length >> (8 * i));
  return bytes + Utf16Le(digest);
}

// Builds the package both tests install. Its "Languages" feature offers German (1031) and English
// (1033), but a translation table is packed for German alone, so an English run logs the
// untranslated text. Returns false if the package could not be written.
bool WriteLanguagePackage(const fs::path& file) {
  const char* languages =
      "<Feature Name=\"Deutsch\" Prompt=\"Deutsch\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"1.0\" LocaleId=\"1031\"/>"
      "<Feature Name=\"English\" Prompt=\"English\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"1.0\" LocaleId=\"1033\"/>";
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "survey")})}, ""},
      {"Languages", {Folder(u"<TARGETDIR>", {File(u"languages.txt", "de en")})}, languages}};
  return WriteVersionedPackage(file, "1.0", features,
                               "<LanguageTemplate feature=\"Languages\" pattern=\"*.lng\" inigen=\"None\" ismain=\"Yes\"/>\n",
                               {{u"Translation_1031", Utf16Le(u"[Installer language: {1}][Sprache des Installationsprogramms: {1}]\r\n")},
                                {u"TranslationMap", TranslationMap(1031, std::u16string(40, u'0'))}});
}

// Logs of earlier runs in the same sandbox stay in this text, so a phrase that must be missing can
// be checked here just as long as no earlier run wrote it.
std::string AllLogs(const InstallerSandbox& box) {
  std::string text;
  for (const fs::path& log : box.LogFiles()) text += testsupport::ReadFile(log);
  return text;
}

}  // namespace

// The first three runs share a sandbox because each builds on what the one before left on disk:
// install, install again from the stored settings, uninstall. The French run gets a sandbox of its
// own.
TEST(LanguageRunTest, LocaleThenPreviousSettingsChooseTheLanguage) {
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  ASSERT_TRUE(WriteLanguagePackage(package));
  const fs::path target = box.TargetFolder("Halcyra Survey");

  // German by the locale, with its translation in the log.
  box.SetVariable("LC_ALL", "de_DE.UTF-8");
  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  std::string logs = AllLogs(box);
  EXPECT_NE(logs.find("Language de-DE chosen by the user's locale"), std::string::npos) << logs;
  EXPECT_NE(logs.find("Sprache des Installationsprogramms: German"), std::string::npos) << logs;
  // A translated line replaces the English one, so the source text of the table's entry must not
  // show up beside it.
  EXPECT_EQ(logs.find("Installer language:"), std::string::npos);
  const fs::path config = target / "_config.xml";
  EXPECT_EQ(testsupport::RunTool({"xmllint", "--noout", config.string()}).exit_code, 0);
  const std::string text = testsupport::ReadFile(config);
  instlogic::LangThemeXmlHandler read;
  ASSERT_TRUE(read.Parse(std::vector<uint8_t>(text.begin(), text.end()))) << text;
  EXPECT_EQ(read.GetLanguageId(), 1031);
  EXPECT_EQ(read.GetThemeId(), 0);
  EXPECT_NE(text.find("<Lang>de-DE</Lang>"), std::string::npos) << text;
  const fs::path installedLog = box.FindFile("InstalledLog.xml");
  EXPECT_NE(testsupport::ReadFile(installedLog.parent_path() / "PreviousSettings.xml").find("<Language>1031</Language>"),
            std::string::npos);

  // Without the installed product, an English locale still gets the previous run's German.
  fs::remove(installedLog);
  // PreviousSettings.xml, in the same folder as the removed InstalledLog.xml, still holds 1031.
  // With the locale now English, German can come from there but not from the locale.
  box.SetVariable("LC_ALL", "en_US.UTF-8");
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  // This text includes the first run's log too; the words "by the previous settings" set the
  // second run's line apart from the first's "by the user's locale".
  logs = AllLogs(box);
  EXPECT_NE(logs.find("Language de-DE chosen by the previous settings"), std::string::npos) << logs;

  r = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(config));

  // A language the package does not offer falls back on English, untranslated.
  InstallerSandbox french;
  // A fresh sandbox has no previous settings that could outrank the locale. The package still lies
  // in the first sandbox's folder, so `box` has to outlive this run.
  french.SetVariable("LC_ALL", "fr_FR.UTF-8");
  r = french.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  logs = AllLogs(french);
  EXPECT_NE(logs.find("Language en-US chosen by the user's locale"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("Sprache"), std::string::npos);
}

// Checks the order of precedence in two runs: the cached table beats the packaged one during the
// install, then the forced file beats both during the uninstall.
TEST(LanguageRunTest, ACachedTranslationAndTheForcedFileBesideTheInstallerWin) {
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  ASSERT_TRUE(WriteLanguagePackage(package));
  // A newer German translation that an earlier update search kept in the product's cache.
  const std::string table = Utf16Le(u"[Installer language: {1}][Installationssprache (neu): {1}]\r\n");
  const std::vector<uint8_t> packed = EncodeLzmaAlone(std::vector<uint8_t>(table.begin(), table.end()), true);
  Sha1 sha;
  // The digest covers the packed bytes, not the table's text. The same bytes are written to the
  // cache below, so the digest in the file name matches the content.
  sha.Update(static_cast<uint32_t>(packed.size()), packed.data());
  const std::string digest(CQvsStringA(sha.FinalHex(20).c_str(), 65001u).c_str());
  const fs::path cache = box.SystemRoot() / "common-appdata" / "Quorvane" / "_QuorvaneSuperInstaller" / kSurveyUuid / "lng";
  fs::create_directories(cache);
  testsupport::WriteFile(cache / ("lng_3.0_1031_" + digest + ".lng"), std::string(packed.begin(), packed.end()));

  box.SetVariable("LC_ALL", "de_DE.UTF-8");
  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  std::string logs = box.AllLogs();
  EXPECT_NE(logs.find("Installationssprache (neu): German"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("Sprache des Installationsprogramms"), std::string::npos);

  // "Halcyra_Installer-Force.lng" beside the installer overrides every translation.
  const fs::path bin = box.Root() / "bin";
  fs::create_directories(bin);
  // The installer is copied into a folder of its own so that the forced file lies beside this copy
  // and not beside the program other tests start.
  fs::copy_file(INSTALLER_PROGRAM, bin / "installer");
  const std::string library = CQvsStringA(qvs_fs::GetLibraryFilePath().c_str(), 65001u).c_str();
  fs::copy_file(library, bin / fs::path(library).filename());
  const std::string forced = Utf16Le(u"[Installer language: {1}][Erzwungene Sprache: {1}]\r\n");
  // Unlike the cached table, this one is written as plain UTF-16 text, without LZMA packing.
  testsupport::WriteFile(bin / "Halcyra_Installer-Force.lng", forced);
  box.SetVariable("LD_LIBRARY_PATH", bin.string());
  r = box.Run({"--program", (bin / "installer").string(), "silent_mode", "uninstall_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  // Reads the newest log alone. The install's log holds "Installationssprache (neu)", so searching
  // all logs would make the last check fail.
  logs = testsupport::ReadFile(box.LogFiles().back());
  EXPECT_NE(logs.find("Erzwungene Sprache: German"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("Installationssprache (neu)"), std::string::npos) << logs;
}
