// The installer's run modes, each started as its own process in a sandbox without a display:
// configuration files (make_config, use_config), the elevated relaunch that resumes where its
// first run stopped (reboot_as_admin), the wait for another program, the per-user registration
// runs, the wipe of an earlier installation, the language scripts, and the files placed beside
// the installer in "custom" and "update".
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "HalAccessLocal.h"
#include "InstallerApp.h"
#include "InstallerSandbox.h"
#include "VersionedPackage.h"
#include "named_sync.h"
#include "qvs_dirs.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

// Starts the installer once or several times per case and judges it by what the process leaves
// behind: exit code, console output, logs, files and registry keys. EachModeDoesItsJob walks a
// table of cases, and gives each a new sandbox holding the package from WritePackage and the first
// arguments of the command line. The cases append their mode, and where a run must resume or be
// configured they first write a file built by Settings, often into the folder named by
// ProductData. State carries over between the runs inside a case, so their order matters there,
// but not from one case to the next. The last two tests build their own packages.
constexpr char kLanguageScripts[] =
    "instscript=\"function exec() local f = io.open(os.getenv('HOME') .. '/language-scripts.txt', 'a') f:write('install;') "
    "f:close() end\" "
    "uninstscript=\"function exec() local f = io.open(os.getenv('HOME') .. '/language-scripts.txt', 'a') f:write('uninstall;') "
    "f:close() end\"";

// Core and Tools, and a language feature whose German item carries a payload of its own. Wiping
// keeps ".ini" files; its extra folders are one inside the installation and one beside it.
void WritePackage(const fs::path& file) {
  const std::string languages =
      "<Feature Name=\"Deutsch\" Prompt=\"Deutsch\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"1.0\" LocaleId=\"1031\" "
      "Presel=\"Default\"/>";
  // Tools is installed by default but is left out by several settings files, so its presence tells
  // a default selection from a configured one.
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "Halcyra Survey\n"), Folder(u"bin", {File(u"survey.dat", "data")})})}, ""},
      {"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert.txt", "convert")})})}, ""},
      {"Languages", {Folder(u"<TARGETDIR>", {Folder(u"lang", {File(u"languages.txt", "de")})})}, languages}};
  const std::vector<uint8_t> german = BuildPayload({Folder(u"<TARGETDIR>", {Folder(u"lang", {File(u"survey-de-DE.lng", "archive German")})})});
  // The angle brackets of the folder variables are escaped because a bare opening bracket is not
  // allowed in an XML attribute value. A semicolon separates the two extra folders. The scripts
  // append to a file in the home folder, so it records how often and in which order they ran.
  const std::string xml =
      std::string("<LanguageTemplate feature=\"Languages\" pattern=\"lang\\survey-%5.lng\" inigen=\"None\" ismain=\"Yes\" ") +
      kLanguageScripts + "/>\n<Variable Type=\"WipeExceptions\" Value=\".ini\"/>\n"
      "<Variable Type=\"WipeExtraFolders\" Value=\"&lt;TARGETDIR&gt;\\cache;&lt;PROGRAM_FILES&gt;\\Elsewhere\"/>\n"
      "<Variable Type=\"LaunchApp\" Value=\"&lt;TARGETDIR&gt;\\readme.txt\"/>\n";
  // The entry name is the path of feature names from Languages down to Deutsch. The payload is
  // binary, and building the string from two iterators keeps its zero bytes.
  ASSERT_TRUE(WriteVersionedPackage(file, "1.0", features, xml, {{u"Feature/Languages/Deutsch", std::string(german.begin(), german.end())}}));
}

// A settings file in the form the installer keeps its choices in.
std::string Settings(const fs::path& folder, const std::vector<std::string>& features, bool wipe, int wizardMode, int page) {
  // Folder and feature names go into the XML unescaped, so callers must not pass names with an
  // ampersand or an opening angle bracket.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AdministrativeData>\n <Language>1033</Language>\n"
                    " <Destination TargetPlatform=\"Unknown\" TargetDir=\"" + folder.string() + "\" WipeOldInst=\"" +
                    (wipe ? "Yes" : "No") + "\" IsForAnyone=\"Yes\"/>\n <Misc UseOnlineFeature=\"No\"/>\n <FeaturesToInstall>\n";
  // An empty list leaves an empty element; the case that resumes an uninstallation passes one.
  for (const std::string& f : features) xml += "  <Feature>" + f + "</Feature>\n";
  // Revision 40 is accepted by the installer under test, while a file with 39 is turned down with
  // 206. The last two numbers decide where reboot_as_admin resumes: mode 2 with page 10 goes on
  // with the saved choices, mode 2 with page 3 is the welcome page, and mode 5 with page 10
  // uninstalls.
  return xml + " </FeaturesToInstall>\n <RebootInfo Revision=\"40\" WizardMode=\"" + std::to_string(wizardMode) +
         "\" StartingPage=\"" + std::to_string(page) + "\"/>\n</AdministrativeData>\n";
}

// Holds the records that outlive a run, such as PreviousSettings.xml, InstalledLog.xml and the
// cached packages. A case that writes here before a first installation has to create the folder
// itself.
fs::path ProductData(const InstallerSandbox& box) {
  return box.SystemRoot() / "common-appdata" / "Quorvane" / "_QuorvaneSuperInstaller" / kSurveyUuid;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits (a minute at most) until the condition holds.
bool WaitFor(const std::function<bool()>& condition) {
  // 600 rounds of 100 ms make the minute; time spent in the condition itself comes on top.
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The condition may have come true during the last sleep, so it is checked once more, for the
  // 601st time at most.
  return condition();
}

// The installer and its utility library copied into a folder of the sandbox, so that files can
// be placed beside it.
fs::path CopyInstaller(InstallerSandbox& box) {
  const fs::path bin = box.Root() / "bin";
  fs::create_directories(bin);
  // copy_file throws when the destination exists, so this can be called once per sandbox.
  fs::copy_file(INSTALLER_PROGRAM, bin / "installer");
  const std::string library = CQvsStringA(qvs_fs::GetLibraryFilePath().c_str(), 65001u).c_str();
  // The copy keeps the library's own file name, because the dynamic loader looks libraries up by
  // name in the folders of LD_LIBRARY_PATH.
  fs::copy_file(library, bin / fs::path(library).filename());
  box.SetVariable("LD_LIBRARY_PATH", bin.string());
  return bin;
}

// The per-user setup components of the product, under the user's or the machine's root.
CQvsStringW ComponentKey(bool validation) {
  // Two keys per product differ by a leading ">" before the uuid; the one with it is the
  // validation component.
  return CQvsStringW(platform::text::Utf8ToUtf16(std::string("Software\\Microsoft\\Active Setup\\Installed Components\\") +
                                                 (validation ? ">" : "") + kSurveyUuid));
}

// A key that cannot be opened for whatever reason counts as missing. Callers set up a
// SandboxEnvironment first, since the lookup happens in the test's own process and not in the
// installer's.
bool ComponentExists(HalAccess& hal, HalKey root, bool validation) {
  HalKey key = 0;
  if (!hal.RegOpenKey(root, ComponentKey(validation), kRegViewDefault, kRegModeReadOnly, &key)) return false;
  hal.RegCloseKey(key);
  return true;
}

// The name becomes the trace of a failing check. The package argument already holds
// use_full_installer and the package path, and cases copy it before appending their own arguments.
struct ModeCase {
  const char* name;
  std::function<void(InstallerSandbox& box, const std::vector<std::string>& package)> run;
};

}  // namespace

// A failed ASSERT inside a case returns from that case's lambda alone, so the cases after it still
// run.
TEST(RunModesTest, EachModeDoesItsJob) {
  const ModeCase cases[] = {
      {"make_config, then use_config installs into the folder the file names",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         // The space in the name also checks that the path survives as one argument.
         const fs::path settings = box.Root() / "survey settings.xml";
         // Without a display the run that would walk the wizard writes the file without it.
         std::vector<std::string> args = package;
         args.insert(args.end(), {"make_config", settings.string()});
         RunResult r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         std::string text = testsupport::ReadFile(settings);
         EXPECT_EQ(testsupport::RunTool({"xmllint", "--noout", settings.string()}).exit_code, 0) << text;
         // Keeps the written file as an artifact now, because the steps below overwrite it.
         testsupport::SaveArtifact(settings, "make_config-settings.xml");
         // Nothing is installed by writing the file.
         EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
         EXPECT_TRUE(Has(text, "<Feature>Feature/Core</Feature>")) << text;
         // The administrator moves the installation elsewhere and leaves Tools out.
         const std::string folder = box.TargetFolder("Halcyra Survey").string();
         const fs::path chosen = box.Root() / "Chosen Place";
         // If the file did not name the default folder, find would return npos and replace would
         // throw, so the edit cannot be skipped silently.
         text.replace(text.find(folder), folder.size(), chosen.string());
         // 32 is the length of the searched element: 9 for the opening tag, 13 for Feature/Tools
         // and 10 for the closing tag.
         text.erase(text.find("<Feature>Feature/Tools</Feature>"), 32);
         testsupport::WriteFile(settings, text);
         // Without a display the run goes on without the wizard, on its console.
         args = package;
         args.insert(args.end(), {"use_config", settings.string()});
         r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         EXPECT_TRUE(Has(r.output, "] Begin of installation")) << r.output;
         EXPECT_TRUE(Has(r.output, "] Installation done correctly.")) << r.output;
         EXPECT_TRUE(Has(box.AllLogs(), "No display can be opened: the run goes on without the wizard"));
         EXPECT_EQ(testsupport::ReadFile(chosen / "readme.txt"), "Halcyra Survey\n");
         EXPECT_TRUE(fs::exists(chosen / "lang" / "survey-de-DE.lng"));
         // The default selection includes Tools, so its absence shows that the edited feature list
         // was followed.
         EXPECT_FALSE(fs::exists(chosen / "tools"));
         EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
         // A later file that names another folder adds Tools beside the installed features: the
         // installation does not split.
         const fs::path elsewhere = box.Root() / "Elsewhere";
         text.replace(text.find(chosen.string()), chosen.string().size(), elsewhere.string());
         // Goes in just before the closing tag. The settings path is unchanged, so the same
         // arguments serve for the next run.
         text.insert(text.find("</FeaturesToInstall>"), "<Feature>Feature/Tools</Feature>");
         testsupport::WriteFile(settings, text);
         r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         EXPECT_EQ(testsupport::ReadFile(chosen / "tools" / "convert.txt"), "convert");
         EXPECT_EQ(testsupport::ReadFile(chosen / "readme.txt"), "Halcyra Survey\n");
         // The folder named by the second file is not even created: Tools joined the first
         // installation, and the log below still names that folder.
         EXPECT_FALSE(fs::exists(elsewhere));
         EXPECT_TRUE(Has(testsupport::ReadFile(box.FindFile("InstalledLog.xml")), chosen.string()));
       }},
      {"use_config and reboot_as_admin without a usable settings file stop with 205 and 206; a configuration that cannot be "
       "installed ends with -2",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         // The folder the file names cannot be made: the run ends as the wizard's would, and its
         // console says so.
         const fs::path settings = box.Root() / "blocked.xml";
         // A regular file stands where a parent folder is needed. Creating a folder below it fails
         // even for root, which a mere lack of rights would not guarantee.
         testsupport::WriteFile(box.Root() / "a file", "no folder");
         testsupport::WriteFile(settings, Settings(box.Root() / "a file" / "Survey", {"Feature/Core"}, false, 1, 1));
         std::vector<std::string> args = package;
         args.insert(args.end(), {"use_config", settings.string()});
         const RunResult failed = box.Run(args);
         // The exit code is unsigned, so the constant is cast to the same type before comparing.
         EXPECT_EQ(failed.exitCode, static_cast<uint32_t>(installer::kExitConfigRunFailed)) << failed.output;
         EXPECT_TRUE(Has(failed.output, "An error occurred during installation process.")) << failed.output;
         EXPECT_FALSE(Has(failed.output, "Installation done correctly.")) << failed.output;
         args = package;
         // none.xml is never written, so use_config ends with 205. The next run gives the same
         // code because the product's data folder has no PreviousSettings.xml yet.
         args.insert(args.end(), {"use_config", (box.Root() / "none.xml").string(), "silent_mode"});
         EXPECT_EQ(box.Run(args).exitCode, static_cast<uint32_t>(installer::kExitLoadError | 205));
         args = package;
         args.insert(args.end(), {"reboot_as_admin", "Win64", "silent_mode"});
         RunResult r = box.Run(args);
         EXPECT_EQ(r.exitCode, static_cast<uint32_t>(installer::kExitLoadError | 205)) << r.output;
         EXPECT_TRUE(Has(r.output, "Cannot find or open the specified administrative log file.")) << r.output;
         fs::create_directories(ProductData(box));
         // Well-formed XML with a revision one below the 40 that Settings writes: the file is
         // found and read, but refused with 206 instead of 205.
         testsupport::WriteFile(ProductData(box) / "PreviousSettings.xml", "<AdministrativeData><RebootInfo Revision=\"39\"/></AdministrativeData>");
         r = box.Run(args);
         EXPECT_EQ(r.exitCode, static_cast<uint32_t>(installer::kExitLoadError | 206)) << r.output;
         EXPECT_TRUE(Has(r.output, "The administrative log file format is not compatible with this installer.")) << r.output;
       }},
      {"reboot_as_admin resumes on its saved page with the saved choices",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         const fs::path resumed = box.Root() / "Resumed";
         fs::create_directories(ProductData(box));
         testsupport::WriteFile(ProductData(box) / "PreviousSettings.xml", Settings(resumed, {"Feature/Core"}, false, 2, 10));
         // Left over from the first run, as far as the resumed one can tell; it has to be gone
         // afterwards.
         testsupport::WriteFile(ProductData(box) / "last_bulletin.xml", "not a bulletin");
         // The finish page's launch offer is taken: the desktop opens the program it names.
         const fs::path tools = box.Root() / "desktop";
         fs::create_directories(tools);
         testsupport::WriteFile(tools / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (box.Root() / "opened").string() + "'\n");
         fs::permissions(tools / "xdg-open", fs::perms::owner_all);
         // The test's folder goes first, so its xdg-open is found before a real one; the rest of
         // the path stays, so other tools are still found.
         box.SetVariable("PATH", tools.string() + ":" + std::getenv("PATH"));
         std::vector<std::string> args = package;
         // Without silent_mode, unlike the next case: the launch offer is expected to be taken in
         // this run.
         args.insert(args.end(), {"reboot_as_admin", "Win64"});
         const RunResult r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         const std::string logs = box.AllLogs();
         EXPECT_TRUE(Has(logs, "The run resumes in wizard mode 2 on page 10")) << logs;
         EXPECT_EQ(testsupport::ReadFile(resumed / "readme.txt"), "Halcyra Survey\n");
         EXPECT_FALSE(fs::exists(resumed / "tools"));
         EXPECT_FALSE(fs::exists(ProductData(box) / "last_bulletin.xml"));
         // The opener is a process of its own and may still be running when the installer has
         // ended, so its file is awaited.
         ASSERT_TRUE(WaitFor([&] { return fs::exists(box.Root() / "opened"); }));
         EXPECT_EQ(testsupport::ReadFile(box.Root() / "opened"), (resumed / "readme.txt").string());
       }},
      {"reboot_as_admin that resumes on the welcome page takes up only the platform, flags and language",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         fs::create_directories(ProductData(box));
         // The saved folder and feature list are the same as in the case before; the page alone
         // changes, from 10 to 3, and with it the choices are dropped.
         testsupport::WriteFile(ProductData(box) / "PreviousSettings.xml", Settings(box.Root() / "Resumed", {"Feature/Core"}, false, 2, 3));
         std::vector<std::string> args = package;
         args.insert(args.end(), {"reboot_as_admin", "Win64", "silent_mode"});
         const RunResult r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         EXPECT_TRUE(Has(box.AllLogs(), "The run resumes in wizard mode 2 on page 3")) << box.AllLogs();
         // The pages after the welcome page choose again: the default folder and features.
         EXPECT_FALSE(fs::exists(box.Root() / "Resumed"));
         EXPECT_EQ(testsupport::ReadFile(box.TargetFolder("Halcyra Survey") / "tools" / "convert.txt"), "convert");
       }},
      {"wait_for_shutdown waits until the other program's event is gone",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         platform::process::NamedEvent running;
         {
           // The event is created under the sandbox's environment so that the installer started
           // there looks up the same event. The block ends that environment before the run starts.
           SandboxEnvironment environment(box);
           ASSERT_EQ(platform::process::CreateEvent(u"HalcyraOfficeRunning", true, false, &running), platform::kErrorSuccess);
         }
         std::vector<std::string> args = package;
         args.insert(args.end(), {"wait_for_shutdown", "HalcyraOfficeRunning", "silent_mode"});
         // Start returns while the installer is still running, which Run would not allow: the
         // event has to be closed in the middle of the run.
         platform::process::Process installer = box.Start(args);
         ASSERT_TRUE(installer.valid());
         // Waiting for the log line gives the next check its meaning. Without it, the missing
         // readme.txt could just mean that the run had not got that far.
         ASSERT_TRUE(WaitFor([&] { return Has(box.AllLogs(), "Waiting for the program of the event HalcyraOfficeRunning to end"); }));
         EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
         // Closing the last handle makes the event disappear. It is never signalled, so the wait
         // has to end on its disappearance.
         running.Close();
         installer.Wait(platform::process::kInfinite);
         // Starts at 1, so a call that failed to fill it in would not pass for success.
         uint32_t code = 1;
         installer.GetExitCode(&code);
         EXPECT_EQ(code, 0u);
         EXPECT_TRUE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
       }},
      {"show_message_for_debug shows its message before the run goes on",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         std::vector<std::string> args = package;
         // The query with the value x is what ends the run with 3, so the code shows that the run
         // went on after the message.
         args.insert(args.end(), {"show_message_for_debug", "query_min_ver_for_uninst", "x"});
         const RunResult r = box.Run(args);
         EXPECT_EQ(r.exitCode, 3u);
         EXPECT_TRUE(Has(r.output, "Halcyra Installer: Message")) << r.output;
       }},
      {"a wipe empties the installation folder and its extra folder inside it, keeping the exceptions",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         const fs::path target = box.Root() / "Wiped";
         const fs::path beside = box.SystemRoot() / "program-files" / "Elsewhere";
         // The list mixes files to wipe, files with the excepted ending, and one file in the extra
         // folder outside the installation.
         for (const fs::path& f : {target / "old.txt", target / "settings.ini", target / "sub" / "deep.txt", target / "settings" / "kept.txt",
                                   target / "cache" / "tile.bin", target / "cache" / "cache.ini", beside / "other.txt"}) {
           fs::create_directories(f.parent_path());
           testsupport::WriteFile(f, "before");
         }
         const fs::path settings = box.Root() / "wipe.xml";
         testsupport::WriteFile(settings, Settings(target, {"Feature/Core"}, true, 1, 1));
         std::vector<std::string> args = package;
         args.insert(args.end(), {"use_config", settings.string(), "silent_mode"});
         const RunResult r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         std::vector<std::string> left;
         for (const auto& e : fs::recursive_directory_iterator(target)) {
           // Folders are left out, so this case does not settle whether emptied ones are removed.
           if (e.is_regular_file()) left.push_back(fs::relative(e.path(), target).string());
         }
         std::sort(left.begin(), left.end());
         // old.txt, sub/deep.txt and cache/tile.bin are gone, while both .ini files stay.
         // settings/kept.txt also stays, although its own name does not end in .ini. The two names
         // with an underscore are the installer's records and sort before the lower-case names;
         // the rest is Core, installed after the wipe.
         EXPECT_EQ(left, (std::vector<std::string>{"_config.xml", "_install.xml", "bin/survey.dat", "cache/cache.ini", "readme.txt",
                                                   "settings.ini", "settings/kept.txt"}));
         // Elsewhere is listed among the extra folders to wipe, but it lies outside the
         // installation and must not be touched.
         EXPECT_EQ(testsupport::ReadFile(beside / "other.txt"), "before");
       }},
      {"the uninstall a relaunch resumes wipes the folder and runs the language scripts",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         std::vector<std::string> args = package;
         args.push_back("silent_mode");
         ASSERT_EQ(box.Run(args).exitCode, 0u);
         const fs::path target = box.TargetFolder("Halcyra Survey");
         EXPECT_EQ(testsupport::ReadFile(box.Root() / "home" / "language-scripts.txt"), "install;install;");
         // notes.txt is there to be wiped and keep.ini to be spared by the exception; neither
         // belongs to the package.
         testsupport::WriteFile(target / "notes.txt", "mine");
         testsupport::WriteFile(target / "keep.ini", "mine");
         // Wiping is on and no feature is listed. The installation above has already made the data
         // folder, so it is not created here.
         testsupport::WriteFile(ProductData(box) / "PreviousSettings.xml", Settings(target, {}, true, 5, 10));
         args = package;
         args.insert(args.end(), {"reboot_as_admin", "Win64", "silent_mode"});
         const RunResult r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         // The file is appended to, so the two new entries after the old ones show that the
         // uninstall script ran twice and the install script not again.
         EXPECT_EQ(testsupport::ReadFile(box.Root() / "home" / "language-scripts.txt"), "install;install;uninstall;uninstall;");
         std::vector<std::string> left;
         for (const auto& e : fs::recursive_directory_iterator(target)) left.push_back(fs::relative(e.path(), target).string());
         // Folders are listed here as well, so the single entry also proves that the emptied
         // folders are gone.
         EXPECT_EQ(left, std::vector<std::string>{"keep.ini"});
         EXPECT_FALSE(fs::exists(ProductData(box) / "InstalledLog.xml"));
       }},
      {"finalize_registrations registers what waited for the restart; validate_registrations clears the user's part",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         std::vector<std::string> args = package;
         args.push_back("silent_mode");
         ASSERT_EQ(box.Run(args).exitCode, 0u);
         // The system's registration program records its arguments.
         const fs::path calls = box.Root() / "registration calls";
         const fs::path program = box.SystemRoot() / "windows/system32/regsvr32.exe";
         fs::create_directories(program.parent_path());
         // Each argument is followed by a bar and the output is appended, so a second call or a
         // split path would show up in the file.
         testsupport::WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + calls.string() + "'\n");
         fs::permissions(program, fs::perms::owner_all);
         const fs::path library = box.TargetFolder("Halcyra Survey") / "bin" / "plugin.so";
         // The literal is in two parts because the E would otherwise be read as another digit of
         // the hex escape. The length 8 is given because the last byte is zero and would be lost
         // from a plain C string.
         testsupport::WriteFile(library, std::string("\x7f" "ELF\x02\x01\x01\x00", 8));
         const fs::path log = ProductData(box) / "InstalledLog.xml";
         std::string text = testsupport::ReadFile(log);
         const size_t pending = text.find("<PendingRegistrations");
         ASSERT_NE(pending, std::string::npos) << text;
         // Replaces everything from the element's start up to the closing data tag, whichever form
         // the element had. This relies on the element being the last one before that tag.
         text.replace(pending, text.find("</data>") - pending,
                      "<PendingRegistrations><PendingPath>" + library.string() + "</PendingPath></PendingRegistrations>\n");
         testsupport::WriteFile(log, text);
         // Writes four keys, the plain and the validation component under both roots. It is called
         // again before further runs because they delete some or all of them.
         const auto seed = [&] {
           SandboxEnvironment environment(box);
           HalAccessWin32 hal;
           for (const HalKey root : {kHalKeyCurrentUser, kHalKeyLocalMachine}) {
             for (const bool validation : {false, true}) {
               ASSERT_TRUE(hal.WriteRegistryStringValue(root, ComponentKey(validation), kRegViewDefault, u"StubPath", u"setup", false));
             }
           }
         };
         const auto components = [&](HalKey root) {
           SandboxEnvironment environment(box);
           HalAccessWin32 hal;
           // Adding the two booleans gives the number of components present under the root, from 0
           // to 2.
           return ComponentExists(hal, root, false) + ComponentExists(hal, root, true);
         };
         seed();
         // While the file still waits for its move at restart nothing is registered; the user's
         // components go, the machine's stay.
         testsupport::WriteFile(library.string() + ".to_move", "new");
         args = package;
         args.push_back("finalize_registrations");
         // The exit code tells the caller that something is still waiting; the entry in the log
         // has to survive for the next attempt.
         EXPECT_EQ(box.Run(args).exitCode, 1u);
         EXPECT_FALSE(fs::exists(calls));
         EXPECT_EQ(components(kHalKeyCurrentUser), 0);
         EXPECT_EQ(components(kHalKeyLocalMachine), 2);
         // Removing the marker is all that differs from the failed run, apart from the freshly
         // seeded keys.
         fs::remove(library.string() + ".to_move");
         seed();
         EXPECT_EQ(box.Run(args).exitCode, 0u);
         // Exactly one call with two arguments, the silent switch and the path as one piece.
         EXPECT_EQ(testsupport::ReadFile(calls), "/s|" + library.string() + "|");
         EXPECT_FALSE(Has(testsupport::ReadFile(log), "<PendingPath>"));
         EXPECT_EQ(components(kHalKeyCurrentUser), 0);
         // After a complete registration the machine's components go too, where the unfinished run
         // above left both.
         EXPECT_EQ(components(kHalKeyLocalMachine), 0);
         seed();
         args = package;
         args.push_back("validate_registrations");
         EXPECT_EQ(box.Run(args).exitCode, 0u);
         EXPECT_EQ(components(kHalKeyCurrentUser), 0);
         EXPECT_EQ(components(kHalKeyLocalMachine), 2);
         // Returns instead of skipping, because the checks so far are valid without another user
         // and a skip would mark the whole test.
         if (!CanRunAsOtherUser()) return;
         // A user who is no administrator clears the user's part and hands the machine's part to
         // the kept installer, started elevated.
         seed();
         const fs::path elevate = box.Root() / "elevate";
         // Records the command it is given but does not run it, so nothing is done with elevated
         // rights in this part.
         testsupport::WriteFile(elevate, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + (box.Root() / "elevated").string() + "'\n");
         fs::permissions(elevate, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
         box.SetVariable("HALCYRA_ELEVATION_COMMAND", elevate.string());
         // Comes after the seeding and the elevation script, so that they are handed over as well.
         GiveSandboxToOtherUser(box);
         args = package;
         args.push_back("finalize_registrations");
         EXPECT_EQ(box.Run(AsOtherUser(args)).exitCode, 0u);
         EXPECT_EQ(testsupport::ReadFile(box.Root() / "elevated"), (ProductData(box) / "setup.exe").string() + "|finalize_registrations|");
         EXPECT_EQ(components(kHalKeyCurrentUser), 0);
         // The recorded command was never carried out, so the machine's two keys are still there
         // although the run reports success: it relies on the exit code of the elevation.
         EXPECT_EQ(components(kHalKeyLocalMachine), 2);
         // The elevation refused (or the elevated run failed): the run does not report success.
         testsupport::WriteFile(elevate, "#!/bin/sh\nexit 126\n");
         EXPECT_EQ(box.Run(AsOtherUser(args)).exitCode, 1u);
         EXPECT_NE(testsupport::ReadFile(box.LogFiles().back()).find("The elevated installer ended with the exit code 126"), std::string::npos);
         // The kept installer, run as root by its path, is not handed over while others may change it.
         const fs::path kept = ProductData(box) / "setup.exe";
         testsupport::WriteFile(elevate, "#!/bin/sh\ntouch '" + (box.Root() / "elevated again").string() + "'\n");
         // The add option leaves the existing bits alone and makes the file writable for others,
         // which is enough for the refusal.
         fs::permissions(kept, fs::perms::others_write, fs::perm_options::add);
         EXPECT_EQ(box.Run(AsOtherUser(args)).exitCode, 1u);
         // The script would have made this file, so its absence shows that the elevation command
         // was not started at all, rather than started and failed.
         EXPECT_FALSE(fs::exists(box.Root() / "elevated again"));
         EXPECT_NE(testsupport::ReadFile(box.LogFiles().back())
                       .find("The kept installer is not started elevated: " + kept.string() + ": another user owns or may change this file"),
                   std::string::npos);
       }},
      {"files in \"update\" and \"custom\" beside the installer change what it installs and the language it chooses",
       [](InstallerSandbox& box, const std::vector<std::string>& package) {
         const fs::path bin = CopyInstaller(box);
         fs::create_directories(bin / "update");
         testsupport::WriteFile(bin / "update" / "survey-de-DE.lng", "updated German");
         fs::create_directories(bin / "custom");
         // The name fits the language pattern, with "mine" in the place of %5, so the file can be
         // taken for a language of this package.
         testsupport::WriteFile(bin / "custom" / "survey-mine.lng", "my words");
         // The update and custom folders lie beside the copy in the sandbox, so the run has to use
         // that copy and not the built program.
         std::vector<std::string> args = {"--program", (bin / "installer").string()};
         args.insert(args.end(), package.begin(), package.end());
         args.push_back("silent_mode");
         ASSERT_EQ(box.Run(args).exitCode, 0u);
         // The custom language file becomes the custom language, which the run chooses.
         const std::string log = testsupport::ReadFile(box.LogFiles().back());
         EXPECT_TRUE(Has(log, "Language custm chosen")) << log;
         // The update file is installed in place of the archive's German item.
         const fs::path target = box.TargetFolder("Halcyra Survey");
         EXPECT_EQ(testsupport::ReadFile(target / "lang" / "survey-de-DE.lng"), "updated German");
         // Choosing the custom language does not install its file; that takes a selection naming
         // its item, as below.
         EXPECT_FALSE(fs::exists(target / "lang" / "survey-mine.lng"));
         // A configuration that names the custom language's item installs it from there.
         const fs::path settings = box.Root() / "custom.xml";
         testsupport::WriteFile(settings, Settings(target, {"Feature/Core", "Feature/Languages", "Feature/Languages/Deutsch",
                                                            "Feature/Languages/survey-mine.lng"}, false, 1, 1));
         // The last argument was silent_mode. It is overwritten with use_config, and the settings
         // path and silent_mode are appended after it.
         args.back() = "use_config";
         args.insert(args.end(), {settings.string(), "silent_mode"});
         const RunResult r = box.Run(args);
         ASSERT_EQ(r.exitCode, 0u) << r.output;
         EXPECT_EQ(testsupport::ReadFile(target / "lang" / "survey-mine.lng"), "my words");
         EXPECT_EQ(testsupport::ReadFile(target / "lang" / "survey-de-DE.lng"), "updated German");
       }},
  };
  // Only the first case uses xmllint, but a skip applies to the whole test, so it is decided
  // before the loop.
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A sandbox per case keeps the installed product, logs and registry of one case out of the
    // next.
    InstallerSandbox box;
    // No display: the runs that would show the wizard go on without it.
    box.SetVariable("DISPLAY", "");
    box.SetVariable("WAYLAND_DISPLAY", "");
    WritePackage(box.PackagePath());
    c.run(box, {"use_full_installer", box.PackagePath().string()});
  }
}

// The Python script builds the archive on its own, so a mistake shared by the test's C++ writer
// and the installer's reader would show here.
TEST(RunModesTest, AConfigurationRunInstallsAPackageWrittenWithoutTheInstallersCode) {
  if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  InstallerSandbox box;
  box.SetVariable("DISPLAY", "");
  box.SetVariable("WAYLAND_DISPLAY", "");
  testsupport::WriteFile(box.Root() / "data.xml", PackageXml("Python Survey", {"Core", "Docs"}));
  testsupport::WriteFile(box.Root() / "info.xml",
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"PC\" TargetPlatMask=\"Win32,Win64\"/>\n");
  // The description zlib-compressed, the configuration stored, the payloads LZMA-alone.
  const std::string description = R"([
    {"name": "Data", "kind": 2, "path": ")" + (box.Root() / "data.xml").string() + R"("},
    {"name": "InstallerInfo", "kind": 0, "path": ")" + (box.Root() / "info.xml").string() + R"("},
    {"name": "Feature/Core", "kind": 1, "tree": [{"folder": "<TARGETDIR>", "children": [
      {"file": "readme.txt", "text": "from python\n"},
      {"folder": "bin", "children": [{"file": "survey.dat", "text": "0123456789"}, {"file": "empty.dat"}]}]}]},
    {"name": "Feature/Docs", "kind": 1, "tree": [{"folder": "<TARGETDIR>", "children": [
      {"folder": "docs", "children": [{"folder": "deep", "children": [{"file": "manual.txt", "text": "Handbuch \u00e4\u00f6\u00fc"}]}]}]}]}
  ])";
  testsupport::WriteFile(box.Root() / "package.json", description);
  const fs::path package = box.Root() / "setup.hjires";
  const auto written = testsupport::RunTool({"python3", WRITE_PACKAGE_SCRIPT, (box.Root() / "package.json").string(), package.string()});
  ASSERT_EQ(written.exit_code, 0) << written.output;
  testsupport::SaveArtifact(package, "python-package.hjires");
  const fs::path target = box.Root() / "Python Place";
  testsupport::WriteFile(box.Root() / "settings.xml", Settings(target, {"Feature/Core", "Feature/Docs"}, false, 1, 1));
  const RunResult r = box.Run({"use_full_installer", package.string(), "use_config", (box.Root() / "settings.xml").string(), "silent_mode"});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(target)) {
    const std::string name = fs::relative(e.path(), target).string();
    // Beside the payload only the installer's own records ("_install.xml", "_config.xml").
    if (e.is_regular_file() && name[0] != '_') files.emplace_back(name, testsupport::ReadFile(e.path()));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{{"bin/empty.dat", ""},
                                                                     {"bin/survey.dat", "0123456789"},
                                                                     {"docs/deep/manual.txt", "Handbuch \xC3\xA4\xC3\xB6\xC3\xBC"},
                                                                     {"readme.txt", "from python\n"}}));
}

TEST(CacheRunTest, AnUpgradeLetsGoOfTheCachedPackagesOfRemovedFeatures) {
  InstallerSandbox box;
  // A cached package is named after feature, version and digest, so a feature with an empty digest
  // would have nothing to look for.
  const std::string toolsDigest(40, 'A');
  // Version 1 has Tools (with a digest, so that its package has a cache name); version 2 not.
  const auto write = [&](const fs::path& file, const std::string& version, bool tools) {
    std::vector<std::string> names = {"Core"};
    if (tools) names.push_back("Tools");
    std::string xml = PackageXml("Halcyra Survey", names, kSurveyUuid, version, version);
    if (tools) {
      // The search starts at the Tools element, because Core comes earlier with an empty digest of
      // its own and would be changed instead.
      const size_t at = xml.find("Digest=\"\"", xml.find("<Feature Name=\"Tools\""));
      // 9 is the length of the empty attribute, the word Digest with the equals sign and two
      // quotes.
      xml.replace(at, 9, "Digest=\"" + toolsDigest + "\"");
    }
    std::vector<Entry> entries = {{u"Data", instlogic::kEntryStored, std::vector<uint8_t>(xml.begin(), xml.end()), xml.size()}};
    for (const std::string& name : names) {
      uint64_t size = 0;
      // Widening character by character is right for these ASCII names. The file's content is the
      // version, so the two packages differ in Core as well. The call also reports the unpacked
      // size, which the entry needs beside the compressed bytes.
      const std::vector<uint8_t> payload = BuildPayload({Folder(u"<TARGETDIR>", {File(std::u16string(name.begin(), name.end()) + u".txt", version)})}, &size);
      entries.push_back({u"Feature/" + std::u16string(name.begin(), name.end()), instlogic::kEntryLzma, EncodeLzmaAlone(payload, true), size});
    }
    ASSERT_TRUE(WriteArchive(file, entries));
  };
  const fs::path v1 = box.Root() / "v1.hjires", v2 = box.Root() / "v2.hjires";
  write(v1, "1.0", true);
  write(v2, "2.0", false);
  ASSERT_EQ(box.Run({"use_full_installer", v1.string(), "silent_mode"}).exitCode, 0u);
  // An earlier run kept the package of Tools, and one of no feature of this product.
  const fs::path cache = ProductData(box) / "Packages";
  fs::create_directories(cache);
  // The name follows the entry Feature/Tools, with the slash turned into an underscore, then
  // version 1.0 and the digest.
  const std::string tools = "Feature_Tools_1.0_" + toolsDigest + ".lzma";
  const std::string other = "Feature_Viewer_3.0_" + std::string(40, 'B') + ".lzma";
  // The content is no real package. The upgrade has to decide by name, and does not need to unpack
  // either file.
  testsupport::WriteFile(cache / tools, "kept package");
  testsupport::WriteFile(cache / other, "kept package");
  const RunResult r = box.Run({"use_full_installer", v2.string(), "silent_mode"});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(cache / tools)) << box.AllLogs();
  // Viewer is in neither version, so the upgrade did not remove it and its package is left alone.
  // Clearing the whole cache folder would fail here.
  EXPECT_TRUE(fs::exists(cache / other));
  EXPECT_TRUE(Has(box.AllLogs(), "Cache type: Cache for Win32"));
}
