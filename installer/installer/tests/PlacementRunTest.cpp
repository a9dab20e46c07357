// What the file placement of a run does beyond writing the payload: a folder flagged to hold only
// the package's files loses the others, a language pack writes "lng.ini" naming its file, and a
// user who may not write into the target is told so instead of being asked to resume.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InstallerSandbox.h"
#include "VersionedPackage.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

// Installs small packages from WriteVersionedPackage into an InstallerSandbox and compares the
// target folder with what was put there beforehand. The first test fills the default target before
// the run, so that a leftover, an outdated file and a subfolder meet the package's own files, and
// then uninstalls in the same sandbox. The other two name their target in a settings file passed
// with use_config, and set owners and links after building the tree but before starting the run.
// They need the superuser, because they give files to other users, and are skipped without it.
TEST(PlacementRunTest, AFolderKeepsOnlyThePackagesFilesAndALanguagePackNamesItsFile) {
  InstallerSandbox box;
  const std::string packs =
      "<Feature Name=\"Deutsch\" Prompt=\"Deutsch\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"1.0\" LocaleId=\"1031\" "
      "Presel=\"Default\"/>";
  // The 0x4 on plugins is the flag under test: it makes the run delete files there that the
  // package does not carry. The other folders have no flag. The third member of a payload is XML
  // for nested items, here the German pack inside Packs.
  const std::vector<FeaturePayload> features = {
      {"Core",
       {Folder(u"<TARGETDIR>", {File(u"readme.txt", "survey"), Folder(u"plugins", {File(u"a.plug", "A"), File(u"b.plug", "B")}, 0x4)})},
       ""},
      {"Packs", {Folder(u"<TARGETDIR>", {Folder(u"packs", {File(u"packs.txt", "packs")})})}, packs}};
  // The pack has a payload of its own, stored below under the path of its feature names. For
  // locale 1031 the pattern's %5 stands for de-DE, so packs\%5.pak gives packs\de-DE.pak; the help
  // file is there as a second file, to show which name ends up in lng.ini.
  const std::vector<uint8_t> german =
      BuildPayload({Folder(u"<TARGETDIR>", {Folder(u"packs", {File(u"de-DE.pak", "Deutsch"), File(u"de-DE-help.pak", "Hilfe")})})});
  ASSERT_TRUE(WriteVersionedPackage(box.PackagePath(), "1.0", features,
                                    "<LanguageTemplate feature=\"Packs\" pattern=\"packs\\%5.pak\" inigen=\"Yes\" ismain=\"Yes\"/>",
                                    {{u"Feature/Packs/Deutsch", std::string(german.begin(), german.end())}}));
  const fs::path target = box.TargetFolder("Halcyra Survey");
  // These files must be there before the run. They cover three outcomes: stale.plug is unknown to
  // the package and goes, b.plug is replaced, and sub with its file stays because the flag does
  // not reach into subfolders.
  fs::create_directories(target / "plugins" / "sub");
  testsupport::WriteFile(target / "plugins" / "stale.plug", "left by someone");
  testsupport::WriteFile(target / "plugins" / "b.plug", "older B");
  testsupport::WriteFile(target / "plugins" / "sub" / "kept.txt", "a folder is no file");

  const RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode"});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  std::vector<std::string> plugins;
  // The iterator reports folders as well as files, so plugins/sub is an entry of its own beside
  // the three files. Its order is unspecified, hence the sort before comparing.
  for (const auto& e : fs::recursive_directory_iterator(target / "plugins")) plugins.push_back(fs::relative(e.path(), target).string());
  std::sort(plugins.begin(), plugins.end());
  EXPECT_EQ(plugins, (std::vector<std::string>{"plugins/a.plug", "plugins/b.plug", "plugins/sub", "plugins/sub/kept.txt"}));
  EXPECT_EQ(testsupport::ReadFile(target / "plugins" / "b.plug"), "B");
  // The pack's last file, without a line end.
  EXPECT_EQ(testsupport::ReadFile(target / "lng.ini"), "de-DE-help.pak");
  // The generated file is no part of any payload, so it has to be recorded in the installed log
  // like a payload file.
  EXPECT_NE(testsupport::ReadFile(box.FindFile("InstalledLog.xml")).find("Name=\"lng.ini\""), std::string::npos);

  // The uninstallation takes "lng.ini" with the pack.
  ASSERT_EQ(box.Run({"use_full_installer", box.PackagePath().string(), "silent_mode", "uninstall_mode"}).exitCode, 0u);
  EXPECT_FALSE(fs::exists(target / "lng.ini"));
  // A file that the package never brought survives the uninstallation too, along with the folders
  // that lead to it.
  EXPECT_TRUE(fs::exists(target / "plugins" / "sub" / "kept.txt"));
}

TEST(PlacementRunTest, AUserWithoutWriteRightsInTheTargetIsToldSoAndNothingOfItChanges) {
  // The superuser may write everywhere: the runs drop to another user.
  if (!CanRunAsOtherUser()) GTEST_SKIP() << "needs the superuser and setpriv";
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "new readme"), Folder(u"bin", {File(u"survey.dat", "new data")})})}, ""}};
  // The second case is the subtle one. On POSIX, the right to replace a file by renaming another
  // over it comes from the folder, so a user who owns the folder could displace a file of the
  // superuser. The installer is expected to look at the file's own rights and refuse.
  struct Case {
    const char* name;
    bool folderOfAnother;  // the installation folder belongs to someone else
    bool fileOfAnother;    // a file of the package is there and belongs to someone else
    bool refused;
  } cases[] = {
      {"the user's own folder", false, false, false},
      {"a file of another user in the user's folder", false, true, true},
      {"a folder of another user", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerSandbox box;
    box.SetVariable("TMPDIR", (box.Root() / "tmp").string());
    // Made before the sandbox changes hands, so that the run under the other user gets a temporary
    // folder it can write to.
    fs::create_directories(box.Root() / "tmp");
    ASSERT_TRUE(WriteVersionedPackage(box.PackagePath(), "1.0", features));
    const fs::path target = box.Root() / "Survey";
    fs::create_directories(target / "bin");
    const fs::path settings = box.Root() / "settings.xml";
    testsupport::WriteFile(settings,
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AdministrativeData>\n <Language>1033</Language>\n"
                           " <Destination TargetPlatform=\"Unknown\" TargetDir=\"" + target.string() +
                               "\" WipeOldInst=\"No\" IsForAnyone=\"No\"/>\n <Misc UseOnlineFeature=\"No\"/>\n"
                               " <FeaturesToInstall><Feature>Feature/Core</Feature></FeaturesToInstall>\n"
                               " <RebootInfo Revision=\"40\" WizardMode=\"1\" StartingPage=\"1\"/>\n</AdministrativeData>\n");
    // Everything of the sandbox is the user's, but for what the case gives to the superuser.
    GiveSandboxToOtherUser(box);
    // This has to follow the handover of the sandbox, which would otherwise give the file to the
    // user again. The mode is set explicitly to 0644, so that the result does not depend on the
    // umask: the user may read the file but not write it.
    if (c.fileOfAnother) {
      testsupport::WriteFile(target / "readme.txt", "old readme");
      ASSERT_EQ(::chown((target / "readme.txt").c_str(), 0, 0), 0);
      fs::permissions(target / "readme.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    }
    // Both levels change owner. If bin stayed the user's, survey.dat could still be written there
    // although readme.txt could not.
    if (c.folderOfAnother) {
      ASSERT_EQ(::chown(target.c_str(), 0, 0), 0);
      ASSERT_EQ(::chown((target / "bin").c_str(), 0, 0), 0);
    }
    const RunResult r =
        box.Run(AsOtherUser({"use_full_installer", box.PackagePath().string(), "use_config", settings.string(), "silent_mode"}));
    const std::string logs = box.AllLogs();
    if (!c.refused) {
      ASSERT_EQ(r.exitCode, 0u) << r.output << logs;
      EXPECT_EQ(testsupport::ReadFile(target / "readme.txt"), "new readme");
      EXPECT_EQ(testsupport::ReadFile(target / "bin" / "survey.dat"), "new data");
      continue;
    }
    EXPECT_EQ(r.exitCode, 1u) << r.output << logs;
    EXPECT_NE(logs.find("You have no write rights to complete the installation."), std::string::npos) << logs;
    // The refusal is final: no question whether to resume.
    EXPECT_EQ(logs.find("Resuming the installation"), std::string::npos) << logs;
    if (c.fileOfAnother) {
      // Refused on the file's own rights, before anything was written over it.
      EXPECT_NE(logs.find("No write access to " + (target / "readme.txt").string()), std::string::npos) << logs;
      EXPECT_EQ(testsupport::ReadFile(target / "readme.txt"), "old readme");
    } else {
      // The folder was made empty by the test, so an entry in it would mean that part of the
      // payload was placed before the refusal.
      EXPECT_TRUE(fs::is_empty(target / "bin"));
    }
  }
}

// Here the run keeps its root rights, with which it could write anywhere. The refusal therefore
// has to come from who owns the target folder, not from a failed write.
TEST(PlacementRunTest, ARootRunIntoAFolderOfAnotherUserIsRefusedAndNothingItsLinksLeadToChanges) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to be made";
  InstallerSandbox box;
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "new readme"), Folder(u"bin", {File(u"survey.dat", "new data")})})}, ""}};
  ASSERT_TRUE(WriteVersionedPackage(box.PackagePath(), "1.0", features));
  // The other user's notes and folder, which an installation would write through the links
  // that user planted in the installation folder.
  const fs::path victim = box.Root() / "notes.txt";
  testsupport::WriteFile(victim, "the other user's notes");
  const fs::path elsewhere = box.Root() / "elsewhere";
  fs::create_directories(elsewhere);
  testsupport::WriteFile(elsewhere / "survey.dat", "the other user's data");
  const fs::path target = box.Root() / "Survey";
  fs::create_directories(target);
  // Following bin would make the package's survey.dat land in elsewhere and replace the data
  // there; the two file links lead to the notes in the same way.
  fs::create_symlink(victim, target / "readme.txt.hcy-new");
  fs::create_symlink(victim, target / "testInstaller");
  fs::create_directory_symlink(elsewhere, target / "bin");
  for (const fs::path& p : {victim, elsewhere, elsewhere / "survey.dat", target, target / "readme.txt.hcy-new",
                            target / "testInstaller", target / "bin"}) {
    // lchown changes the link itself, where chown would follow it to its target and leave the link
    // owned by root.
    ASSERT_EQ(::lchown(p.c_str(), kOtherUser, kOtherUser), 0) << p;
  }
  ::chmod(victim.c_str(), 0600);
  // Joins the 40 hex digits of the SHA-1 with the permission bits in decimal, so a changed mode
  // shows even when the content is the same. A file of mode 0600 ends in 384.
  auto state = [](const fs::path& file) {
    struct stat st{};
    ::lstat(file.c_str(), &st);
    return testsupport::RunTool({"sha1sum", file.string()}).output.substr(0, 40) + " " + std::to_string(st.st_mode & 07777);
  };
  const std::string victimBefore = state(victim), dataBefore = state(elsewhere / "survey.dat");
  const fs::path settings = box.Root() / "settings.xml";
  testsupport::WriteFile(settings,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AdministrativeData>\n <Language>1033</Language>\n"
                         " <Destination TargetPlatform=\"Unknown\" TargetDir=\"" + target.string() +
                             "\" WipeOldInst=\"No\" IsForAnyone=\"Yes\"/>\n <Misc UseOnlineFeature=\"No\"/>\n"
                             " <FeaturesToInstall><Feature>Feature/Core</Feature></FeaturesToInstall>\n"
                             " <RebootInfo Revision=\"40\" WizardMode=\"1\" StartingPage=\"1\"/>\n</AdministrativeData>\n");

  const RunResult r = box.Run({"use_full_installer", box.PackagePath().string(), "use_config", settings.string(), "silent_mode"});
  const std::string logs = box.AllLogs();
  EXPECT_NE(r.exitCode, 0u) << r.output << logs;
  EXPECT_NE(logs.find(target.string() + ": another user can change this folder"), std::string::npos) << logs;
  EXPECT_EQ(state(victim), victimBefore);
  EXPECT_EQ(state(elsewhere / "survey.dat"), dataBefore);
  EXPECT_EQ(testsupport::ReadFile(victim), "the other user's notes");
  std::vector<std::string> outside;
  // Catches files newly created through the bin link, which comparing the existing survey.dat
  // would miss.
  for (const auto& e : fs::directory_iterator(elsewhere)) outside.push_back(e.path().filename().string());
  EXPECT_EQ(outside, std::vector<std::string>{"survey.dat"});
  // symlink_status does not follow links, so a link left at this name would count as existing even
  // if its target were missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "readme.txt")));
}
