// The update checker against stand-in installers (small shell scripts that answer like the
// installer's update check); the real installer answers in the installer's own tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "testsupport.h"
#include "update_checker.h"
#include "update_results.h"
#include "utf.h"

using namespace office_update;
namespace fs = std::filesystem;

namespace {

// Collects the checker's reports, which arrive on its worker thread, and lets the test thread wait
// for them. The mutex guards the list, and reports are kept in order of arrival so that a test can
// ask for a particular one.
class Receiver : public UpdateCheckReceiver {
 public:
  void OnUpdateFound(bool userRequested, bool found) override { Put(found ? "found" : "nothing", userRequested); }
  void OnUpdateError(bool userRequested) override { Put("error", userRequested); }
  // The one report of a check.
  // The n-th report (from 1).
  std::string Wait(size_t n = 1) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is tested before sleeping, so a report that came before this call is not
    // missed. After 60 seconds the wait gives up and "none" is returned, which fails the
    // comparison in the test instead of hanging it.
    m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_reports.size() >= n; });
    return m_reports.size() >= n ? m_reports[n - 1] : "none";
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports.size();
  }
  // The flag of the latest report. It is read without the lock, so a test looks at it only after
  // Wait has returned and while no further report is due.
  bool userRequested = false;

 private:
  void Put(const std::string& what, bool user) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reports.push_back(what);
    userRequested = user;
    m_changed.notify_all();
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_reports;
};

// An installation folder whose "_install.xml" names a script with this body; the script's last
// argument is the result folder ("$dir"), and it records its arguments in "args".
struct FakeInstallation {
  // The script writes its arguments first, one to a line, and then runs an empty loop over them,
  // which leaves the last one in $dir. The body comes after both, so whatever it does, the
  // arguments are already on disk.
  explicit FakeInstallation(const std::string& body) {
    fs::create_directories(dir / "program");
    fs::create_directories(dir / "common");
    const fs::path script = dir / "program" / "setup";
    testsupport::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir / "args").string() +
                                       "\"\nfor dir in \"$@\"; do :; done\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    testsupport::WriteFile(dir / "program" / "_install.xml", "<data><Path>" + script.string() + "</Path></data>");
  }
  UpdateCheckerSettings Settings(uint32_t timeoutMs = kDefaultCheckTimeoutMs) const {
    return {(dir / "program").string(), (dir / "common").string(), timeoutMs};
  }
  // The list is empty until the script has started and can be short while it is still writing, so
  // a caller that polls has to check the number of lines.
  std::vector<std::string> Arguments() const {
    std::vector<std::string> lines;
    std::ifstream in(dir / "args");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  testsupport::TempDir dir;
};

// Leaves a result with one feature and one new version and ends with status 3. The tests expect
// this to be reported as "found", so a non-zero status does not by itself make a check fail.
const char* kFoundScript =
    "printf '<data><feature name=\"Feature/Core\" desc=\"d\" digest=\"AA\" timestamp=\"5\" change-type=\"newinstalled\"/>"
    "<newversion ver=\"2.0\">notes</newversion></data>' > \"$dir/update_info.xml\"\nexit 3";

}  // namespace

TEST(UpdateChecker, ReportsWhatTheInstallerFoundAndKeepsIt) {
  FakeInstallation installation(kFoundScript);
  // The receiver is declared before the checker and so destroyed after it; the checker holds a
  // pointer to it and may still report until its own destructor has finished.
  Receiver receiver;
  UpdateChecker checker(installation.Settings(), &receiver);
  EXPECT_EQ(platform::text::Utf16ToUtf8(checker.GetInstallerPath()), (installation.dir / "program" / "setup").string());
  checker.Start(true);
  EXPECT_EQ(receiver.Wait(), "found");
  EXPECT_TRUE(receiver.userRequested);
  const UpdateCheckResults results = checker.GetResult();
  ASSERT_EQ(results.featureUpdates.size(), 1u);
  EXPECT_EQ(results.featureUpdates[0].name, u"Feature/Core");
  ASSERT_EQ(results.newVersions.size(), 1u);
  EXPECT_EQ(results.newVersions[0].GetVersionText(), u"2.0");
  // The command is an argument list; the result folder is gone once the report is made.
  const std::vector<std::string> args = installation.Arguments();
  // Three arguments, because this installation has no redirect file: the two fixed words and then
  // the result folder.
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "silent_mode");
  EXPECT_EQ(args[1], "check_for_updates");
  while (checker.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(fs::exists(args[2]));
}

TEST(UpdateChecker, NothingFoundKeepsTheEarlierResults) {
  // The first run finds something, every later one nothing.
  FakeInstallation installation(std::string("if [ -e \"$0.done\" ]; then printf '<data/>' > \"$dir/update_info.xml\"; exit 0; fi\n"
                                            "touch \"$0.done\"\n") + kFoundScript);
  Receiver receiver;
  UpdateChecker checker(installation.Settings(), &receiver);
  checker.Start(false);
  EXPECT_EQ(receiver.Wait(1), "found");
  EXPECT_FALSE(receiver.userRequested);
  while (checker.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The first run left its marker file beside the script, so this one writes an empty data element
  // and exits with 0.
  checker.Start(false);
  EXPECT_EQ(receiver.Wait(2), "nothing");
  EXPECT_EQ(checker.GetResult().featureUpdates.size(), 1u);
}

TEST(UpdateChecker, ItsReceiverMayStartTheNextCheck) {
  // Each report starts the next check from the worker thread, three checks in all; the checker
  // is then destroyed while the last one may still be collecting its worker.
  class Chaining : public Receiver {
   public:
    void OnUpdateFound(bool userRequested, bool found) override {
      // The report is recorded before the count is looked at, so the count includes the current
      // one. Reports one and two start another check with the flag turned round, and report three
      // starts none.
      Receiver::OnUpdateFound(userRequested, found);
      if (Count() < 3) checker->Start(!userRequested);
    }
    UpdateChecker* checker = nullptr;
  };
  FakeInstallation installation(kFoundScript);
  Chaining receiver;
  {
    UpdateChecker checker(installation.Settings(), &receiver);
    receiver.checker = &checker;
    checker.Start(true);
    EXPECT_EQ(receiver.Wait(3), "found");
    EXPECT_TRUE(receiver.userRequested);  // true, false, true: each check kept its own flag
  }
  // Counted after the checker has been destroyed, so a surplus fourth report could not slip in
  // later unnoticed.
  EXPECT_EQ(receiver.Count(), 3u);
}

TEST(UpdateChecker, FailuresAreReportedWithAText) {
  // The broken result is well-formed XML, but its feature carries nothing except a name, so it is
  // the content that is refused. The last case removes the pointer file, which leaves the checker
  // without an installer path.
  const struct {
    const char* what;
    std::string script;
    bool installer;
  } cases[] = {
      {"no result file", "exit 0", true},
      {"a broken result file", "printf '<data><feature name=\"x\"/></data>' > \"$dir/update_info.xml\"", true},
      {"no installer", "", false},
  };
  for (const auto& c : cases) {
    FakeInstallation installation(c.script);
    if (!c.installer) fs::remove(installation.dir / "program" / "_install.xml");
    Receiver receiver;
    UpdateChecker checker(installation.Settings(), &receiver);
    checker.Start(true);
    EXPECT_EQ(receiver.Wait(), "error") << c.what;
    EXPECT_FALSE(checker.GetErrorText().empty()) << c.what;
  }
}

TEST(UpdateChecker, TimeOutAndCancelEndTheInstallerAndRemoveTheFolder) {
  // With exec the sleep takes over the shell's process, so ending that one process ends the sleep
  // too and no child is left running. The pid file appears after the arguments have been written
  // and shows that the script is under way.
  FakeInstallation installation("echo $$ > \"$dir/pid\"\nexec sleep 600");
  {
    Receiver receiver;
    // A limit of 300 ms against a sleep of 600 seconds makes the time-out certain without slowing
    // the test.
    UpdateChecker checker(installation.Settings(300), &receiver);
    checker.Start(true);
    EXPECT_EQ(receiver.Wait(), "error");
    EXPECT_EQ(checker.GetErrorText(), GetInternetErrorText(platform::kErrorWaitTimeout));
    while (checker.IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(fs::exists(installation.Arguments().at(2)));
  }
  Receiver receiver;
  std::string folder;
  {
    UpdateChecker checker(installation.Settings(), &receiver);
    checker.Start(true);
    // Wait until the stand-in runs, then destroy the checker while it waits.
    for (int i = 0; i < 6000 && (folder.empty() || !fs::exists(folder + "/pid")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto args = installation.Arguments();
      // The script may still be writing the file, so the folder is taken only when all three
      // arguments are there. The loop gives up after 6000 turns of 10 ms, about a minute.
      if (args.size() == 3) folder = args[2];
    }
    ASSERT_TRUE(fs::exists(folder + "/pid"));
  }
  // Destroying the checker during a check ends it without any report, unlike the time-out above,
  // which is reported as an error.
  EXPECT_EQ(receiver.Count(), 0u);
  EXPECT_FALSE(fs::exists(folder));
}

TEST(UpdateChecker, RedirectAddressOnlyWhenItIsAWebAddress) {
  testsupport::TempDir dir;
  EXPECT_EQ(ReadRedirectAddress(dir.path().string()), u"");
  // The scheme is matched without regard to case and must be http or https, a host has to follow
  // it, and a blank or a quotation mark anywhere refuses the whole address. A refused address
  // reads the same as none at all: an empty text.
  const struct {
    const char* value;
    const char16_t* expected;
  } cases[] = {
      {"https://updates.example.com/bulletin.xml", u"https://updates.example.com/bulletin.xml"},
      {"HTTP://10.0.0.1:8080/b", u"HTTP://10.0.0.1:8080/b"},
      {"", u""},
      {"file:///etc/passwd", u""},
      {"http://host/a b", u""},
      {"http://host/\" evil", u""},
      {"http:///nohost", u""},
      {"ftp://host/x", u""},
  };
  // At 12 + 260 = 272 characters this address is well-formed otherwise, so its length is the one
  // reason to refuse it.
  const std::string longAddress = "http://host/" + std::string(260, 'a');
  for (const auto& c : cases) {
    testsupport::WriteFile(dir / "redirect_update.ini", std::string("[UpdateServer]\r\nURL=") + c.value + "\r\n");
    EXPECT_EQ(ReadRedirectAddress(dir.path().string()), c.expected) << c.value;
  }
  testsupport::WriteFile(dir / "redirect_update.ini", "[UpdateServer]\r\nURL=" + longAddress + "\r\n");
  EXPECT_EQ(ReadRedirectAddress(dir.path().string()), u"");
  EXPECT_EQ(BuildCheckArguments(u"/i", u"http://h/b", "/t/"),
            (std::vector<std::u16string>{u"/i", u"override_live_update_url", u"http://h/b", u"silent_mode", u"check_for_updates", u"/t/"}));
  // Without a redirect both the option word and its address are left out, which takes the list
  // from six entries to four.
  EXPECT_EQ(BuildCheckArguments(u"/i", u"", "/t/").size(), 4u);
}

TEST(UpdateChecker, ExitCodesAboveSixteenBitsAreErrors) {
  // The whole value is compared, not its separate bits: 0x88000000 combines two listed codes yet
  // gets the general error 0x80041C06, as do 0x10000 and 0.
  const std::pair<uint32_t, uint32_t> table[] = {{0x08000000, 0x80041C01}, {0x10000000, 0x80041C02}, {0x20000000, 0x80041C03},
                                                 {0x40000000, 0x80041C04}, {0x80000000, 0x80041C05}, {0x88000000, 0x80041C06},
                                                 {0x10000, 0x80041C06}, {0, 0x80041C06}};
  for (const auto& [exitCode, error] : table) EXPECT_EQ(MapUpdateExitCode(exitCode), error) << std::hex << exitCode;
}

// The installer pointer names a program the client starts and the redirect sends the check
// elsewhere: both are taken only from a file nobody but root or the user could have changed.
TEST(UpdateChecker, PointerAndRedirectFilesThatOthersCouldChangeAreIgnored) {
  testsupport::TempDir dir;
  const fs::path good = dir / "good";
  fs::create_directories(good);
  testsupport::WriteFile(good / "_install.xml", "<data><Path>/opt/halcyra/setup</Path></data>");
  testsupport::WriteFile(good / "redirect_update.ini", "[UpdateServer]\r\nURL=http://h/b\r\n");
  // The mode is set explicitly because the one a new file gets depends on the umask of whoever
  // runs the test.
  for (const char* name : {"_install.xml", "redirect_update.ini"}) fs::permissions(good / name, fs::perms(0644));
  std::u16string path;
  // Reading the good files first proves that their content is acceptable, so each refusal below
  // comes from the file's mode, owner or kind.
  ASSERT_EQ(ReadInstallerPath((good / "_install.xml").string(), &path), kReadOk);
  ASSERT_EQ(ReadRedirectAddress(good.string()), u"http://h/b");

  // Each entry builds a refused variant of a good file. The pipe has no writer, so a reader that
  // opened it in the ordinary blocking way would hang here.
  const struct {
    const char* what;
    std::function<void(const fs::path& file, const fs::path& original)> make;
  } cases[] = {
      {"writable by the group", [](const fs::path& f, const fs::path& o) { fs::copy_file(o, f); fs::permissions(f, fs::perms(0664)); }},
      {"writable by others", [](const fs::path& f, const fs::path& o) { fs::copy_file(o, f); fs::permissions(f, fs::perms(0646)); }},
      {"a link to a good file", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o, f); }},
      {"a pipe", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
      {"another user's", [](const fs::path& f, const fs::path& o) {
         fs::copy_file(o, f);
         if (::geteuid() == 0) ASSERT_EQ(::chown(f.c_str(), 4321, 4321), 0);
         else fs::permissions(f, fs::perms(0666));  // without root: refused as writable by others
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir / std::to_string(n++);
    fs::create_directories(folder);
    for (const char* name : {"_install.xml", "redirect_update.ini"}) c.make(folder / name, good / name);
    // A preset value shows that a failed read leaves the caller's path as it was.
    path = u"unchanged";
    EXPECT_EQ(ReadInstallerPath((folder / "_install.xml").string(), &path), kReadFailed);
    EXPECT_EQ(path, u"unchanged");
    EXPECT_EQ(ReadRedirectAddress(folder.string()), u"");
  }
}
