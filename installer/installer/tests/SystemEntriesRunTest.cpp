// Environment variables and file associations placed by real installer runs in a sandbox:
// install, upgrade and uninstall, each checked in the registry, in the shell file a login shell
// reads (run by sh) and in the desktop's MIME database (GLib's gio).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "HalAccessLocal.h"
#include "InstallerSandbox.h"
#include "VersionedPackage.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

constexpr char16_t kUserKey[] = u"Environment";
constexpr char16_t kMachineKey[] = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment";

CQvsStringW W(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }

// The value and whether it is stored expandable; nullopt when it does not exist.
std::optional<std::pair<std::string, bool>> ReadVariable(bool machine, const char* name) {
  HalAccessWin32 hal;
  const HalKey root = machine ? kHalKeyLocalMachine : kHalKeyCurrentUser;
  const CQvsStringW path = machine ? kMachineKey : kUserKey;
  CQvsStringW text;
  if (!hal.ReadRegistryStringValue(root, path, kRegViewDefault, W(name), &text)) return std::nullopt;
  HalKey key = 0;
  uint32_t type = 0, size = 0;
  if (hal.RegOpenKey(root, path, kRegViewDefault, kRegModeReadOnly, &key)) {
    hal.RegQueryValue(key, W(name), &type, nullptr, &size);
    hal.RegCloseKey(key);
  }
  return std::make_pair(Utf8(std::u16string(text.View())), type == kRegExpandSz);
}

void SeedVariable(const char* name, const std::string& value) {
  HalAccessWin32 hal;
  ASSERT_TRUE(hal.WriteRegistryStringValue(kHalKeyCurrentUser, kUserKey, kRegViewDefault, W(name), W(value), false));
}

// The feature's variables, one per case of the table below.
const char* kVariables =
    "<EnvironmentVar Name=\"PATH\" Value=\"&lt;TARGETDIR&gt;/bin\" Type=\"User\" Placement=\"Append\"/>"
    "<EnvironmentVar Name=\"HALCYRA_HOME\" Value=\"&lt;TARGETDIR&gt;\" Type=\"User\"/>"
    "<EnvironmentVar Name=\"HALCYRA_MODE\" Value=\"fast\" Type=\"User\"/>"
    "<EnvironmentVar Name=\"HALCYRA_LIST\" Value=\"y\" Type=\"User\" Placement=\"Prefix\"/>"
    "<EnvironmentVar Name=\"HALCYRA_KEEP\" Value=\"kept\" Type=\"User\" RemoveOnUninst=\"No\"/>"
    "<EnvironmentVar Name=\"HALCYRA_CREATE\" Value=\"ours\" Type=\"User\" AddMode=\"Create\"/>"
    "<EnvironmentVar Name=\"HALCYRA_SYSTEM\" Value=\"%HALCYRA_HOME%/data\" Type=\"System\"/>";

const char* kAssociation =
    "<FileAssociations><FileAssociation ProgId=\"Halcyra.Job\" Description=\"Survey job\" IconPath=\"&lt;TARGETDIR&gt;\\bin\\survey.png\">"
    "<FileExtensions><FileExtension Name=\"hjob\" Command=\"&lt;TARGETDIR&gt;\\bin\\survey\" ExpAssReset=\"RemoveAll\">"
    "<FileActions><FileAction Type=\"open\" Arguments=\"&quot;%1&quot;\"/><FileAction Type=\"print\" Arguments=\"/p %1\"/></FileActions>"
    "</FileExtension></FileExtensions></FileAssociation></FileAssociations>";

std::vector<FeaturePayload> Features(const std::string& version, bool association = true) {
  return {{"Core",
           {Folder(u"<TARGETDIR>", {Folder(u"bin", {File(u"survey", "#!/bin/sh\nexit 0\n"), File(u"survey.png", "png")}),
                                    File(u"readme.txt", "version " + version)})},
           std::string("<EnvironmentVars>") + kVariables + "</EnvironmentVars>" + (association ? kAssociation : "")}};
}

struct VariableCase {
  const char* name;
  bool machine;
  std::optional<std::string> before, installed, uninstalled;
  bool expandable;
};

// What gio says the content type of a file is, with the sandbox's data folders.
std::string ContentType(const InstallerSandbox& box, const fs::path& file) {
  const auto info = testsupport::RunTool({"env", "XDG_DATA_HOME=" + (box.Root() / "data").string(),
                                          "XDG_DATA_DIRS=" + box.SystemRoot().string() + ":/usr/share", "gio", "info", "-a",
                                          "standard::content-type", file.string()});
  const size_t at = info.output.find("standard::content-type: ");
  if (at == std::string::npos) return info.output;
  const size_t start = at + 24;
  return info.output.substr(start, info.output.find('\n', start) - start);
}

}  // namespace

TEST(SystemEntriesRunTest, EnvironmentVariablesAcrossInstallUpgradeAndUninstall) {
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
  InstallerSandbox box;
  SandboxEnvironment environment(box);
  const std::string target = box.TargetFolder("Halcyra Survey").string();
  const fs::path v1 = box.Root() / "v1.hjires", v2 = box.Root() / "v2.hjires";
  ASSERT_TRUE(WriteVersionedPackage(v1, "1.0", Features("1")));
  ASSERT_TRUE(WriteVersionedPackage(v2, "2.0", Features("2")));

  const std::vector<VariableCase> cases = {
      // appended to a value that was there: only the added item goes again
      {"PATH", false, "/opt/a", "/opt/a;" + target + "/bin", "/opt/a", true},
      // new: deleted on uninstall even after another program appended to it
      {"HALCYRA_HOME", false, std::nullopt, target, std::nullopt, false},
      // replaced: the old value comes back
      {"HALCYRA_MODE", false, "old", "fast", "old", false},
      // prepended
      {"HALCYRA_LIST", false, "x", "y;x", "x", false},
      // not removed on uninstall
      {"HALCYRA_KEEP", false, std::nullopt, "kept", "kept", false},
      // written only when missing: someone else's value stays untouched
      {"HALCYRA_CREATE", false, "mine", "mine", "mine", false},
      // the machine's, expandable because it refers to another variable
      {"HALCYRA_SYSTEM", true, std::nullopt, "%HALCYRA_HOME%/data", std::nullopt, true},
  };
  for (const VariableCase& c : cases) {
    if (c.before) SeedVariable(c.name, *c.before);
  }

  RunResult r = box.Run({"silent_mode", "use_full_installer", v1.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  for (const VariableCase& c : cases) {
    const auto value = ReadVariable(c.machine, c.name);
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(value->first, *c.installed) << c.name;
    if (c.installed != c.before) {
      EXPECT_EQ(value->second, c.expandable) << c.name;
    }
  }
  // The installed log keeps the old value of what it placed over.
  const fs::path installedLog = box.FindFile("InstalledLog.xml");
  EXPECT_EQ(testsupport::RunTool({"xmllint", "--noout", installedLog.string()}).exit_code, 0);
  EXPECT_NE(testsupport::ReadFile(installedLog).find("OldValue=\"old\""), std::string::npos);

  // A login shell reads the published files: the user's through ~/.profile.
  const fs::path userScript = box.Root() / "config/halcyra/environment.sh";
  const fs::path machineScript = box.SystemRoot() / "profile.d/halcyra-environment.sh";
  EXPECT_EQ(fs::status(userScript).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
  const auto shell = testsupport::RunTool(
      {"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + (box.Root() / "home").string(), "sh", "-c",
       ". \"$HOME/.profile\"; . '" + machineScript.string() +
           "'; printf '%s|%s|%s|%s|%s' \"$PATH\" \"$HALCYRA_HOME\" \"$HALCYRA_MODE\" \"$HALCYRA_LIST\" \"$HALCYRA_SYSTEM\""});
  EXPECT_EQ(shell.output, "/usr/bin:/bin:/opt/a:" + target + "/bin|" + target + "|fast|y;x|" + target + "/data") << shell.output;

  // Another program appends to the new variable; an upgrade writes everything afresh, once.
  SeedVariable("HALCYRA_HOME", target + ";other");
  r = box.Run({"silent_mode", "use_full_installer", v2.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  for (const VariableCase& c : cases) {
    const auto value = ReadVariable(c.machine, c.name);
    ASSERT_TRUE(value.has_value()) << c.name;
    EXPECT_EQ(value->first, *c.installed) << c.name << " after the upgrade";
  }

  SeedVariable("HALCYRA_HOME", target + ";other");
  r = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", v2.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  for (const VariableCase& c : cases) {
    const auto value = ReadVariable(c.machine, c.name);
    EXPECT_EQ(value.has_value(), c.uninstalled.has_value()) << c.name;
    if (value && c.uninstalled) {
      EXPECT_EQ(value->first, *c.uninstalled) << c.name;
    }
  }
  // Nothing of the machine's is left to publish; the user's file holds only what stays.
  EXPECT_FALSE(fs::exists(machineScript));
  const std::string script = testsupport::ReadFile(userScript);
  EXPECT_EQ(script.find("HALCYRA_HOME"), std::string::npos) << script;
  EXPECT_NE(script.find("export HALCYRA_KEEP='kept'"), std::string::npos) << script;
}

TEST(SystemEntriesRunTest, FileAssociationSeenByTheDesktopUntilUninstalled) {
  for (const char* tool : {"gio", "update-mime-database", "desktop-file-validate", "xmllint"}) {
    if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  }
  InstallerSandbox box;
  SandboxEnvironment environment(box);
  const fs::path v1 = box.Root() / "v1.hjires", v2 = box.Root() / "v2.hjires", v3 = box.Root() / "v3.hjires";
  ASSERT_TRUE(WriteVersionedPackage(v1, "1.0", Features("1")));
  ASSERT_TRUE(WriteVersionedPackage(v2, "2.0", Features("2")));
  ASSERT_TRUE(WriteVersionedPackage(v3, "3.0", Features("3", false)));
  const fs::path document = box.Root() / "site.hjob";
  testsupport::WriteFile(document, "survey job\n");
  const std::string before = ContentType(box, document);
  ASSERT_NE(before, "application/x-halcyra.job-hjob");

  RunResult r = box.Run({"silent_mode", "use_full_installer", v1.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  // An administrator's association lies below the system root, a user's in the data folder.
  const fs::path data = ::geteuid() == 0 ? box.SystemRoot() : box.Root() / "data";
  const fs::path entry = data / "applications/halcyra-halcyra.job-hjob.desktop";
  const fs::path mime = data / "mime/packages/halcyra-halcyra.job-hjob.xml";
  const auto validate = testsupport::RunTool({"desktop-file-validate", entry.string()});
  EXPECT_EQ(validate.exit_code, 0) << validate.output;
  testsupport::SaveArtifact(entry);
  EXPECT_EQ(testsupport::RunTool({"xmllint", "--noout", mime.string()}).exit_code, 0);
  const std::string text = testsupport::ReadFile(entry);
  const std::string program = box.TargetFolder("Halcyra Survey").string() + "/bin/survey";
  EXPECT_NE(text.find("Exec=\"" + program + "\" %f\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MimeType=application/x-halcyra.job-hjob;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Desktop Action print]\nName=print\nExec=\"" + program + "\" \"/p\" %f\n"), std::string::npos) << text;
  EXPECT_EQ(ContentType(box, document), "application/x-halcyra.job-hjob");

  // An upgrade that keeps the association keeps it seen; the uninstall takes it away.
  r = box.Run({"silent_mode", "use_full_installer", v2.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(ContentType(box, document), "application/x-halcyra.job-hjob");
  r = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", v2.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(mime));
  EXPECT_EQ(ContentType(box, document), before);

  // An upgrade whose feature no longer has it takes it away too.
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", v1.string()}).exitCode, 0u);
  EXPECT_EQ(ContentType(box, document), "application/x-halcyra.job-hjob");
  r = box.Run({"silent_mode", "use_full_installer", v3.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(ContentType(box, document), before);
}

TEST(SystemEntriesRunTest, SelfRegistrationAndProductIcon) {
  InstallerSandbox box;
  SandboxEnvironment environment(box);
  // The system's registration program: records its arguments, exits with the code in a file.
  const fs::path calls = box.Root() / "registration calls";
  const fs::path exitCode = box.Root() / "registration exit code";
  const fs::path program = box.SystemRoot() / "windows/system32/regsvr32.exe";
  fs::create_directories(program.parent_path());
  testsupport::WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + calls.string() + "'\necho >> '" + calls.string() +
                                      "'\nexit $(cat '" + exitCode.string() + "')\n");
  fs::permissions(program, fs::perms::owner_all);
  testsupport::WriteFile(exitCode, "0");
  const std::string elf64("\x7f" "ELF\x02\x01\x01\x00", 8);
  const std::vector<FeaturePayload> features = {
      {"Core", {Folder(u"<TARGETDIR>", {Folder(u"lib", {File(u"survey plugin.so", elf64, 0x8), File(u"plain.so", elf64)})})}, ""}};
  const fs::path package = box.Root() / "survey.hjires";
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", features, "", {{u"InstallerAppIcon", "icon bytes"}}));
  const std::string library = box.TargetFolder("Halcyra Survey").string() + "/lib/survey plugin.so";

  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  // Only the flagged library, its path one argument.
  EXPECT_EQ(testsupport::ReadFile(calls), "/s|" + library + "|\n");
  // The package's icon is the product's in the uninstall entry.
  const fs::path icon = box.FindFile("InstalledLog.xml").parent_path() / "Program.ico";
  EXPECT_EQ(testsupport::ReadFile(icon), "icon bytes");
  HalAccessWin32 hal;
  CQvsStringW displayIcon;
  EXPECT_TRUE(hal.ReadRegistryStringValue(kHalKeyLocalMachine, W(std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kSurveyUuid),
                                          kRegViewDefault, u"DisplayIcon", &displayIcon));
  EXPECT_EQ(Utf8(std::u16string(displayIcon.View())), icon.string());

  // A failed unregistration is logged with its code and does not stop the uninstallation.
  testsupport::WriteFile(exitCode, "5");
  r = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(testsupport::ReadFile(calls), "/s|" + library + "|\n/u|/s|" + library + "|\n");
  std::string logs;
  for (const fs::path& log : box.LogFiles()) logs += testsupport::ReadFile(log);
  EXPECT_NE(logs.find("Failed Registering " + library + " (error code: 5)"), std::string::npos) << logs;
  EXPECT_NE(logs.find("An error occured while unregistering " + library + "."), std::string::npos) << logs;
  EXPECT_FALSE(fs::exists(library));

  // A failed registration is told to the user as a warning and does not stop the installation.
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  logs = testsupport::ReadFile(box.LogFiles().back());
  EXPECT_NE(logs.find("An error occured while registering " + library + ".\n\nThe program may not work properly without registering it."),
            std::string::npos) << logs;
  EXPECT_TRUE(fs::exists(library));
}

namespace {

// A product of another installer that this package replaces: registered in the machine's
// uninstall registry, its uninstaller records its arguments.
TEST(SystemEntriesRunTest, AProductOfAnotherInstallerIsRemovedFirst) {
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  const std::string code = "{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}";
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1\n")})}, {}}},
                                    "<Variable Type=\"OldMsiProductcode\" Value=\"" + code + "\"/>"
                                    "<Variable Type=\"OldMsiInstallerType\" Value=\"Installaware\"/>"));
  const fs::path uninstaller = box.Root() / "old product" / "uninstall";
  const fs::path calls = box.Root() / "calls";
  fs::create_directories(uninstaller.parent_path());
  const auto writeUninstaller = [&](int exitCode) {
    testsupport::WriteFile(uninstaller, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + calls.string() + "'\nexit " + std::to_string(exitCode) + "\n");
    fs::permissions(uninstaller, fs::perms::owner_all);
  };
  {
    SandboxEnvironment environment(box);
    HalAccessWin32 hal;
    ASSERT_TRUE(hal.WriteRegistryStringValue(kHalKeyLocalMachine, W("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code),
                                             kRegViewDefault, W("UninstallString"), W("\"" + uninstaller.string() + "\""), false));
  }
  // Its uninstaller fails (silently and with its interface): nothing is installed.
  writeUninstaller(3);
  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_EQ(testsupport::ReadFile(calls), "/s|MODIFY=FALSE|REMOVE=TRUE|UNINSTALL=YES|/s|MODIFY=FALSE|REMOVE=TRUE|UNINSTALL=YES|");
  EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
  // It succeeds: the product installs over it.
  fs::remove(calls);
  writeUninstaller(0);
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(testsupport::ReadFile(calls), "/s|MODIFY=FALSE|REMOVE=TRUE|UNINSTALL=YES|");
  EXPECT_EQ(testsupport::ReadFile(box.TargetFolder("Halcyra Survey") / "readme.txt"), "version 1\n");
}

}  // namespace
