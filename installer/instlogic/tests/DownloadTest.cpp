/*
 * Runs the downloader, and the session and language list built on it, against a local HTTP server
 * whose URL paths choose its behaviour, such as dropping, stalling or throttling. Requests are
 * queued to a downloader and report to a listener on another thread, so tests wait for an outcome
 * before they read what was recorded. Result codes run through the tests: 0 is success, 1 an
 * unusable address, 2 and 3 failed transfers, 4 data refused by the listener, 5 canceled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "DownloadProgress.h"
#include "HttpDownloader.h"
#include "LocalHttpServer.h"
#include "Sha1.h"
#include "testsupport.h"
#include "utf.h"

namespace {

using instlogic::HttpDownloader;
using instlogic_test::LocalHttpServer;

CQvsStringW W(const std::string& s) { return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(s))); }

// Produces the pattern the server sends for a given length. The period of 251 is no power of two,
// so a chunk lost or repeated at a buffer boundary shifts the pattern: byte 256 is 5, not 0.
std::vector<uint8_t> Body(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

// Twenty digest bytes give 40 hex digits, in the letter case the downloader compares with.
CQvsStringW DigestOf(const std::vector<uint8_t>& bytes) {
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(bytes.size()), bytes.data());
  return sha.FinalHex(20);
}

// Records what the downloader reports; waits for the outcome with a bounded wait.
class Recorder : public instlogic::DownloadListener {
 public:
  void OnSizeKnown(instlogic::DownloadRequest&, uint64_t s) override { size = static_cast<int64_t>(s); }
  void OnStarted(instlogic::DownloadRequest&) override { ++starts; }
  // After a restart the body comes again from its first byte, so what was collected must go or it
  // would appear twice.
  void OnRestart(instlogic::DownloadRequest&) override {
    ++restarts;
    data.clear();
  }
  bool OnData(instlogic::DownloadRequest&, const uint8_t* bytes, size_t count) override {
    if (!bytes) steps += count;  // a progress step without bytes
    else data.insert(data.end(), bytes, bytes + count);
    // Returning false refuses the data and ends the request with code 4.
    return acceptData;
  }
  // The result is stored under the lock before the waiter is woken. Each call uses up one retry:
  // with retriesLeft at 1 the first outcome asks for another run and the second does not.
  void OnFinished(instlogic::DownloadRequest&, int code, bool* retry) override {
    std::lock_guard<std::mutex> lock(m_lock);
    results.push_back(code);
    *retry = retriesLeft-- > 0;
    m_done.notify_all();
  }
  // The first outcome; -1 when none came within a minute.
  int Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is tested before sleeping, so an outcome that arrived before the call is not
    // missed.
    m_done.wait_for(lock, std::chrono::seconds(60), [this] { return !results.empty(); });
    // With a retry more outcomes may follow; the first is returned whatever comes later.
    return results.empty() ? -1 : results.front();
  }

  int64_t size = -1;
  uint64_t steps = 0;
  int starts = 0, restarts = 0, retriesLeft = 0;
  bool acceptData = true;
  std::vector<uint8_t> data;
  std::vector<int> results;

 private:
  std::mutex m_lock;
  std::condition_variable m_done;
};

// Queues one request and waits for its first outcome. A request that is to be retried is still
// active when this returns, so its recorder must live on until the later run has ended.
int Fetch(HttpDownloader& downloader, const std::string& url, const CQvsStringW& digest, Recorder& recorder,
          uint32_t timeoutMs = 5000) {
  std::shared_ptr<instlogic::DownloadRequest> request;
  downloader.Enqueue(W(url), digest, timeoutMs, &recorder, &request);
  return recorder.Wait();
}

// Sends different kinds of answers and addresses through one downloader, which also shows that a
// failure does not spoil the requests after it.
TEST(HttpDownloader, OutcomesAgainstALocalServer) {
  LocalHttpServer server;
  ASSERT_TRUE(server.IsRunning());
  const std::vector<uint8_t> body = Body(70000);
  // The same digest in lower case must fail, since the comparison is exact.
  CQvsStringW lower = DigestOf(body);
  lower.MakeLower();
  struct Case {
    const char* what;
    std::string url;
    CQvsStringW digest;
    int expected;
  };
  // Code 1 is for addresses turned down as given, 2 for a missing page or a redirect to a scheme
  // that is not followed, 3 for a body that is incomplete or has the wrong digest. Body(69999)
  // lacks just the last byte of the real body, so its digest differs. An empty digest means that
  // no digest is compared.
  const Case cases[] = {
      {"plain body with digest", server.Url("/data/70000"), DigestOf(body), 0},
      {"resumed after a dropped connection", server.Url("/drop/70000"), DigestOf(body), 0},
      {"followed redirect", server.Url("/redirect/data/70000"), DigestOf(body), 0},
      {"digest mismatch", server.Url("/data/70000"), DigestOf(Body(69999)), 3},
      {"digest in other letter case", server.Url("/data/70000"), lower, 3},
      {"body shorter than announced", server.Url("/short/70000"), CQvsStringW(), 3},
      {"not found", server.Url("/missing"), CQvsStringW(), 2},
      {"redirect to ftp", server.Url("/scheme/ftp://127.0.0.1/x"), CQvsStringW(), 2},
      {"redirect to a local file", server.Url("/scheme/file:///etc/passwd"), CQvsStringW(), 2},
      {"address of another scheme", "file:///etc/passwd", CQvsStringW(), 1},
      {"address with a line break", server.Url("/data/1\r\nX: y"), CQvsStringW(), 1},
  };
  HttpDownloader downloader;
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(Fetch(downloader, c.url, c.digest, r), c.expected) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(r.data, body) << c.what;
      EXPECT_EQ(r.size, 70000) << c.what;
      // For the dropped connection this proves a real resume: the rest was appended to the first
      // part, and the whole still has the right digest.
      EXPECT_EQ(r.restarts, 0) << c.what;
    }
  }
}

TEST(HttpDownloader, StalledServerTimesOutAndRetryRestartsTheBody) {
  LocalHttpServer server;
  ASSERT_TRUE(server.IsRunning());
  HttpDownloader downloader;
  Recorder stalled;
  // The timeout of one second gives code 3 here, while the late answer below gives 2, so the two
  // kinds of delay can be told apart.
  EXPECT_EQ(Fetch(downloader, server.Url("/stall/5000"), CQvsStringW(), stalled, 1000), 3);
  Recorder late;
  EXPECT_EQ(Fetch(downloader, server.Url("/late/10"), CQvsStringW(), late, 1000), 2);
  // A slow but steady server is no stalled one.
  Recorder slow;
  EXPECT_EQ(Fetch(downloader, server.Url("/slow/3000"), DigestOf(Body(3000)), slow, 1000), 0);

  Recorder retried;
  retried.retriesLeft = 1;
  EXPECT_EQ(Fetch(downloader, server.Url("/short/300"), CQvsStringW(), retried), 3);
  // The second run's outcome arrives after the first; wait for it through a fresh request.
  Recorder after;
  // Requests run one after another in the order queued, so once this one has finished, the retry
  // before it has ended too and its results can be compared.
  EXPECT_EQ(Fetch(downloader, server.Url("/data/10"), CQvsStringW(), after), 0);
  EXPECT_EQ(retried.results, (std::vector<int>{3, 3}));
  EXPECT_GE(retried.restarts, 1);
}

// Covers the ways a request ends from the caller's side: refused data, cancel while queued, and
// abort of everything.
TEST(HttpDownloader, CancelAbortAndRefusal) {
  LocalHttpServer server;
  ASSERT_TRUE(server.IsRunning());
  HttpDownloader downloader;
  Recorder refused;
  refused.acceptData = false;
  EXPECT_EQ(Fetch(downloader, server.Url("/data/1000"), CQvsStringW(), refused), 4);

  // A request queued behind a stalled one is canceled without ever running.
  Recorder running, queued;
  std::shared_ptr<instlogic::DownloadRequest> first, second;
  // The long timeout keeps this request stalled, and the queue behind it blocked, until the test
  // ends it.
  downloader.Enqueue(W(server.Url("/stall/5000")), CQvsStringW(), 30000, &running, &first);
  downloader.Enqueue(W(server.Url("/data/10")), CQvsStringW(), 30000, &queued, &second);
  downloader.Cancel(second);
  // The outcome arrives while the first request is still stalled, so canceling does not wait for
  // the queue to advance.
  EXPECT_EQ(queued.Wait(), 5);
  EXPECT_EQ(queued.starts, 0);
  downloader.AbortAll();
  EXPECT_EQ(running.Wait(), 5);
  Recorder later;
  // The abort is lasting: a request queued afterwards on the same downloader gets code 5 without
  // being started.
  EXPECT_EQ(Fetch(downloader, server.Url("/data/10"), CQvsStringW(), later), 5);
  EXPECT_EQ(later.starts, 0);
}

// Uses a certificate made on the spot, which the downloader must reject until it is told to accept
// it as an authority.
TEST(HttpDownloader, HttpsChecksTheCertificate) {
  if (!testsupport::HaveTool("openssl")) GTEST_SKIP() << "openssl is not installed";
  testsupport::TempDir dir;
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  // Self-signed, so the certificate can serve as its own authority file. The address stands in
  // subjectAltName because clients match an IP host against that entry, and -nodes leaves the key
  // without a passphrase.
  const auto made = testsupport::RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                                                   "-keyout", key, "-out", cert});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  {  // the server ends before the folder with its key goes
    LocalHttpServer server(cert, key);
    ASSERT_TRUE(server.IsRunning());
    const std::vector<uint8_t> body = Body(4000);
    {
      HttpDownloader untrusting;  // the system's authorities do not know the test certificate
      Recorder r;
      EXPECT_EQ(Fetch(untrusting, server.Url("/data/4000"), DigestOf(body), r), 2);
      // No byte of the body may reach the listener before the certificate has been accepted.
      EXPECT_TRUE(r.data.empty());
    }
    HttpDownloader downloader;
    downloader.SetCertificateAuthorityFile(W(cert));
    Recorder ok;
    EXPECT_EQ(Fetch(downloader, server.Url("/data/4000"), DigestOf(body), ok), 0);
    EXPECT_EQ(ok.data, body);
    Recorder resumed;
    // A resume needs a second connection, which has to pass the certificate check with the same
    // authority file.
    EXPECT_EQ(Fetch(downloader, server.Url("/drop/4000"), DigestOf(body), resumed), 0);
    EXPECT_EQ(resumed.data, body);
    Recorder downgraded;  // https may not be redirected to plain http
    EXPECT_EQ(Fetch(downloader, server.Url("/scheme/http://127.0.0.1:1/data/10"), CQvsStringW(), downgraded), 2);
  }
}

}  // namespace

#include "DownloadSession.h"
#include "HalAccessLocal.h"

namespace {

// Records what a session reports, as plain strings that are easy to compare. The calls come from
// another thread, so the fields are read after WaitAll has returned.
class SessionSink : public instlogic::DownloadProgressSink {
 public:
  void OnTotalSize(uint64_t bytes) override { total = bytes; }
  void OnItemProgress(const CQvsStringW&, uint64_t bytes) override { progress = bytes; }
  void OnRate(uint64_t, uint64_t) override {}
  void OnTransferFailed(const CQvsStringW& name, int result) override { failed.push_back(N(name) + ":" + std::to_string(result)); }
  void OnFeatureReady(const Ref<Feature>& f, const CQvsStringW& path) override { ready.push_back(N(f->GetName()) + "=" + N(path)); }
  void OnAllDone(bool ok) override { allDone.push_back(ok); }
  // Grants as many retries as were set and then refuses; the default of zero refuses at once.
  bool AskRetry(const CQvsStringW&, int) override { return retries-- > 0; }
  static std::string N(const CQvsStringW& s) { return platform::text::Utf16ToUtf8(s.View()); }

  uint64_t total = 0, progress = 0;
  int retries = 0;
  std::vector<std::string> failed, ready;
  std::vector<bool> allDone;
};

Ref<Feature> MakeFeature(const char* name, const CQvsStringW& digest) {
  auto f = std::make_shared<Feature>();
  f->SetName(W(name));
  f->SetDigest(digest);
  return f;
}

// The first part follows a selection from its sources to a finished file; the second shows that
// one failed transfer fails the session.
TEST(DownloadSession, DownloadsIntoTheWorkingFolderAndFailsAsAWhole) {
  LocalHttpServer server;
  ASSERT_TRUE(server.IsRunning());
  testsupport::TempDir dir;
  const std::vector<uint8_t> body = Body(300000);
  const Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  {
    HttpDownloader downloader;
    instlogic::DownloadSession session(downloader, hal, W(dir.path().string()));
    instlogic::FeatureSelection selection;
    const Ref<Feature> a = MakeFeature("A", DigestOf(body)), b = MakeFeature("B", CQvsStringW());
    // Added as "a" for the feature named "A": names in a selection match regardless of letter
    // case.
    selection.Add(W("a"), instlogic::kSourceDownload, W(server.Url("/drop/300000?x=1")), 300000);
    // B has two sources, and the archive entry wins over the download. So B must not be
    // transferred, and the announced total stays at the 300000 bytes of A.
    selection.Add(W("B"), instlogic::kSourceArchiveEntry, W("B.lzma"), 10);
    selection.Add(W("B"), instlogic::kSourceDownload, W(server.Url("/data/10")), 10);
    std::vector<Ref<Feature>> downloaded, fromArchive;
    session.BuildTransfers({a, b}, selection, &downloaded, &fromArchive);
    ASSERT_EQ(downloaded.size(), 1u);
    ASSERT_EQ(fromArchive.size(), 1u);
    SessionSink sink;
    session.Start(&sink);
    EXPECT_TRUE(session.WaitAll());
    EXPECT_EQ(sink.total, 300000u);
    EXPECT_EQ(sink.progress, 300000u);
    // The file name is built from a running number and the last part of the URL path, without the
    // query: 0000 and 300000.
    const std::string path = (dir / "tmp0000_300000").string();
    EXPECT_EQ(sink.ready, (std::vector<std::string>{"A=" + path}));
    EXPECT_EQ(sink.allDone, (std::vector<bool>{true}));
    const std::string written = testsupport::ReadFile(path);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), body);
    // The session leaves the selection to its sink, which runs on another thread.
    std::vector<instlogic::FeatureSource> sources;
    ASSERT_TRUE(selection.GetSources(W("A"), &sources));
    // Still only the download source: the session did not add the finished file to the selection
    // itself.
    EXPECT_EQ(sources.size(), 1u);
    ASSERT_TRUE(selection.GetSources(W("b"), &sources));
    EXPECT_EQ(sources.front().kind, instlogic::kSourceArchiveEntry);  // archive before download
  }
  {
    HttpDownloader downloader;
    instlogic::DownloadSession session(downloader, hal, W(dir.path().string()));
    SessionSink sink;
    sink.retries = 1;
    // The digest belongs to nine bytes while ten arrive, so each attempt ends with code 3.
    session.AddTransfer(MakeFeature("Bad", DigestOf(Body(9))), W(server.Url("/data/10")), 10, W((dir / "bad").string()));
    session.AddTransfer(MakeFeature("Later", CQvsStringW()), W(server.Url("/data/10")), 10, W((dir / "later").string()));
    session.Start(&sink);
    EXPECT_FALSE(session.WaitAll());  // a failed download fails the whole run
    // One entry although a retry was on offer: a failure is reported once, when the transfer is
    // given up.
    EXPECT_EQ(sink.failed, (std::vector<std::string>{"Bad:3"}));
    EXPECT_EQ(sink.allDone, (std::vector<bool>{false}));
    // The second transfer has nothing wrong with it, yet after the failure it is not reported as
    // ready.
    EXPECT_TRUE(sink.ready.empty());
  }
}

}  // namespace

#include "LanguageDownloadList.h"

namespace {

// Checks that a language list reports like a single request: one total size, a step per good file
// and one outcome at the end.
TEST(LanguageDownloadList, StepsPerFileAndLeavesNoPartialFile) {
  LocalHttpServer server;
  ASSERT_TRUE(server.IsRunning());
  testsupport::TempDir dir;
  const Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  const std::vector<uint8_t> body = Body(3000);
  {
    HttpDownloader downloader;
    Recorder progress;
    instlogic::LanguageDownloadList list(hal, downloader, &progress);
    list.Add(W((dir / "de.lng").string()), 1031, DigestOf(body), W(server.Url("/data/3000")));
    // Carries the digest of the full body but is cut short, so it must fail and its partial file
    // must be removed.
    list.Add(W((dir / "fr.lng").string()), 1036, DigestOf(body), W(server.Url("/short/3000")));
    list.Add(W((dir / "it.lng").string()), 1040, CQvsStringW(), W(server.Url("/data/3000")));
    ASSERT_EQ(list.GetCount(), 3);
    list.StartAll();
    // The failure of the second is what the run ends with; the last file, which names no
    // digest, arrives but is not kept.
    EXPECT_EQ(progress.Wait(), 3);
    // Each file counts as 10240 whatever its real size, so three files make 30720.
    EXPECT_EQ(progress.size, 30720);
    EXPECT_EQ(progress.steps, 10240u);  // one step per file that arrived whole and checked
    // Steps arrive without bytes; the contents go to the files and are not passed to the listener.
    EXPECT_TRUE(progress.data.empty());
    EXPECT_EQ(testsupport::ReadFile(dir / "de.lng"), std::string(body.begin(), body.end()));
    EXPECT_FALSE(std::filesystem::exists(dir / "fr.lng"));
    EXPECT_FALSE(std::filesystem::exists(dir / "it.lng"));
  }
  {
    HttpDownloader downloader;
    Recorder blocker, progress;
    std::shared_ptr<instlogic::DownloadRequest> stalled;
    // Occupies the downloader, so the list's request is still waiting in the queue when CancelAll
    // comes.
    downloader.Enqueue(W(server.Url("/stall/100")), CQvsStringW(), 30000, &blocker, &stalled);
    instlogic::LanguageDownloadList list(hal, downloader, &progress);
    list.Add(W((dir / "es.lng").string()), 1034, CQvsStringW(), W(server.Url("/data/10")));
    list.StartAll();
    list.CancelAll();
    EXPECT_EQ(progress.Wait(), 5);
    // The blocker was declared after the downloader and is destroyed before it, so its request
    // must not be left pending.
    downloader.Cancel(stalled);
    EXPECT_FALSE(std::filesystem::exists(dir / "es.lng"));
  }
}

// A server that sends about 100 KB a second: the session's rate settles near that rate once the
// meter has five seconds of samples, and the estimator's remaining time follows from it.
class RateSink : public SessionSink {
 public:
  // Keeps the pairs of rate and remaining bytes for replay. The lock is needed because the session
  // calls from its own thread.
  void OnRate(uint64_t rate, uint64_t remaining) override {
    std::lock_guard<std::mutex> lock(m_lock);
    samples.emplace_back(rate, remaining);
  }
  std::mutex m_lock;
  std::vector<std::pair<uint64_t, uint64_t>> samples;
};

// Collects real rates from a throttled transfer first, then replays them through an estimator and
// compares its answers with a plain division.
TEST(DownloadSession, RemainingTimeOnAThrottledServer) {
  LocalHttpServer server;
  ASSERT_TRUE(server.IsRunning());
  testsupport::TempDir dir;
  // 800000 bytes at 100000 a second take about eight seconds, long enough for the meter to gather
  // its five seconds of samples and report.
  constexpr uint64_t kRate = 100000, kSize = 800000;
  const Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  HttpDownloader downloader;
  instlogic::DownloadSession session(downloader, hal, W(dir.path().string()));
  RateSink sink;
  session.AddTransfer(MakeFeature("Slow", DigestOf(Body(kSize))), W(server.Url("/throttle/800000/100000")), kSize,
                      W((dir / "slow").string()));
  session.Start(&sink);
  ASSERT_TRUE(session.WaitAll());
  std::lock_guard<std::mutex> lock(sink.m_lock);
  ASSERT_FALSE(sink.samples.empty()) << "no rate after five seconds of samples";
  uint32_t tick = 0;
  int64_t estimate = -1;
  // The clock stays at 0 and the display callback does nothing; the test asks for estimates
  // directly, so the delays before showing play no part.
  instlogic::RemainingTimeEstimator estimator([](int64_t) {}, [&] { return tick; });
  // Calibrated to install in no time, so the estimate is the download's own remaining time.
  estimator.Initialise(10, 1, {0, 1, 2}, 8u << 20);
  // No items to install and one download with index 0, the index DownloadStarted names next.
  estimator.SetWork({}, {{0, kSize}});
  estimator.DownloadStarted(0);
  for (const auto& [rate, remaining] : sink.samples) {
    // Never faster than the server sends; a loaded machine may only make it slower.
    EXPECT_LE(rate, kRate * 3 / 2);
    // The bounds are 25000 and 150000 bytes a second, wide enough for bursts and for a busy
    // machine.
    EXPECT_GE(rate, kRate / 4);
    estimator.DownloadProgress(rate, remaining);
    estimate = estimator.Estimate();
    // The estimate is the remaining bytes at the measured rate (whole seconds, rounded up).
    const double seconds = static_cast<double>(remaining) / static_cast<double>(rate);
    // With 300000 bytes left at 100000 a second the division gives 3 s, and estimates from 2 to 5
    // are accepted.
    EXPECT_GE(static_cast<double>(estimate), seconds - 1) << rate << " " << remaining;
    EXPECT_LE(static_cast<double>(estimate), seconds + 2) << rate << " " << remaining;
  }
  // The starting value of -1 means unknown, so the last sample must have led to a real estimate.
  EXPECT_GE(estimate, 0);
}

}  // namespace

