// What the file placement of a run does beyond writing the payload: a folder flagged to hold only
// the package's files loses the others, and a language pack writes "lng.ini" naming its file.
#include <gtest/gtest.h>

#include "InstallerSandbox.h"
#include "VersionedPackage.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

TEST(PlacementRunTest, AFolderKeepsOnlyThePackagesFilesAndALanguagePackNamesItsFile) {
  InstallerSandbox box;
  const std::string packs =
      "<Feature Name=\"Deutsch\" Prompt=\"Deutsch\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"1.0\" LocaleId=\"1031\" "
      "Presel=\"Default\"/>";
  const std::vector<FeaturePayload> features = {
      {"Core",
       {Folder(u"<TARGETDIR>", {File(u"readme.txt", "survey"), Folder(u"plugins", {File(u"a.plug", "A"), File(u"b.plug", "B")}, 0x4)})},
       ""},
      {"Packs", {Folder(u"<TARGETDIR>", {Folder(u"packs", {File(u"packs.txt", "packs")})})}, packs}};
  const std::vector<uint8_t> german =
      BuildPayload({Folder(u"<TARGETDIR>", {Folder(u"packs", {File(u"de-DE.pak", "Deutsch"), File(u"de-DE-help.pak", "Hilfe")})})});
  ASSERT_TRUE(WriteVersionedPackage(box.PackagePath(), "1.0", features,
                                    "<LanguageTemplate feature=\"Packs\" pattern=\"packs\\%5.pak\" inigen=\"Yes\" ismain=\"Yes\"/>",
                                    {{u"Feature/Packs/Deutsch", std::string(german.begin(), german.end())}}));
  const fs::path target = box.TargetFolder("Halcyra Survey");
  fs::create_directories(target / "plugins" / "sub");
  testsupport::WriteFile(target / "plugins" / "stale.plug", "left by someone");
  testsupport::WriteFile(target / "plugins" / "b.plug", "older B");
  testsupport::WriteFile(target / "plugins" / "sub" / "kept.txt", "a folder is no file");

  const RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode"});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  std::vector<std::string> plugins;
  for (const auto& e : fs::recursive_directory_iterator(target / "plugins")) plugins.push_back(fs::relative(e.path(), target).string());
  std::sort(plugins.begin(), plugins.end());
  EXPECT_EQ(plugins, (std::vector<std::string>{"plugins/a.plug", "plugins/b.plug", "plugins/sub", "plugins/sub/kept.txt"}));
  EXPECT_EQ(testsupport::ReadFile(target / "plugins" / "b.plug"), "B");
  // The pack's last file, without a line end.
  EXPECT_EQ(testsupport::ReadFile(target / "lng.ini"), "de-DE-help.pak");
  EXPECT_NE(testsupport::ReadFile(box.FindFile("InstalledLog.xml")).find("Name=\"lng.ini\""), std::string::npos);

  // The uninstallation takes "lng.ini" with the pack.
  ASSERT_EQ(box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode", "uninstall_mode"}).exitCode, 0u);
  EXPECT_FALSE(fs::exists(target / "lng.ini"));
  EXPECT_TRUE(fs::exists(target / "plugins" / "sub" / "kept.txt"));
}
