// The "Hji_" functions of the script API, called from Lua scripts run by the real engine against
// the sandbox system root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "InstallerController.h"
#include "InstallerScriptHost.h"
#include "ScriptCheck.h"
#include "ScriptApi.h"
#include "ServiceTable.h"
#include "ScriptPackage.h"
#include "message_box.h"
#include "qvs_log.h"
#include "qvs_test_text.h"
#include "testsupport.h"

using instlogic::InstallerController;
using instlogic::InstallerScriptHost;

namespace {

// Fixture that gives each test a controller with a loaded script package, working on a HAL inside
// the sandbox. Scripts act on that one controller, so a test can run a script and then look at the
// controller or the HAL for its effects.
class ScriptApiTest : public HalSandbox {
 protected:
  // The order matters: the sandbox is set up before the HAL and the controller are created, and
  // the package has to be written before it is loaded and loaded before PrepareRun. The ASSERTs
  // end the setup at the first step that fails, with the controller's code in the message.
  void SetUp() override {
    HalSandbox::SetUp();
    hal_ = std::make_shared<HalAccessWin32>();
    controller_ = std::make_unique<InstallerController>(instlogic::InstallerOptions{}, hal_);
    testpackage::ScriptPackageOptions package;
    package.markers = Work() / "markers";
    ASSERT_TRUE(testpackage::WriteScriptPackage(Root() / "package.hjires", package));
    int code = 0;
    ASSERT_TRUE(controller_->LoadInstallerData(W(Root() / "package.hjires"), &code)) << code;
    ASSERT_TRUE(controller_->PrepareRun(&code)) << code;
    controller_->SetTargetFolder(W(Work() / "target"));
    std::filesystem::create_directories(Work());
  }

  // Runs the script's "check" with one argument; it raises on a failed expectation and returns
  // "ok" otherwise.
  std::string Run(const std::string& script, const std::string& argument = {}) {
    // The host lives for this call only. What a later Run in the same test can still see is what
    // the script left in the controller, the registry store or the file system.
    InstallerScriptHost host(*controller_);
    return scripttest::RunCheck(host, script, argument);
  }

  // Asks the same HAL the controller uses, so a tool placed under the returned path is where the
  // script functions look for it. A failed lookup is recorded as a test failure but does not stop
  // the test.
  std::filesystem::path SpecialFolder(int csidl) {
    CQvsStringW path;
    EXPECT_TRUE(hal_->GetSpecialFolderPath(csidl, &path));
    return U8(path);
  }

  // A stand-in tool: a shell script that writes its arguments, one a line, to `record` and exits
  // with `exitCode`.
  static void WriteTool(const std::filesystem::path& tool, const std::filesystem::path& record, int exitCode) {
    std::filesystem::create_directories(tool.parent_path());
    // Quoting "$@" keeps an argument with blanks on one line, so the record shows where each
    // argument began and ended. The record is overwritten by each call, so it holds the arguments
    // of the last one.
    testsupport::WriteFile(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                                     "'\nexit " + std::to_string(exitCode) + "\n");
    ::chmod(tool.c_str(), 0755);
  }

  // Shared with the controller, so values a test writes through it are seen by the scripts. It is
  // declared before the controller and therefore released after it.
  Ref<HalAccess> hal_;
  std::unique_ptr<InstallerController> controller_;
};

// Flushes before reading, so that lines logged just before the call are part of the text.
std::string LogText() {
  QvsLogFlush();
  return testsupport::ProcessLogText();
}

TEST_F(ScriptApiTest, ControllerAndVariables) {
  // This folder is set through a free function and not through the controller; the script reads it
  // back in its last assertion.
  instlogic::SetCustomActionExecFolder(u"/tmp/action folder");
  // Names are accepted with and without angle brackets, and a second set replaces the first:
  // "Colour" goes from "blue ;x" to "green". A feature is found by its plain name or by its path,
  // as with "Core" and "Feature/Core". The second argument of assert is the message, so a mismatch
  // shows the value that came back.
  const std::string script = R"lua(
function check(target)
  assert(Hji_SolveOutHalFolder("<TARGETDIR>/bin") == target .. "/bin", Hji_SolveOutHalFolder("<TARGETDIR>/bin"))
  assert(Hji_SolveInHalFolder("<TARGETDIR>") == target)
  assert(Hji_GetVariableValue("TARGETDIR") == target)
  assert(Hji_GetVariableValue("<TARGETDIR>") == target)
  assert(Hji_SetVariableValue("Colour", "blue ;x") == 1)
  assert(Hji_GetVariableValue("Colour") == "blue ;x")
  assert(Hji_SetVariableValue("Colour", "green") == 1)
  assert(Hji_GetVariableValue("<Colour>") == "green")
  Hji_SetRedistLastError(true, 1603)
  assert(Hji_GetRedistLastError() == 1603)
  assert(Hji_IsFeatureSelected("Core") and Hji_IsFeatureSelected("Feature/Core"))
  assert(not Hji_IsFeatureSelected("Nothing"))
  Hji_OverrideLaunchProgram("/opt/viewer", "--first run")
  Hji_EnableInstallOnFeatSel(true)
  assert(Hji_HasMadeChanges() == false)
  assert(Hji_FormatLanguage("d") == "1033" and Hji_FormatLanguage("D") == "1033")
  assert(Hji_FormatLanguage("5") == "en-US", Hji_FormatLanguage("5"))
  assert(Hji_FormatLanguage("x") == "")
  assert(Hji_GetCustomActionExecFolder() == "/tmp/action folder")
  return "ok"
end)lua";
  controller_->SetLanguageId(1033);  // as the load chooses it for an English package
  EXPECT_EQ(Run(script, (Work() / "target").string()), "ok");
  // The script's override has to arrive in the controller, where it outlives the script host that
  // made the call.
  CQvsStringW program, arguments;
  EXPECT_TRUE(controller_->GetLaunchProgramOverride(&program, &arguments));
  EXPECT_EQ(U8(program), "/opt/viewer");
  EXPECT_EQ(U8(arguments), "--first run");
  EXPECT_TRUE(controller_->IsInstallOnFeatSelEnabled());
  // With true as its first argument, Hji_SetRedistLastError stores the number it is given, here
  // 1603. The last script of this test passes false with 0 and reads back 3, so there the number
  // is not taken from the argument.
  EXPECT_EQ(controller_->GetRedistLastError(), 1603u);
  controller_->SetLanguageId(972);
  // The answer follows the controller's language at the time of the call: the same "5" gave
  // "en-US" while the language was 1033.
  EXPECT_EQ(Run("function check() return Hji_FormatLanguage('5') end"), "custm");

  // The last error of HalIn: a failed folder creation.
  EXPECT_EQ(Run(R"lua(
function check(dir)
  assert(not HalWrapper(HalIn).createDirectory(dir .. "/missing/x"))
  Hji_SetRedistLastError(false, 0)
  return tostring(Hji_GetRedistLastError())
end)lua", Work().string()), "3");
}

TEST_F(ScriptApiTest, BadArgumentsGiveTheDocumentedAnswersAndNeverRaise) {
  // Each call has too few arguments, a wrong type or a value outside the accepted set, such as 16
  // bits or runtime 3 for the assembly tools. The answer is a fixed value of the function's own
  // kind: an empty string, 0, -1 or false. Functions with two results still give both, for example
  // 0 and false. A raised error would keep the script from reaching its "ok".
  const std::string script = R"lua(
local function same(a, b, what) assert(a == b, what .. ": " .. tostring(a)) end
function check()
  same(Hji_SolveInHalFolder(), "", "solve none")
  same(Hji_SolveOutHalFolder(1, 2), "", "solve two")
  local c, ok = Hji_CheckFileVersion("x", "y", "z")
  same(c, 0, "version c") same(ok, false, "version ok")
  same(Hji_QueryProductState(), false, "product")
  local r, rok = Hji_IsOSNewerThan(true)
  same(r, 0, "newer r") same(rok, false, "newer ok")
  same(Hji_IsOSServer("yes"), false, "server")
  same(Hji_GetOSServicePack(), 0, "sp")
  same(Hji_MessageBox(), -1, "box")
  same(Hji_FormatLanguage(5), "", "language")
  same(Hji_ServiceCreate("a", "b", "c"), -1, "create few")
  same(Hji_ServiceCreate("a", "b", "SERVICE_ADAPTERX", "x", "y", "/bin/true"), -1, "create type 0")
  same(Hji_ServiceCreate("a", "b", "SERVICE_ADAPTER", "x", "y", "/bin/true", 7), -1, "create number")
  same(Hji_ServiceDelete(), -1, "delete") same(Hji_ServiceStart(1), -1, "start")
  same(Hji_ServiceStop(true), -1, "stop") same(Hji_ServiceQueryStatus(), -1, "query")
  same(Hji_ShellExecuteEx("open"), -1, "shell")
  same(Hji_CopyFileFromOutToInHal("a"), -1, "copy")
  same(Hji_GetVariableValue(), "", "get")
  same(Hji_SetVariableValue("a"), -1, "set")
  same(Hji_IsFeatureSelected(), false, "selected")
  local code, started = Hji_InstallMsi(5)
  same(code, -1, "msi code") same(started, false, "msi started")
  same(Hji_RegAsm("a.dll", 32, 3), false, "regasm runtime")
  same(Hji_UnregAsm("a.dll", 16, 4), false, "regasm bits")
  same(Hji_RegAsm("a.dll", "32", 4), false, "regasm text bits")
  Hji_SetRedistLastError("x", 1) Hji_OverrideLaunchProgram(1) Hji_EnableInstallOnFeatSel("y")
  return "ok"
end)lua";
  EXPECT_EQ(Run(script), "ok");
  CQvsStringW program, arguments;
  // The script's last line called the setters with wrong types. They return nothing to check, so
  // the proof that they were ignored is that the controller still has no override and the option
  // is still off.
  EXPECT_FALSE(controller_->GetLaunchProgramOverride(&program, &arguments));
  EXPECT_FALSE(controller_->IsInstallOnFeatSelEnabled());
}

TEST_F(ScriptApiTest, OperatingSystemAndFileVersion) {
  // Makes the HAL report version 6.1 with service pack 1, which is Windows 7 SP1, whatever system
  // the test runs on.
  SetEnv("HALCYRA_OS_VERSION", "6.1.1");
  // On 6.1 with service pack 1 the system is newer than plain "Windows 7" and equal to "Windows 7
  // Service Pack 1", but not equal to "Windows 7". The second result tells whether the question
  // could be answered: false, true is a real "no", while the unknown name gives 0, false.
  const std::string script = R"lua(
function check(file)
  local r, ok = Hji_IsOSNewerThan(false, "Windows 7")
  assert(r == true and ok == true, "newer than 7")
  r, ok = Hji_IsOSEqualTo(true, "Windows 7 Service Pack 1")
  assert(r == true and ok == true, "equal 7 sp1")
  r, ok = Hji_IsOSEqualTo(true, "Windows 7")
  assert(r == false and ok == true, "equal 7")
  r, ok = Hji_IsOSNewerThan(false, "Windows 10")
  assert(r == false and ok == true, "newer than 10")
  r, ok = Hji_IsOSEqualTo(false, "Windows XP")
  assert(r == false and ok == true, "equal xp")
  r, ok = Hji_IsOSNewerThan(false, "Windows 95 Deluxe")
  assert(r == 0 and ok == false, "unknown name")
  assert(Hji_IsOSServer(false) == false)
  assert(Hji_GetOSServicePack(true) == 1)
  local c, vok = Hji_CheckFileVersion(false, file, "1.0")
  assert(c == 0 and vok == false, "files carry no version here")
  return "ok"
end)lua";
  // The file has to exist, so that the 0 and false expected for it come from its content having no
  // version and not from a missing path.
  testsupport::WriteFile(Work() / "tool.exe", "x");
  EXPECT_EQ(Run(script, (Work() / "tool.exe").string()), "ok");
}

TEST_F(ScriptApiTest, ProductStateComesFromTheRegistryStore) {
  const CQvsStringW key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{11111111-2222-3333-4444-555555555555}";
  // The first product is written to the 32-bit view with the value 1, the second to the 64-bit
  // view with 0. Only the first may be reported as installed, so a key that merely exists is not
  // enough.
  ASSERT_TRUE(hal_->WriteRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewForce32, u"WindowsInstaller", 1));
  ASSERT_TRUE(hal_->WriteRegistryDwordValue(kHalKeyLocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{plain}",
                                            kRegViewForce64, u"WindowsInstaller", 0));
  // The last query puts "..\" in front of a product that is installed. It has to give false, so
  // the name is not followed as a path to the key.
  EXPECT_EQ(Run(R"lua(
function check()
  assert(Hji_QueryProductState("{11111111-2222-3333-4444-555555555555}") == true)
  assert(Hji_QueryProductState("{plain}") == false)
  assert(Hji_QueryProductState("{99999999-2222-3333-4444-555555555555}") == false)
  assert(Hji_QueryProductState("..\\{11111111-2222-3333-4444-555555555555}") == false)
  return "ok"
end)lua"), "ok");
}

TEST_F(ScriptApiTest, MessageBoxesAskTheMessageService) {
  auto service = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  // Answers are handed out in the order they are queued, one for each box, so this order has to
  // match the calls in the script.
  service->QueueAnswer(platform::ui::kIdOk);
  service->QueueAnswer(platform::ui::kIdNo);
  service->QueueAnswer(platform::ui::kIdCancel);
  // The service is global to the process. The previous one is kept and put back before the checks
  // below, because a failing ASSERT_EQ leaves the test at once and would skip a later restore.
  const auto previous = platform::ui::SetMessageBoxService(service);
  EXPECT_EQ(Run(R"lua(
function check()
  return Hji_MessageBox("Hello") .. "," .. Hji_MessageBox("Go on?", "mb_yesno") .. "," ..
         Hji_MessageBox("Retry?", "MB_RETRYCANCEL")
end)lua"), std::to_string(platform::ui::kIdOk) + "," + std::to_string(platform::ui::kIdNo) + "," +
                 std::to_string(platform::ui::kIdCancel));
  platform::ui::SetMessageBoxService(previous);
  const auto boxes = service->Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, u"Halcyra Installer");
  EXPECT_EQ(boxes[0].text, u"Hello");
  EXPECT_EQ(boxes[0].style, platform::ui::kMbOk);
  // Boxes that ask a question get the question icon added to the style named by the script, while
  // the box without a style is a plain OK box. The lower-case "mb_yesno" shows that style names
  // are matched without regard to case.
  EXPECT_EQ(boxes[1].style, platform::ui::kMbYesNo | platform::ui::kMbIconQuestion);
  EXPECT_EQ(boxes[2].style, platform::ui::kMbRetryCancel | platform::ui::kMbIconQuestion);
}

TEST_F(ScriptApiTest, ServicesLiveInTheServiceTableAndRunTheirProgram) {
  // Status 1 is stopped, 4 is running and -3 means there is no such service. The two type flags
  // are combined in the stored value: 16 for an own process plus 256 for interactive gives 272.
  // Creating the same name twice gives 0 and leaves the first entry as it was, which the values
  // read afterwards confirm. The service is still running when check returns, and the function
  // later picks up from there.
  const std::string script = R"lua(
local function same(a, b, what) assert(a == b, what .. ": " .. tostring(a)) end
function check(marker)
  same(Hji_ServiceQueryStatus("HalSvc"), -3, "query before")
  same(Hji_ServiceCreate("HalSvc", "Halcyra service", "SERVICE_WIN32_OWN_PROCESS|SERVICE_INTERACTIVE_PROCESS",
                         "SERVICE_DEMAND_START", "SERVICE_ERROR_NORMAL",
                         "/bin/sh -c \"touch '" .. marker .. "'; exec sleep 60\"", "", ".\\svcuser", "S3cret-Pa55"),
       1, "create")
  same(Hji_ServiceCreate("HalSvc", "again", "SERVICE_WIN32_OWN_PROCESS", "SERVICE_DEMAND_START", "SERVICE_ERROR_NORMAL",
                         "/bin/true"), 0, "create twice")
  local h = HalWrapper(HalIn)
  local key = "SYSTEM\\CurrentControlSet\\Services\\HalSvc"
  same(h.readRegistryDwordValue("HKEY_LOCAL_MACHINE", key, "DEFAULT", "Type"), 272, "type")
  same(h.readRegistryDwordValue("HKEY_LOCAL_MACHINE", key, "DEFAULT", "Start"), 3, "start type")
  same(h.readRegistryDwordValue("HKEY_LOCAL_MACHINE", key, "DEFAULT", "ErrorControl"), 1, "error control")
  same(h.readRegistryStringValue("HKEY_LOCAL_MACHINE", key, "DEFAULT", "ObjectName"), ".\\svcuser", "account")
  same(Hji_ServiceQueryStatus("HalSvc"), 1, "stopped")
  same(Hji_ServiceStop("HalSvc"), 1, "stop a stopped service")
  same(Hji_ServiceStart("HalSvc"), 1, "start")
  same(Hji_ServiceQueryStatus("HalSvc"), 4, "running")
  same(Hji_ServiceStart("HalSvc"), 0, "start twice")
  return "ok"
end
function later()
  local function same(a, b, what) assert(a == b, what .. ": " .. tostring(a)) end
  same(Hji_ServiceQueryStatus("HalSvc"), 4, "still running")
  same(Hji_ServiceStop("HalSvc"), 1, "stop")
  same(Hji_ServiceQueryStatus("HalSvc"), 1, "stopped again")
  same(Hji_ServiceStart("HalSvc"), 1, "start again")
  same(Hji_ServiceDelete("HalSvc"), 1, "delete running")
  same(Hji_ServiceQueryStatus("HalSvc"), -3, "gone")
  same(Hji_ServiceDelete("HalSvc"), -3, "delete missing")
  same(Hji_ServiceStart("..\\HalSvc"), -3, "no path names")
  return "ok"
end)lua";
  const auto marker = Work() / "started";
  EXPECT_EQ(Run(script, marker.string()), "ok");
  // The service's program runs: it leaves its marker (waited for), and is then stopped.
  for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) ::usleep(10000);
  // Start does not wait for the program's work, hence the poll of up to 3000 times 10 ms, about 30
  // seconds. The marker has to be there before the next script stops the service.
  EXPECT_TRUE(std::filesystem::exists(marker));
  // Run calls the function named check, so the appended line redirects it to later. The new script
  // host still finds the service running, because its state is kept outside the host.
  EXPECT_EQ(Run(script + "\ncheck = later", marker.string()), "ok");
  const std::string log = LogText();
  EXPECT_NE(log.find("Create service succeeded: HalSvc"), std::string::npos);
  EXPECT_EQ(log.find("S3cret-Pa55"), std::string::npos) << "the service password reached the log";
  // Nor is it kept in the registry store.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
    // The iterator also yields directories, which cannot be read as files.
    if (!entry.is_regular_file()) continue;
    const std::string bytes = testsupport::ReadFile(entry.path());
    EXPECT_EQ(bytes.find("S3cret-Pa55"), std::string::npos) << entry.path();
    const std::u16string wide = u"S3cret-Pa55";
    // The same text is searched for as UTF-16, since a store that keeps wide strings would not
    // match the narrow search: 11 characters become 22 bytes.
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2)), std::string::npos)
        << entry.path();
  }
}

TEST_F(ScriptApiTest, ServiceOfAReusedProcessIdIsNotStopped) {
  // A recorded process whose start time does not match is some other process: never signalled.
  instlogic::ServiceTable table(*hal_);
  instlogic::ServiceRecord record;
  record.name = u"Stale";
  record.type = 16;
  record.programPath = u"/bin/true";
  // Creating the record through the table makes the service's key, which the test then opens to
  // add the process values by hand.
  ASSERT_EQ(table.Create(record), 1);
  HalKey key = 0;
  ASSERT_TRUE(hal_->RegOpenKey(kHalKeyLocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\Stale", kRegViewDefault,
                               kRegModeWrite, &key));
  // The test's own id is certain to belong to a living process, so only the start time can tell
  // the table that it is not the service. A signal sent by mistake would hit the test itself.
  const uint32_t self = static_cast<uint32_t>(::getpid());
  ASSERT_TRUE(hal_->RegSetValue(key, u"ProcessId", kRegDword, reinterpret_cast<const uint8_t*>(&self), sizeof self));
  const std::u16string start = u"12345";
  // The size is in bytes and includes the terminating null: 5 digits plus 1, times 2, is 12.
  ASSERT_TRUE(hal_->RegSetValue(key, u"ProcessStart", kRegSz, reinterpret_cast<const uint8_t*>(start.c_str()),
                                static_cast<uint32_t>((start.size() + 1) * 2)));
  hal_->RegCloseKey(key);
  EXPECT_EQ(table.QueryState(u"Stale"), instlogic::kServiceStopped);
  // Stopping a service that counts as stopped is a success, so 1 is expected although nothing was
  // signalled.
  EXPECT_EQ(table.Stop(u"Stale"), 1);  // and this process is still alive to say so
}

TEST_F(ScriptApiTest, WindowsInstallerAndAssemblyRegistrationRunTheTargetsTools) {
  const auto msiRecord = Work() / "msiexec.args";
  // The exit code 3 is chosen to be recognisable: the script has to get it back as the first
  // result, with true as the second because the program did start.
  WriteTool(SpecialFolder(kCsidlSystem) / "msiexec.exe", msiRecord, 3);
  const auto regAsmRecord = Work() / "regasm.args";
  // Only the 64-bit tool of runtime 2 is put in place. The script's call for 32 bits and runtime 4
  // therefore finds no program and returns false.
  WriteTool(SpecialFolder(kCsidlWindows) / "Microsoft.NET" / "Framework64" / "v2.0.50727" / "RegAsm.exe", regAsmRecord, 0);
  instlogic::SetCustomActionExecFolder(u"/tmp/ca");
  EXPECT_EQ(Run(R"lua(
function check()
  local code, started = Hji_InstallMsi("sub/pkg.msi", false, true)
  assert(code == 3 and started == true, tostring(code))
  assert(Hji_RegAsm("<TARGETDIR>/lib.dll", 64, 2) == true)
  assert(Hji_RegAsm("lib.dll", 32, 4) == false, "no 32-bit tool")
  return "ok"
end)lua"), "ok");
  // The relative package path is joined to the action folder and written with backslashes:
  // "/tmp/ca" and "sub/pkg.msi" become "\tmp\ca\sub\pkg.msi". The arguments false and true lead to
  // /x and /q.
  EXPECT_EQ(testsupport::ReadFile(msiRecord), "/x\n\\tmp\\ca\\sub\\pkg.msi\n/q\n");
  // The placeholder is replaced by the target folder before the tool is started. The later 32-bit
  // call ran no tool, so the record still shows the first one.
  EXPECT_EQ(testsupport::ReadFile(regAsmRecord), (Work() / "target").string() + "/lib.dll\n/tlb\n/codebase\n/silent\n");
  const std::string log = LogText();
  EXPECT_NE(log.find("REGASM: "), std::string::npos);
  EXPECT_NE(log.find("/tlb /codebase /silent"), std::string::npos);
}

TEST_F(ScriptApiTest, ShellAndCopies) {
  const auto marker = Work() / "ran";
  // The blank in the name checks that the path reaches the system as one piece and is not split
  // into a program and an argument.
  const auto program = Work() / "run me.sh";
  testsupport::WriteFile(program, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  ::chmod(program.c_str(), 0755);
  testsupport::WriteFile(Work() / "source.txt", "payload");
  // Only the "open" verb is expected to work on the script; "print" gives 0. The copies form a
  // chain from source.txt over in.txt to out.txt, so the final content proves both directions. A
  // missing source gives 0 and no error is raised.
  EXPECT_EQ(Run(R"lua(
function check(dir)
  assert(Hji_ShellExecuteEx("open", dir .. "/run me.sh") == 1)
  assert(Hji_ShellExecuteEx("print", dir .. "/run me.sh") == 0)
  assert(Hji_CopyFileFromOutToInHal(dir .. "/source.txt", dir .. "/in.txt") == 1)
  assert(Hji_CopyFileFromInToOutHal(dir .. "/in.txt", dir .. "/out.txt") == 1)
  assert(Hji_CopyFileFromInToOutHal(dir .. "/none.txt", dir .. "/x.txt") == 0)
  return "ok"
end)lua", Work().string()), "ok");
  EXPECT_EQ(testsupport::ReadFile(Work() / "out.txt"), "payload");
  for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i) ::usleep(10000);
  // The return value 1 only says that the program was started, so its marker is polled for, up to
  // about 30 seconds, before this check.
  EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
