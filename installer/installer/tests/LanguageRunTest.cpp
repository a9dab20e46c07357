// The language of installer runs: chosen by the user's locale, then kept through the previous
// settings; its translation is used in the log, and "_config.xml" records it.
#include <gtest/gtest.h>

#include "InstallerSandbox.h"
#include "LangThemeFile.h"
#include "VersionedPackage.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

bool WriteLanguagePackage(const fs::path& file) {
  const char* languages =
      "<Feature Name=\"Deutsch\" Prompt=\"Deutsch\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"1.0\" LocaleId=\"1031\"/>"
      "<Feature Name=\"English\" Prompt=\"English\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"1.0\" LocaleId=\"1033\"/>";
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "survey")})}, ""},
      {"Languages", {Folder(u"<TARGETDIR>", {File(u"languages.txt", "de en")})}, languages}};
  return WriteVersionedPackage(file, "1.0", features,
                               "<LanguageTemplate feature=\"Languages\" pattern=\"*.lng\" inigen=\"None\" ismain=\"Yes\"/>\n",
                               {{u"Translation_1031", Utf16Le(u"[Installer language: {1}][Sprache des Installationsprogramms: {1}]\r\n")}});
}

std::string AllLogs(const InstallerSandbox& box) {
  std::string text;
  for (const fs::path& log : box.LogFiles()) text += testsupport::ReadFile(log);
  return text;
}

}  // namespace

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
  box.SetVariable("LC_ALL", "en_US.UTF-8");
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  logs = AllLogs(box);
  EXPECT_NE(logs.find("Language de-DE chosen by the previous settings"), std::string::npos) << logs;

  r = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(config));

  // A language the package does not offer falls back on English, untranslated.
  InstallerSandbox french;
  french.SetVariable("LC_ALL", "fr_FR.UTF-8");
  r = french.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  logs = AllLogs(french);
  EXPECT_NE(logs.find("Language en-US chosen by the user's locale"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("Sprache"), std::string::npos);
}
