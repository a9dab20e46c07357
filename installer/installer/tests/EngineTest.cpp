// The installation engine in this process: a paused run writes nothing until it is resumed, an
// unattended run that stalls is given up, and downloads report their progress and the time left.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "HalAccessLocal.h"
#include "InstallLogLines.h"
#include "InstallationProcess.h"
#include "InstallerConfiguration.h"
#include "InstallerController.h"
#include "InstallerPrompts.h"
#include "LocalHttpServer.h"
#include "PageProgressLogic.h"
#include "Sha1.h"
#include "TestPackage.h"
#include "TimingLog.h"
#include "UnattendedRun.h"
#include "UpdatePatcher.h"
#include "qvs_test_text.h"
#include "testsupport.h"

using namespace instlogic;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

class PausingEvents : public InstallationEvents {
 public:
  explicit PausingEvents(InstallationProcess& process) : m_process(process) {}
  void OnPhase(int, uint64_t) override {}
  void OnBytes(const CQvsStringW&, uint64_t done) override {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_reports;
    m_last = done;
    if (!m_paused && done > 0) {
      m_paused = true;
      m_process.Pause();
      m_changed.notify_all();
    }
  }
  void OnSucceeded() override { End(true); }
  void OnFailed() override { End(false); }
  void WaitPaused() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_paused; });
  }
  int Reports() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reports;
  }
  bool Succeeded() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ended && m_succeeded;
  }

 private:
  void End(bool ok) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ended = true;
    m_succeeded = ok;
  }
  InstallationProcess& m_process;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_paused = false;
  bool m_ended = false;
  bool m_succeeded = false;
  int m_reports = 0;
  uint64_t m_last = 0;
};

}  // namespace

class EngineTest : public ::testing::Test {
 protected:
  // A sandboxed system with one feature of many chunks (so that the run reports progress often),
  // and a controller on its progress page.
  void SetUp() override {
    for (const char* sub : {"system", "home", "tmp", "runtime"}) fs::create_directories(dir / sub);
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    ::setenv("HALCYRA_SYSTEM_ROOT", (dir / "system").c_str(), 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);

    Node big = File(u"big.bin", "");
    big.zeroBytes = 24 << 20;
    const std::vector<Node> core = {Folder(u"<TARGETDIR>", {big, File(u"last.txt", "last")})};
    uint64_t coreSize = 0;
    const std::vector<uint8_t> payload = BuildPayload(core, &coreSize);
    // "Extras" has no payload in the archive: it installs only when a download is its source.
    const std::string xml = PackageXml("Halcyra Survey", {"Core", "Extras"});
    const std::vector<uint8_t> data(xml.begin(), xml.end());
    InstallerConfiguration configuration;
    configuration.targetPlatformMask = 48;
    std::vector<uint8_t> info;
    ASSERT_TRUE(WriteInstallerConfiguration(configuration, &info));
    const fs::path package = dir / "package.hjires";
    ASSERT_TRUE(WriteArchive(package, {{u"Data", kEntryStored, data, data.size()},
                                       {u"InstallerInfo", kEntryStored, info, info.size()},
                                       {u"Feature/Core", kEntryLzma, EncodeLzmaAlone(payload, true), coreSize}}));

    packagePath = CQvsStringW(package.c_str(), 65001u);
    ASSERT_NO_FATAL_FAILURE(OpenController(CQvsStringW()));
  }
  // A new controller on the package, with `extra` options in front, walked to its progress page.
  void OpenController(const CQvsStringW& extra) {
    CQvsStringW full;
    options = InstallerOptions();
    ASSERT_TRUE(ParseCommandLine(extra + u"silent_mode use_full_installer \"" + packagePath + u"\"", &options, &full));
    controller.reset();
    controller = std::make_unique<InstallerController>(options, std::make_shared<HalAccessWin32>());
    controller->SetPrompts(&prompts);
    int code = 0;
    ASSERT_TRUE(controller->LoadInstallerData(full, &code)) << code;
    ASSERT_TRUE(controller->PrepareRun(&code)) << code;
    PageNavigator& navigator = controller->GetNavigator();
    while (navigator.GetCurrentPageId() != kPageProgress) {
      const int next = navigator.GetNextPageId();
      ASSERT_NE(next, 0);
      navigator.GoToPage(next);
    }
  }
  fs::path Target() const { return dir / "system" / "program-files" / "Halcyra Survey"; }

  testsupport::TempDir dir;
  CQvsStringW packagePath;
  InstallerOptions options;
  InstallLogEvents prompts;
  std::unique_ptr<InstallerController> controller;
};

TEST_F(EngineTest, APausedRunWaitsUntilItIsResumed) {
  InstallationProcess process(*controller);
  PausingEvents events(process);
  process.SetEvents(&events);
  process.Start();
  events.WaitPaused();
  EXPECT_EQ(process.GetState(), kStatePaused);
  const int reports = events.Reports();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(events.Reports(), reports);  // nothing moves while paused
  const fs::path target = Target();
  EXPECT_FALSE(fs::exists(target / "last.txt"));
  process.Resume();
  process.Join();
  EXPECT_TRUE(events.Succeeded());
  EXPECT_EQ(process.GetState(), kStateFinished);
  EXPECT_EQ(fs::file_size(target / "big.bin"), uint64_t{24} << 20);
  EXPECT_EQ(testsupport::ReadFile(target / "last.txt"), "last");
}

// The unattended driver gives up a run that reports nothing for its whole wait limit: the run is
// aborted and rolled back.
class PausingSink : public UnattendedInstallSink {
 public:
  explicit PausingSink(PageProgressLogic& logic) : UnattendedInstallSink(logic), m_logic(logic) {}
  void ReportInstallProgress(const CQvsStringW& item, int32_t done) override {
    UnattendedInstallSink::ReportInstallProgress(item, done);
    if (done > 0) m_logic.GetEngine().Pause();
  }

 private:
  PageProgressLogic& m_logic;
};

TEST_F(EngineTest, AnUnattendedRunThatStallsIsAbortedAndRolledBack) {
  PageProgressLogic logic(*controller);
  PausingSink sink(logic);
  sink.SetWaitLimit(std::chrono::milliseconds(200));
  EXPECT_FALSE(sink.Run());
  EXPECT_EQ(logic.GetEngine().GetState(), kStateAborted);
  EXPECT_EQ(controller->GetInstallResult(), 3);
  EXPECT_FALSE(fs::exists(Target() / "big.bin"));
  EXPECT_FALSE(fs::exists(Target() / "big.bin.hcy-new"));
}

// Abort while a feature is still downloading, after the archive's feature was placed: the run
// ends as aborted and the placed feature is taken back.
TEST_F(EngineTest, AnAbortDuringADownloadTakesBackWhatWasAlreadyPlaced) {
  const fs::path web = dir / "web";
  fs::create_directories(web);
  // The server trickles the file's end for a minute, waiting for a text that never comes.
  testsupport::WriteFile(web / "Extras.lzma", std::string(4096, 'x'));
  testsupport::WriteFile(web / "Extras.lzma.wait", dir.path().string() + "\nnothing\nnever\n1");
  instlogic_test::LocalHttpServer server({}, {}, web.string());
  ASSERT_TRUE(server.IsRunning());
  controller->GetFeatureSelection().Add(u"Feature/Extras", kSourceDownload, CQvsStringW(server.Url("/files/Extras.lzma").c_str(), 65001u), 4096);
  // The feature page was passed before Extras had a source: the user chooses it now.
  controller->GetFeatureChoice().Select(controller->GetPackage().FindItemByPath(u"Feature/Extras"), controller->GetPackage());
  fs::create_directories(dir / "downloads");
  controller->SetDownloadFolder(CQvsStringW((dir / "downloads").c_str(), 65001u));
  const auto installedLines = [] {
    QvsLogFlush();
    const std::string log = testsupport::ProcessLogText();
    size_t count = 0;
    for (size_t at = log.find("Installation of Feature/Core successfull"); at != std::string::npos;
         at = log.find("Installation of Feature/Core successfull", at + 1))
      ++count;
    return count;
  };
  const size_t before = installedLines();
  PageProgressLogic logic(*controller);
  ASSERT_TRUE(logic.HasPendingDownloads());
  UnattendedInstallSink sink(logic);
  logic.StartInstallation();
  // Core is placed while Extras comes; then the run waits for Extras.
  for (int i = 0; i < 3000 && installedLines() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(installedLines(), before);
  EXPECT_EQ(logic.GetEngine().GetState(), kStateRunning);
  logic.AbortInstallation();
  logic.WaitForEnd();
  EXPECT_EQ(logic.GetEngine().GetState(), kStateAborted);
  EXPECT_EQ(controller->GetInstallResult(), 3);
  EXPECT_FALSE(fs::exists(Target() / "big.bin"));
  EXPECT_FALSE(fs::exists(Target() / "last.txt"));
  EXPECT_FALSE(fs::exists(Target() / "big.bin.hcy-new"));
}

// The unattended sink that also keeps the waiting flags and the time-left reports. When the run
// starts waiting it writes "event" into `marker`, which lets the server send the end of a
// held-back download.
class RecordingSink : public UnattendedInstallSink {
 public:
  RecordingSink(PageProgressLogic& logic, fs::path marker) : UnattendedInstallSink(logic), m_marker(std::move(marker)) {}
  void SetWaitingForDownload(bool waiting) override {
    std::lock_guard<std::mutex> guard(m_lock);
    waits.push_back(waiting);
    if (waiting) testsupport::WriteFile(m_marker, "event");
  }
  void SetRemainingTime(int64_t seconds) override {
    std::lock_guard<std::mutex> guard(m_lock);
    times.push_back(seconds);
  }
  std::vector<bool> waits;
  std::vector<int64_t> times;

 private:
  std::mutex m_lock;
  fs::path m_marker;
};

// Answers the retry question by publishing the missing file first (or not at all).
class RetryPrompts : public InstallLogEvents {
 public:
  RetryPrompts(fs::path file, std::string bytes) : m_file(std::move(file)), m_bytes(std::move(bytes)) {}
  bool AskRetryDownload(const CQvsStringW& feature) override {
    asked.push_back(feature);
    testsupport::WriteFile(m_file, m_bytes);
    return true;
  }
  std::vector<CQvsStringW> asked;

 private:
  fs::path m_file;
  std::string m_bytes;
};

// "Extras" comes as a download from a local server whose folder is `web`.
class DownloadEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EngineTest::SetUp());
    fs::create_directories(web);
    fs::create_directories(dir / "marks");
    uint64_t size = 0;
    const std::vector<uint8_t> packed =
        EncodeLzmaAlone(BuildPayload({Folder(u"<TARGETDIR>", {File(u"extras.txt", std::string(3000, 'e'))})}, &size), true);
    payload.assign(packed.begin(), packed.end());
    Sha1 sha;
    sha.Update(static_cast<uint32_t>(payload.size()), payload.data());
    controller->GetPackage().FindItemByPath(u"Feature/Extras")->SetDigest(sha.FinalHex(20));
    ASSERT_TRUE(server.IsRunning());
    controller->GetFeatureSelection().Add(u"Feature/Extras", kSourceDownload, CQvsStringW(server.Url("/files/Extras.lzma").c_str(), 65001u),
                                          payload.size());
    controller->GetFeatureChoice().Select(controller->GetPackage().FindItemByPath(u"Feature/Extras"), controller->GetPackage());
    fs::create_directories(dir / "downloads");
    controller->SetDownloadFolder(CQvsStringW((dir / "downloads").c_str(), 65001u));
  }
  void TearDown() override { ResetTimingLog(); }
  // The server holds back the file's end until the marker file holds "event".
  void HoldBackUntilMarker() const {
    testsupport::WriteFile(web / "Extras.lzma.wait", (dir / "marks").string() + "\nmarker\nevent\n1");
  }
  fs::path Marker() const { return dir / "marks" / "marker.txt"; }
  std::string LogText() const {
    QvsLogFlush();
    return testsupport::ProcessLogText();
  }

  fs::path web = dir / "web";
  std::string payload;
  instlogic_test::LocalHttpServer server{{}, {}, (dir / "web").string()};
};

// Keeps each time-left report with the bytes of the download received when it came.
class TimeLeftEvents : public InstallationEvents {
 public:
  void OnPhase(int, uint64_t) override {}
  void OnBytes(const CQvsStringW&, uint64_t) override {}
  void OnSucceeded() override { succeeded = true; }
  void OnFailed() override { succeeded = false; }
  void OnDownloadProgress(const CQvsStringW&, uint64_t bytes) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bytes = bytes;
  }
  void OnRemainingTime(int64_t seconds) override {
    std::lock_guard<std::mutex> guard(m_lock);
    reports.push_back({seconds, m_bytes});
  }
  struct Report {
    int64_t seconds;
    uint64_t bytesReceived;
  };
  std::vector<Report> reports;
  std::atomic<bool> succeeded{false};

 private:
  std::mutex m_lock;
  uint64_t m_bytes = 0;
};

// Extras comes slowly but steadily (about 2500 bytes a second, so the downloader's stall
// time-out never fires). Once the quiet time after the write-speed measurement is over, the run
// reports the time left: a value that fits the bytes still to come, rounded for display.
TEST_F(DownloadEngineTest, ReportsThePlausibleTimeLeftDuringASlowDownload) {
  // About 50 KB that LZMA cannot shrink: some 20 s at that rate.
  std::string noise(50000, '\0');
  uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  uint64_t size = 0;
  const std::vector<uint8_t> packed = EncodeLzmaAlone(BuildPayload({Folder(u"<TARGETDIR>", {File(u"extras.txt", noise)})}, &size), true);
  const std::string slow(packed.begin(), packed.end());
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(slow.size()), packed.data());
  controller->GetPackage().FindItemByPath(u"Feature/Extras")->SetDigest(sha.FinalHex(20));
  controller->GetFeatureSelection().Remove(u"Feature/Extras");
  controller->GetFeatureSelection().Add(u"Feature/Extras", kSourceDownload, CQvsStringW(server.Url("/files/Slow.lzma").c_str(), 65001u),
                                        slow.size());
  testsupport::WriteFile(web / "Slow.lzma", slow);
  testsupport::WriteFile(web / "Slow.lzma.rate", "2500");

  InstallationProcess process(*controller);
  TimeLeftEvents events;
  process.SetEvents(&events);
  process.Start();
  process.Join();
  ASSERT_TRUE(events.succeeded) << LogText();
  EXPECT_EQ(testsupport::ReadFile(Target() / "extras.txt"), noise);

  // The first known estimate: the bytes still to come at the measured rate (which is shown
  // rounded down to whole thousands), plus the feature's own installation.
  const auto known = std::find_if(events.reports.begin(), events.reports.end(), [](const auto& r) { return r.seconds > 0; });
  ASSERT_NE(known, events.reports.end()) << "no time-left report";
  const double remaining = static_cast<double>(slow.size() - std::min<uint64_t>(known->bytesReceived, slow.size()));
  ASSERT_GT(remaining, 0.0);
  RecordProperty("time_left_seconds", std::to_string(known->seconds));
  RecordProperty("bytes_still_to_come", std::to_string(static_cast<uint64_t>(remaining)));
  EXPECT_EQ(known->seconds % 5, 0);
  EXPECT_GE(static_cast<double>(known->seconds), remaining / 3000) << remaining;
  EXPECT_LE(static_cast<double>(known->seconds), remaining / 1000 + 15) << remaining;
}

// The run installs Core while Extras comes; then it has nothing to do but wait (on), until Extras
// arrives (off): the server sends the end only once the run said it waits. With the write speed
// measured, every time-left report is rounded for display.
TEST_F(DownloadEngineTest, WaitsForTheDownloadAndReportsTheTimeLeftRounded) {
  EnableTimingLog();
  testsupport::WriteFile(web / "Extras.lzma", payload);
  HoldBackUntilMarker();
  PageProgressLogic logic(*controller);
  RecordingSink sink(logic, Marker());
  ASSERT_TRUE(sink.Run()) << LogText();
  EXPECT_EQ(testsupport::ReadFile(Target() / "extras.txt"), std::string(3000, 'e'));
  EXPECT_EQ(sink.waits, (std::vector<bool>{true, false}));
  for (int64_t seconds : sink.times) EXPECT_TRUE(seconds == -1 || seconds % 5 == 0) << seconds;  // rounded for display
  EXPECT_NE(LogText().find("RTE initialized with "), std::string::npos);
}

// A failed download asks whether to try again: yes fetches it again (now the file is there) and
// the run completes; the question comes once per failure.
TEST_F(DownloadEngineTest, AFailedDownloadIsFetchedAgainWhenTheUserSaysYes) {
  RetryPrompts retry(web / "Extras.lzma", payload);
  controller->SetPrompts(&retry);
  PageProgressLogic logic(*controller);
  RecordingSink sink(logic, Marker());
  ASSERT_TRUE(sink.Run()) << LogText();
  EXPECT_EQ(retry.asked, (std::vector<CQvsStringW>{u"Feature/Extras"}));
  EXPECT_EQ(testsupport::ReadFile(Target() / "extras.txt"), std::string(3000, 'e'));
  EXPECT_EQ(controller->GetInstallResult(), 0);
  EXPECT_NE(LogText().find("Downloading Feature/Extras again"), std::string::npos);
}

// Without a user the question is logged and answered no: the run fails and takes back Core.
TEST_F(DownloadEngineTest, WithoutAUserAFailedDownloadFailsTheRun) {
  PageProgressLogic logic(*controller);
  RecordingSink sink(logic, Marker());
  EXPECT_FALSE(sink.Run());
  EXPECT_EQ(logic.GetEngine().GetState(), kStateFailed);
  EXPECT_EQ(controller->GetInstallResult(), 1);
  EXPECT_NE(LogText().find("********** An error occurred while trying to download the feature: Feature/Extras **********"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Target() / "big.bin"));
}

// --- The progress page's logic between the engine and the page ---

namespace {

std::string Utf8(const CQvsStringW& text) { return CQvsStringA(text.c_str(), 65001u).c_str(); }

// Records what the progress page is told, one text per call; item progress only as its count
// and last value.
class RecordingObserver : public IInstallProgressSink {
 public:
  void BeginInstallProgress(int32_t total) override { Add("range " + std::to_string(total)); }
  void ReportInstallProgress(const CQvsStringW&, int32_t done) override {
    std::lock_guard<std::mutex> guard(m_lock);
    ++itemReports;
    lastUnits = done;
  }
  void InstallFinished(bool succeeded, bool madeChanges, bool endWizard) override {
    Add(std::string("finished ") + (succeeded ? "ok" : "failed") + (madeChanges ? " changes" : "") + (endWizard ? " end" : ""));
  }
  bool ConfirmAbort() override { return false; }
  void SetWaitingForDownload(bool) override {}
  void ReportDownloadProgress(const CQvsStringW& name, uint64_t done) override { Add("download " + Utf8(name) + " " + std::to_string(done)); }
  void BeginDownload(uint64_t total) override { Add("download total " + std::to_string(total)); }
  void DownloadFinished(int error) override { Add("download end " + std::to_string(error)); }
  void SetRemainingTime(int64_t) override {}
  void BeginValidation() override {}
  void BeginSteps(int32_t) override {}
  void StepStarted(const CQvsStringW&) override {}
  void StepDone() override {}
  void RefreshProgress() override {}
  void EndValidation() override {}
  void BeginPhase(int kind) override { Add("phase " + std::to_string(kind)); }
  void KeepWizardOnTop() override {}
  void SetProgress(const CQvsStringW&, int32_t) override {}

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  bool Saw(const std::string& prefix) {
    for (const std::string& call : Calls()) {
      if (call.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  int itemReports = 0;
  int32_t lastUnits = 0;

 private:
  void Add(const std::string& call) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(call);
  }
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

// Says yes to every retry question and counts them.
class YesToRetry : public InstallLogEvents {
 public:
  bool AskRetryDownload(const CQvsStringW&) override {
    ++asked;
    return true;
  }
  int asked = 0;
};

}  // namespace

// The controller makes the progress logic for page 10; a run through it reaches the observer as
// the install phase with its range in KiB, item progress up to that range, and the end.
TEST_F(EngineTest, TheProgressLogicPassesTheRunToItsObserver) {
  ASSERT_NE(dynamic_cast<PageProgressLogic*>(controller->GetPageLogic()), nullptr);
  PageProgressLogic logic(*controller);
  RecordingObserver observer;
  logic.SetObserver(&observer);
  logic.StartInstallation();
  logic.WaitForEnd();
  const int32_t range = static_cast<int32_t>(logic.GetEngine().GetTotalSize() >> 10);
  ASSERT_GT(range, 0);
  EXPECT_EQ(observer.Calls(), (std::vector<std::string>{"phase 0", "range " + std::to_string(range), "finished ok changes"}));
  EXPECT_GT(observer.itemReports, 1);
  EXPECT_EQ(observer.lastUnits, range);
  EXPECT_EQ(controller->GetInstallResult(), 0);
  EXPECT_EQ(fs::file_size(Target() / "big.bin"), uint64_t{24} << 20);
}

// A configuration run installs nothing: its engine writes the settings file (install result 0),
// and the run ends at once with success, leaving the install result as it was.
TEST_F(EngineTest, AConfigurationRunFinishesAtOnceWithoutInstalling) {
  ASSERT_NO_FATAL_FAILURE(OpenController(u"make_config " + CQvsStringW((dir / "config.xml").c_str(), 65001u) + u" "));
  ASSERT_EQ(controller->GetOptions().configMode, 2);
  PageProgressLogic logic(*controller);
  EXPECT_EQ(controller->GetInstallResult(), 0);
  EXPECT_NE(testsupport::ReadFile(dir / "config.xml").find("<AdministrativeData>"), std::string::npos);
  controller->SetInstallResult(7);
  RecordingObserver observer;
  logic.SetObserver(&observer);
  logic.StartInstallation();
  EXPECT_EQ(observer.Calls(), (std::vector<std::string>{"finished ok"}));
  logic.WaitForEnd();
  EXPECT_EQ(controller->GetInstallResult(), 7);
  EXPECT_FALSE(fs::exists(Target() / "big.bin"));
}

// Download progress of the same item within 1/1000 of the total (both ends included) of the last
// shown report is dropped; another item, a larger step or a restart is shown.
TEST_F(EngineTest, DownloadReportsCloserThanOneThousandthAreDropped) {
  PageProgressLogic logic(*controller);
  RecordingObserver observer;
  logic.SetObserver(&observer);
  InstallationEvents& events = logic;
  events.OnDownloadBegin(100000);
  const struct {
    const char16_t* item;
    uint64_t bytes;
    bool shown;
  } cases[] = {{u"a", 0, true},    {u"a", 0, false},   {u"a", 50, false}, {u"a", 100, false}, {u"a", 101, true},
               {u"b", 101, true},  {u"a", 150, true},  {u"a", 251, true}, {u"a", 10, true},   {u"a", 110, false}};
  std::vector<std::string> expected = {"download total 100000"};
  for (const auto& c : cases) {
    events.OnDownloadProgress(CQvsStringW(c.item), c.bytes);
    if (c.shown) expected.push_back("download " + Utf8(CQvsStringW(c.item)) + " " + std::to_string(c.bytes));
  }
  EXPECT_EQ(observer.Calls(), expected);
}

// In a new-version download the end of the download is not shown and a failed download is never
// retried; in any other run both reach the page and the prompts.
TEST_F(EngineTest, ANewVersionDownloadHidesTheDownloadEndAndNeverRetries) {
  YesToRetry retry;
  controller->SetPrompts(&retry);
  for (const bool newVersion : {false, true}) {
    if (newVersion) controller->GetNavigator().SetWizardMode(kModeNewVersionDownload);
    PageProgressLogic logic(*controller);
    RecordingObserver observer;
    logic.SetObserver(&observer);
    InstallationEvents& events = logic;
    events.OnDownloadFinished(0);
    EXPECT_EQ(events.AskRetryDownload(u"Feature/Extras", 404), !newVersion) << newVersion;
    EXPECT_EQ(observer.Saw("download end 0"), !newVersion) << newVersion;
  }
  EXPECT_EQ(retry.asked, 1);
}

// Wizard mode 8: the engine downloads the newer installer the bulletin offers to the prepared
// path, and nothing else; the finish starts it after checking its digest.
class NewVersionEngineTest : public DownloadEngineTest {
 protected:
  // Offers `file` of the server's folder as the 2.0 installer, with the digest of `bytes`.
  void Offer(const std::string& file, const std::string& bytes) {
    Sha1 sha;
    sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
    const std::string digest = CQvsStringA(sha.FinalHex(20).c_str(), 65001u).c_str();
    const std::string bulletin = "<Bulletin><Version Ver=\"1.0\"/><Version Ver=\"2.0\"><FullInstaller prog-platform-mask=\"All\" "
                                 "inst-platform=\"PC\" inst-type=\"Full\" url=\"" + server.Url("/files/" + file) + "\" size=\"" +
                                 std::to_string(bytes.size()) + "\" digest=\"" + digest + "\"/></Version></Bulletin>";
    auto patcher = std::make_shared<UpdatePatcher>(controller->GetPackage(), CQvsStringW(server.Url("/files/bulletin.xml").c_str(), 65001u));
    ASSERT_TRUE(patcher->ParseBulletin(std::vector<uint8_t>(bulletin.begin(), bulletin.end())));
    controller->KeepBulletin(patcher);
    fs::create_directories(dir / "new");
    ASSERT_TRUE(controller->PrepareNewVersionDownload(CQvsStringW((dir / "new" / "setup-2.0").c_str(), 65001u)));
    ASSERT_EQ(controller->GetNavigator().GetWizardMode(), kModeNewVersionDownload);
  }
  // One run of a fresh progress logic to its end, heard by `observer`; the engine's end state.
  int RunProgress(RecordingObserver& observer) {
    PageProgressLogic logic(*controller);
    logic.SetObserver(&observer);
    logic.StartInstallation();
    logic.WaitForEnd();
    return logic.GetEngine().GetState();
  }
  // The offered "installer": writes its arguments next to itself.
  std::string Script() const { return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "marks" / "args").string() + "'\n"; }
};

TEST_F(NewVersionEngineTest, DownloadsTheInstallerAndStartsItOnlyWhileItsDigestHolds) {
  const std::string script = Script();
  testsupport::WriteFile(web / "setup-2.0", script);
  ASSERT_NO_FATAL_FAILURE(Offer("setup-2.0", script));
  YesToRetry retry;
  controller->SetPrompts(&retry);
  RecordingObserver observer;
  EXPECT_EQ(RunProgress(observer), kStateFinished);
  EXPECT_EQ(observer.Calls().front(), "phase 2");
  EXPECT_TRUE(observer.Saw("download setup-2.0 "));
  EXPECT_FALSE(observer.Saw("download end"));
  EXPECT_EQ(observer.Calls().back(), "finished ok changes");
  EXPECT_EQ(controller->GetInstallResult(), 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "new" / "setup-2.0"), script);
  EXPECT_FALSE(fs::exists(Target() / "big.bin"));  // nothing else is installed
  EXPECT_EQ(retry.asked, 0);

  const fs::path args = dir / "marks" / "args";
  ASSERT_TRUE(controller->LaunchDownloadedInstaller());
  EXPECT_FALSE(controller->DidNewInstallerStartFail());
  for (int i = 0; i < 1000 && (!fs::exists(args) || testsupport::ReadFile(args).empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testsupport::ReadFile(args), "dont_check_unique_instance\nsilent_mode\n");

  // Changed after the download: never started.
  testsupport::WriteFile(dir / "new" / "setup-2.0", script + "# changed\n");
  EXPECT_FALSE(controller->LaunchDownloadedInstaller());
  EXPECT_TRUE(controller->DidNewInstallerStartFail());
  EXPECT_NE(LogText().find("The new installer does not match its digest; it is not started"), std::string::npos);
}

// A failed download fails the run without a retry question; a file that does not match its
// digest is a failed download too.
TEST_F(NewVersionEngineTest, AFailedOrWrongDownloadFailsTheRunWithoutAsking) {
  const std::string script = Script();
  testsupport::WriteFile(web / "wrong-2.0", script + "# changed\n");
  for (const std::string& file : {std::string("missing-2.0"), std::string("wrong-2.0")}) {
    ASSERT_NO_FATAL_FAILURE(Offer(file, script));
    controller->SetInstallResult(0);
    YesToRetry retry;
    controller->SetPrompts(&retry);
    RecordingObserver observer;
    EXPECT_EQ(RunProgress(observer), kStateFailed) << file;
    EXPECT_EQ(observer.Calls().back(), "finished failed") << file;
    EXPECT_EQ(retry.asked, 0) << file;
    EXPECT_EQ(controller->GetInstallResult(), 1) << file;
    EXPECT_FALSE(controller->LaunchDownloadedInstaller()) << file;
    EXPECT_FALSE(fs::exists(dir / "marks" / "args")) << file;
  }
}
