// The elevated helper as a separate process of the real installer: started through an elevation
// command (here one that runs it unelevated), talked to over its channel, refusing strangers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "ElevatedHelperClient.h"
#include "HalAccessLocal.h"
#include "PackageScriptSteps.h"
#include "ScriptPackage.h"
#include "InstallerSandbox.h"
#include "Sha1.h"
#include "qvs_log.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace fs = std::filesystem;

namespace {

// Points this process (and so the helper it starts) at the sandbox's folders while it lives.
class SandboxEnvironment {
 public:
  // The earlier values are remembered by Set, so the variables go back to what the test program
  // had when this object ends. It must be made before the helper is started, because a started
  // process takes its environment from this one at that moment.
  explicit SandboxEnvironment(const installertest::InstallerSandbox& box) {
    Set("HALCYRA_SYSTEM_ROOT", box.SystemRoot());
    Set("HOME", box.Root() / "home");
    Set("TMPDIR", box.Root() / "runtime");
    Set("XDG_RUNTIME_DIR", box.Root() / "runtime");
  }
  ~SandboxEnvironment() {
    // A variable that was absent before is removed again, not left as an empty string; the two are
    // different to code that calls getenv.
    for (const auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const fs::path& value) {
    const char* old = std::getenv(name.c_str());
    // Only the value from before the first Set of a name is kept. Setting
    // HALCYRA_ELEVATION_COMMAND twice still restores what was there at the start. The text is
    // copied here because setenv may invalidate the pointer getenv returned.
    if (!m_saved.count(name)) m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

CQvsStringW W(const std::string& s) { return CQvsStringW(std::u16string_view(platform::text::U16(s))); }

std::string Sha1Hex(const std::string& bytes) {
  // The 20 is the length of a SHA-1 digest in bytes. The length passed to Update is 32 bits wide,
  // which is ample for the short scripts hashed here.
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
  return platform::text::U8(sha.FinalHex(20).View());
}

std::string LogText() {
  // Lines still waiting in the logger would be missing from the text, so they are written out
  // first.
  QvsLogFlush();
  return testsupport::ProcessLogText();
}

// The helper is a process of its own, so what it logs is looked for in the log files below the
// sandbox and not in this process's text. Directory order is unspecified, so callers may only ask
// whether a line is present, not which came first.
std::string AllLogs(const installertest::InstallerSandbox& box) {
  std::string text;
  for (const auto& e : fs::recursive_directory_iterator(box.Root()))
    if (e.is_regular_file() && e.path().string().find(".log.txt") != std::string::npos) text += testsupport::ReadFile(e.path());
  return text;
}

TEST(HelperProcessTest, RequestsStatusAndResultsAcrossProcessesAndAStrangerIsRefused) {
  // The wrapper's stranger is a python3 script. Without the tool no foreign connection would be
  // made, so the test fails here instead of passing on less.
  ASSERT_TRUE(testsupport::HaveTool("python3"));
  installertest::InstallerSandbox box;
  SandboxEnvironment environment(box);
  // The elevation command first lets a stranger connect to the channel and forge a result, then
  // runs the helper in its own place (so the helper keeps the started process's id).
  const fs::path wrapper = box.Root() / "elevate.sh";
  // The third argument is the channel's path, and the stranger has sent its message before exec
  // runs. The helper's own connection therefore comes after the forged one. Without exec the shell
  // would keep the started process's id and the helper would get another.
  testsupport::WriteFile(wrapper,
                         "#!/bin/sh\n"
                         "python3 -c 'import socket,sys\n"
                         "s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)\n"
                         "s.connect(sys.argv[1])\n"
                         "s.send(\"6;0\".encode(\"utf-16-le\"))' \"$3\"\n"
                         "exec \"$@\"\n");
  ::chmod(wrapper.c_str(), 0755);
  environment.Set("HALCYRA_ELEVATION_COMMAND", wrapper);

  instlogic::InstallerController controller(instlogic::InstallerOptions{}, std::make_shared<HalAccessWin32>());
  {
    // The inner scope ends the helper's client before the log files are read below.
    instlogic::ElevatedHelperClient helper(controller);
    helper.SetProgram(platform::text::U16(INSTALLER_PROGRAM));
    ASSERT_TRUE(helper.EnsureStarted());
    // EnsureStarted has succeeded although the stranger came first, so refusing a connection must
    // not end the wait for the right one.
    EXPECT_NE(LogText().find("A process other than the elevated helper connected to its channel; refused"), std::string::npos);

    ASSERT_TRUE(helper.SendRequest(2));
    EXPECT_EQ(helper.GetLastResult(), 0);  // idle
    ASSERT_TRUE(helper.RunSetup(CQvsStringW(), CQvsStringW()));
    EXPECT_EQ(helper.GetLastResult(), 300);

    // The semicolon is the separator seen in the forged message above. A folder name holding one
    // shows that a path crosses the channel whole.
    const fs::path folder = box.Root() / "redist;1";
    fs::create_directories(folder);
    // The script writes into the folder it is handed, so the file "done" proves both that it ran
    // and that the path arrived unchanged.
    const std::string script = "function setup(folder) f = io.open(folder .. '/done', 'w') f:close() return '1' end";
    testsupport::WriteFile(folder / "setup.lua", script);
    // RunSetup takes the hash of the script's exact bytes along with the folder.
    ASSERT_TRUE(helper.RunSetup(W(folder.string()), W(Sha1Hex(script))));
    EXPECT_EQ(helper.GetLastResult(), 1);  // a restart is needed: not flattened
    EXPECT_TRUE(fs::exists(folder / "done"));

    const fs::path failing = box.Root() / "failing";
    fs::create_directories(failing);
    // The script runs in the helper's process, yet the 3010 it records is read from this process's
    // controller below. The error has to travel back beside the result, which is 204 and not the
    // script's own -1.
    const std::string failure = "function setup() Hji_SetRedistLastError(true, 3010) return '-1' end";
    testsupport::WriteFile(failing / "setup.lua", failure);
    ASSERT_TRUE(helper.RunSetup(W(failing.string()), W(Sha1Hex(failure))));
    EXPECT_EQ(helper.GetLastResult(), 204);
    EXPECT_EQ(controller.GetRedistLastError(), 3010u);

    // One added space gives another hash, so the unchanged script no longer matches what was
    // announced. "done" exists from the earlier run and can't tell whether it ran again; the log
    // line checked at the end does.
    ASSERT_TRUE(helper.RunSetup(W(folder.string()), W(Sha1Hex(script + " "))));
    EXPECT_EQ(helper.GetLastResult(), 204);
    // The channel must still work after two failed setups.
    EXPECT_TRUE(helper.Stop());
  }
  EXPECT_NE(AllLogs(box).find("Refused to run"), std::string::npos);
}

// The elevation command runs the helper by its path as root: a program that another user could
// replace there (its folder theirs or open to them, the file a link or writable by them) is
// never handed to it; a private copy is.
TEST(HelperProcessTest, OnlyAProgramNobodyElseCanReplaceIsElevated) {
  installertest::InstallerSandbox box;
  SandboxEnvironment environment(box);
  const fs::path marker = box.Root() / "elevated";
  const fs::path wrapper = box.Root() / "elevate.sh";
  // The command appends its first argument, the program's path, before running it. The marker thus
  // exists only once the command has been called, and has one line for each call.
  testsupport::WriteFile(wrapper, "#!/bin/sh\necho \"$1\" >> '" + marker.string() + "'\nexec \"$@\"\n");
  ::chmod(wrapper.c_str(), 0755);
  environment.Set("HALCYRA_ELEVATION_COMMAND", wrapper);

  // The modes are set with chmod after creation, because the umask would take bits away: under 022
  // a folder asked for as 0777 would become 0755.
  auto copyInto = [&](const fs::path& folder, mode_t folderMode, mode_t fileMode) {
    fs::create_directories(folder);
    EXPECT_EQ(::chmod(folder.c_str(), folderMode), 0);
    const fs::path program = folder / "installer";
    fs::copy_file(INSTALLER_PROGRAM, program, fs::copy_options::overwrite_existing);
    EXPECT_EQ(::chmod(program.c_str(), fileMode), 0);
    return program;
  };
  const fs::path theirs = copyInto(box.Root() / "theirs", 0755, 0755);
  // Only the folder changes its owner; the program in it still belongs to the test's user. Giving
  // a folder away needs root, and without it the case would prove nothing.
  ASSERT_EQ(::chown(theirs.parent_path().c_str(), 65534, 65534), 0);
  const fs::path linked = box.Root() / "linked" / "installer";
  fs::create_directories(linked.parent_path());
  // The link leads to the real program, which passes the check further down, so the link itself is
  // the only ground for refusal.
  fs::create_symlink(INSTALLER_PROGRAM, linked);
  struct Case {
    const char* what;
    fs::path program;
    const char* reason;
  };
  const Case cases[] = {
      {"in a folder of another user", theirs, "another user can change"},
      {"in a folder everyone may write", copyInto(box.Root() / "open", 0777, 0755), "another user can change"},
      {"writable by everyone", copyInto(box.Root() / "writable", 0755, 0757), "another user owns or may change"},
      {"a link at its name", linked, "not a regular file"},
  };
  instlogic::InstallerController controller(instlogic::InstallerOptions{}, std::make_shared<HalAccessWin32>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    instlogic::ElevatedHelperClient helper(controller);
    helper.SetProgram(platform::text::U16(c.program.string()));
    helper.SetWaitLimit(20000);
    EXPECT_FALSE(helper.EnsureStarted());
    // The marker is shared by the cases and is not removed between them, so its absence covers the
    // earlier ones as well.
    EXPECT_FALSE(fs::exists(marker));
    const std::string log = LogText();
    // The log grows from case to case, so the last matching line is taken and the reason is
    // searched from there on. The first two cases have the same reason, and a search from the
    // beginning could find the wrong one.
    const size_t line = log.rfind("The elevated helper was not started: " + c.program.string());
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.find(c.reason, line), std::string::npos) << log.substr(line);
  }

  const fs::path own = copyInto(box.Root() / "own", 0755, 0755);
  {
    instlogic::ElevatedHelperClient helper(controller);
    helper.SetProgram(platform::text::U16(own.string()));
    EXPECT_TRUE(helper.EnsureStarted());
    EXPECT_TRUE(helper.Stop());
  }
  // Exactly one line: the command ran once, for the private copy, and for none of the refused
  // programs.
  EXPECT_EQ(testsupport::ReadFile(marker), own.string() + "\n");

  // The program this process runs, replaced at its path by another file (a "mv" over it), is no
  // longer ours.
  struct stat running {};
  ASSERT_EQ(::stat(INSTALLER_PROGRAM, &running), 0);
  std::string reason;
  EXPECT_TRUE(instlogic::CheckProgramToElevate(INSTALLER_PROGRAM, &running, &reason)) << reason;
  // The copy in "own" has the same bytes and was accepted above, but it is another file than the
  // one described by `running`. Equal content is not enough.
  EXPECT_FALSE(instlogic::CheckProgramToElevate(own.string(), &running, &reason));
  EXPECT_NE(reason.find("no longer the program this process runs"), std::string::npos) << reason;
}

TEST(HelperProcessTest, TheHelperServesOnlyTheInstallerThatStartedIt) {
  installertest::InstallerSandbox box;
  SandboxEnvironment environment(box);
  const fs::path folder = box.Root() / "runtime" / "channel-test";
  fs::create_directories(folder);
  const std::string path = (folder / "channel").string();
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that a zero byte from the initialised struct ends
  // it. A sandbox below a very long temporary folder fails here instead of binding a cut-off name.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening before the program starts lets the kernel queue its connection. The test can then
  // wait for the program's end and accept afterwards.
  ASSERT_EQ(::listen(listener, 4), 0);
  // Started by a shell, not by this process: this process is a stranger to it.
  const auto run = testsupport::RunTool({"sh", "-c", "\"$0\" admin_stub_mode \"$1\"; echo exit=$?", INSTALLER_PROGRAM, path});
  EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output;
  const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(connection, 0);
  char byte = 0;
  // Zero means the other end closed with nothing left to read; a message sent before closing would
  // have given 1 here.
  EXPECT_EQ(::recv(connection, &byte, 1, 0), 0);  // closed without a word
  ::close(connection);
  ::close(listener);
  EXPECT_NE(AllLogs(box).find("The elevated helper found no installer that started it"), std::string::npos);
}

TEST(HelperProcessTest, ARedistributableOfThePackageIsSetUpInTheHelper) {
  installertest::InstallerSandbox box;
  SandboxEnvironment environment(box);
  // env runs its arguments as a command, so it serves as an elevation command that changes no
  // rights.
  environment.Set("HALCYRA_ELEVATION_COMMAND", "/usr/bin/env");
  testpackage::ScriptPackageOptions options;
  options.markers = box.Root() / "markers";
  options.setupResult = "1";
  fs::create_directories(options.markers);
  ASSERT_TRUE(testpackage::WriteScriptPackage(box.PackagePath(), options));
  instlogic::InstallerController controller(instlogic::InstallerOptions{}, std::make_shared<HalAccessWin32>());
  int code = 0;
  ASSERT_TRUE(controller.LoadInstallerData(W(box.PackagePath().string()), &code)) << code;
  ASSERT_TRUE(controller.PrepareRun(&code)) << code;
  {
    instlogic::PackageScriptSteps steps(controller);
    // Without this the setup could run in this process, and the results below would say nothing
    // about the helper. IsConnected confirms that one was used.
    steps.GetRedistributables().SetAlwaysUseHelper(true);
    steps.GetRedistributables().GetHelper().SetProgram(platform::text::U16(INSTALLER_PROGRAM));
    EXPECT_EQ(steps.InstallRedistributables(), 1);  // the script asked for a restart
    EXPECT_TRUE(steps.GetRedistributables().GetHelper().IsConnected());
  }
  EXPECT_TRUE(fs::exists(options.markers / "vcrt-installed"));
  const std::string trace = testsupport::ReadFile(options.markers / "trace");
  // rfind from position 0 tests for a prefix: the check must be traced before the setup, while the
  // text after "setup " is left open.
  EXPECT_EQ(trace.rfind("check 0\nsetup ", 0), 0u) << trace;
}

}  // namespace
