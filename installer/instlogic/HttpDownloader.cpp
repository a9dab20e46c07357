/*
 * A single worker thread takes requests from a queue, runs them through libcurl and passes the
 * outcome to each request's listener. WorkerLoop takes the front request, RunTransfer builds a
 * fresh HttpTransfer for it, and curl's header, write and progress callbacks drive that object
 * until Run returns a result code. m_lock guards the queue and the request states, and the worker
 * holds it while calling a listener, so a listener must not call Enqueue or Cancel from those
 * calls. Stopping and aborting use atomic flags that are polled between and during transfers.
 */
#include "HttpDownloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "BulletinAddress.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "Sha1.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr uint32_t kDefaultTimeoutMs = 30000;
// Resumes after a connection dropped mid-body; each must have brought new bytes.
constexpr int kMaxResumes = 5;
constexpr long kMaxRedirects = 5;

// curl_global_init has to run before other libcurl use. The local static runs it once per process,
// even when several downloaders are built at the same time, and the constructor gets here before
// Enqueue can start a worker.
void GlobalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

std::string ToUtf8(const CQvsStringW& text) { return platform::text::Utf16ToUtf8(text.View()); }
CQvsStringW FromUtf8(const std::string& text) { return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(text))); }

}  // namespace

// One request's transfer, possibly over several connections when the body has to be resumed.
class HttpTransfer {
 public:
  // One object serves one attempt: digest state, byte counts and outcome start fresh, so a retry
  // asked for by the listener begins again at byte 0.
  HttpTransfer(HttpDownloader& owner, const std::shared_ptr<DownloadRequest>& request) : m_owner(owner), m_request(request) {}

  int Run() {
    if (!IsWebAddress(m_request->url)) {
      WriteInstallLogBanner(u"Refused download address " + m_request->url);
      return kDownloadCannotOpen;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
      LogInvokeError(u"curl_easy_init", 0);
      return kDownloadCannotOpen;
    }
    // RunWith returns from many places; creating and freeing the handle out here covers them all.
    const int result = RunWith(curl);
    curl_easy_cleanup(curl);
    return result;
  }

 private:
  int RunWith(CURL* curl) {
    const std::string url = ToUtf8(m_request->url);
    const uint32_t timeoutMs = m_request->timeoutMs ? m_request->timeoutMs : kDefaultTimeoutMs;
    const bool secure = StartsWithNoCase(m_request->url, CQvsStringW(u"https:"));
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A redirect never leaves http(s), and never drops from https to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_owner.m_caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, m_owner.m_caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "HalcyraInstaller/3.0");
    // Transfers run on a worker thread, where libcurl must not use signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    // A server that sends nothing for the time-out counts as stalled.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl takes whole seconds here, so the time is rounded up: 1500 ms gives 2499 / 1000 = 2 s,
    // and 200 ms gives 1 s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max<uint32_t>(1, (timeoutMs + 999) / 1000)));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // The progress callback is off by default. With it on, a stop is noticed even while no bytes
    // arrive.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

    {
      // A canceled request's listener may already be gone: it is only called while not canceled.
      std::lock_guard<std::mutex> lock(m_owner.m_lock);
      if (m_request->state == kRequestCanceled) return kDownloadCanceled;
      m_request->listener->OnStarted(*m_request);
    }
    int resumes = 0;
    for (;;) {
      // On the first pass this is 0; after a drop it is the count already handed to the listener,
      // so the next connection asks for the rest. The digest and byte count carry over, while the
      // per-response fields below are reset.
      m_offset = m_received;
      curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(m_offset));
      m_headers.clear();
      m_status = 0;
      m_outcome = -1;
      const CURLcode code = curl_easy_perform(curl);
      // A callback that ends the transfer makes curl return an error of its own. The recorded
      // outcome is therefore looked at before the curl code, or a cancel would be reported as a
      // failed download.
      if (m_outcome >= 0) return m_outcome;
      if (m_owner.ShouldStop()) return kDownloadCanceled;
      if (code == CURLE_OK) break;
      // The status is 0 until a response arrives, so a failure to connect, even on a resume, ends
      // as a bad response and not as a bad body.
      const bool inBody = m_status / 100 == 2;
      const bool dropped = code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_OPERATION_TIMEDOUT ||
                           code == CURLE_GOT_NOTHING;
      // Only a connection that brought bytes never seen before is worth resuming.
      if (inBody && dropped && m_received > m_furthest && resumes < kMaxResumes) {
        // Suppose the first connection drops at 500 bytes: 500 > 0, so it is resumed and this
        // becomes 500. If the server then starts over and drops at 300, 300 > 500 fails and the
        // download ends. With five resumes there are at most six connections.
        m_furthest = m_received;
        ++resumes;
        WriteInstallLogLine(FromUtf8(std::string("Resuming download after: ") + curl_easy_strerror(code)));
        continue;
      }
      WriteInstallLogBanner(FromUtf8(std::string("Download failed: ") + curl_easy_strerror(code)));
      if (!inBody) {
        LogHeaders();
        return kDownloadBadResponse;
      }
      return kDownloadBadBody;
    }
    // curl reports success for a complete 404 or 500 response too, so the status is checked
    // separately.
    if (m_status / 100 != 2) {
      LogHeaders();
      return kDownloadBadResponse;
    }
    // m_expected stays -1 when no response gave a length; the size is then not checked.
    if (m_expected >= 0 && static_cast<uint64_t>(m_expected) != m_received) {
      WriteInstallLogBanner(u"Bad file size");
      return kDownloadBadBody;
    }
    if (!m_request->digest.IsEmpty() && m_sha1.FinalHex(20).Compare(m_request->digest.c_str()) != 0) {
      WriteInstallLogBanner(u"Bad digest");
      return kDownloadBadBody;
    }
    return kDownloadOk;
  }

  void LogHeaders() {
    if (m_headers.empty()) {
      WriteInstallLogBanner(u"parseForHttpResultOk returned empty headers");
      return;
    }
    WriteInstallLogBanner(u"Error during parseForHttpResultOk");
    WriteInstallLogLine(FromUtf8(m_headers));
    WriteInstallLogBanner(CQvsStringW());
  }

  // Status line and headers of each response; at the blank line of a 2xx response the body's
  // size becomes known, and a server that ignored the resume point restarts the body.
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpTransfer*>(self)->OnHeader(std::string(data, size * count)) ? size * count : 0;
  }

  bool OnHeader(const std::string& line) {
    if (line.rfind("HTTP/", 0) == 0) {
      m_headers.clear();
      m_status = 0;
      // Redirects and interim responses come through the same callback. Resetting at each status
      // line keeps a redirect's length from being taken for the length of the final body.
      m_length = -1;
      const size_t blank = line.find(' ');
      if (blank != std::string::npos && line.size() >= blank + 4) {
        int status = 0;
        // For "HTTP/1.1 206 Partial Content" the blank is at index 8 and the digits at 9 to 11
        // give 206. A character that is no digit leaves the status at 0, which counts as not 2xx.
        for (size_t i = blank + 1; i < blank + 4; ++i) {
          if (line[i] < '0' || line[i] > '9') return true;
          status = status * 10 + (line[i] - '0');
        }
        m_status = status;
      }
    }
    m_headers += line;
    static const char kLength[] = "content-length:";
    if (line.size() > sizeof(kLength) - 1 && strncasecmp(line.c_str(), kLength, sizeof(kLength) - 1) == 0) {
      const char* p = line.c_str() + sizeof(kLength) - 1;
      while (*p == ' ' || *p == '\t') ++p;
      char* end = nullptr;
      const long long v = std::strtoll(p, &end, 10);
      if (end != p && v >= 0) m_length = v;
    }
    if ((line == "\r\n" || line == "\n") && m_status / 100 == 2) return OnBodyStarts();
    return true;
  }

  bool OnBodyStarts() {
    std::lock_guard<std::mutex> lock(m_owner.m_lock);
    if (m_request->state == kRequestCanceled) {
      m_outcome = kDownloadCanceled;
      return false;
    }
    // 206 means the server honoured the resume point. Another 2xx status brings the body from byte
    // 0, so count and digest go back to the start and the listener is told before the first new
    // byte reaches it.
    if (m_offset > 0 && m_status != 206) {
      // The server sends the whole body again.
      m_received = 0;
      m_offset = 0;
      m_sha1 = Sha1();
      m_request->listener->OnRestart(*m_request);
    }
    if (m_length < 0) return true;
    // A resumed response gives only the length of the rest: offset 500 and length 1500 make 2000.
    // The listener hears the size only for a response that starts at 0, so a resume does not
    // announce it twice.
    m_expected = static_cast<int64_t>(m_offset) + m_length;
    if (m_offset == 0) m_request->listener->OnSizeKnown(*m_request, static_cast<uint64_t>(m_expected));
    return true;
  }

  static size_t WriteCallback(char* data, size_t size, size_t count, void* self) {
    return static_cast<HttpTransfer*>(self)->OnBody(reinterpret_cast<const uint8_t*>(data), size * count) ? size * count : 0;
  }

  bool OnBody(const uint8_t* data, size_t count) {
    if (m_status / 100 != 2) return true;  // the body of an error or redirect response is dropped
    if (m_owner.ShouldStop()) {
      m_outcome = kDownloadCanceled;
      return false;
    }
    if (!m_request->digest.IsEmpty()) {
      for (size_t done = 0; done < count;) {
        // Update takes a 32-bit count, so a larger block is fed in pieces of at most 1 GiB.
        // Hashing happens before the lock is taken, which keeps Cancel and Enqueue from waiting
        // for it.
        const uint32_t part = static_cast<uint32_t>(std::min<size_t>(count - done, 1u << 30));
        m_sha1.Update(part, data + done);
        done += part;
      }
    }
    std::lock_guard<std::mutex> lock(m_owner.m_lock);
    if (m_request->state == kRequestCanceled) {
      m_outcome = kDownloadCanceled;
      return false;
    }
    if (!m_request->listener->OnData(*m_request, data, count)) {
      WriteInstallLogBanner(u"progress.onProgress");
      m_outcome = kDownloadRefused;
      return false;
    }
    // Bytes count only once the listener has accepted them, since this number becomes the resume
    // point.
    m_received += count;
    return true;
  }

  static int ProgressCallback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    HttpTransfer* t = static_cast<HttpTransfer*>(self);
    if (t->m_owner.ShouldStop()) {
      t->m_outcome = kDownloadCanceled;
      return 1;
    }
    return 0;
  }

  HttpDownloader& m_owner;
  std::shared_ptr<DownloadRequest> m_request;
  Sha1 m_sha1;
  std::string m_headers;
  int m_status = 0;
  int64_t m_length = -1;    // Content-Length of the current response
  int64_t m_expected = -1;  // size of the whole body, when known
  uint64_t m_offset = 0;    // where the current response starts in the body
  uint64_t m_received = 0;
  uint64_t m_furthest = 0;  // most bytes any earlier connection delivered
  int m_outcome = -1;       // set when a callback ended the transfer
};

HttpDownloader::HttpDownloader() { GlobalInit(); }

// The flag is set under the lock so that the worker cannot miss it between testing its wait
// condition and falling asleep. The join then waits until a running transfer has stopped and the
// queued requests' listeners were told.
HttpDownloader::~HttpDownloader() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

// The worker reads this string without the lock, so set it before the first Enqueue.
void HttpDownloader::SetCertificateAuthorityFile(const CQvsStringW& path) { m_caFile = ToUtf8(path); }

// The caller's pointer is filled before the request is queued, so it is valid by the time a
// listener call arrives from the worker. The thread is started with the first request.
void HttpDownloader::Enqueue(const CQvsStringW& url, const CQvsStringW& digest, uint32_t timeoutMs, DownloadListener* listener,
                             std::shared_ptr<DownloadRequest>* request) {
  auto r = std::make_shared<DownloadRequest>();
  r->url = url;
  r->digest = digest;
  r->timeoutMs = timeoutMs;
  r->listener = listener;
  *request = r;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(r);
    if (!m_worker.joinable()) m_worker = std::thread([this] { WorkerLoop(); });
  }
  m_wake.notify_all();
}

// Once this returns, the worker makes no further calls to the request's listener, because it tests
// the state under the same lock before each one. OnFinished runs here on the caller's thread with
// the lock released, and its retry wish is ignored. A request already done or canceled is not
// reported again.
void HttpDownloader::Cancel(const std::shared_ptr<DownloadRequest>& request) {
  bool tell = false;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), request), m_queue.end());
    if (request->state != kRequestDone && request->state != kRequestCanceled) {
      request->state = kRequestCanceled;
      tell = true;
    }
  }
  if (tell) {
    bool retry = false;
    request->listener->OnFinished(*request, kDownloadCanceled, &retry);
  }
}

// The flag is never cleared. A worker waiting on an empty queue may sleep on; the next Enqueue
// wakes it and that request is then dropped.
void HttpDownloader::AbortAll() {
  m_abortAll = true;
  m_wake.notify_all();
}

void HttpDownloader::WorkerLoop() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (ShouldStop()) {
      std::vector<std::shared_ptr<DownloadRequest>> dropped;
      dropped.swap(m_queue);
      for (const auto& r : dropped) {
        r->state = kRequestDone;
        bool retry = false;
        r->listener->OnFinished(*r, kDownloadCanceled, &retry);
      }
      if (m_stop) return;
    }
    if (m_queue.empty()) {
      if (m_stop) return;
      // The abort flag is left out of the condition: it stays set, so testing it here would make
      // the loop spin on an empty queue.
      m_wake.wait(lock, [this] { return !m_queue.empty() || m_stop.load(); });
      continue;
    }
    std::shared_ptr<DownloadRequest> request = m_queue.front();
    m_queue.erase(m_queue.begin());
    request->state = kRequestRunning;
    // A retry repeats here at once, ahead of the queued requests, for as long as the listener asks
    // and nothing stops the downloader. The lock is released during the transfer so that Cancel
    // and Enqueue can get in.
    for (;;) {
      lock.unlock();
      WriteInstallLogLine(u"<--- Starting downloading file at " + request->url);
      const int result = RunTransfer(request);
      CQvsStringW number;
      number.Format(u"%d", result);
      WriteInstallLogLine(u"<--- Download of file at " + request->url + u" returned " + number);
      lock.lock();
      // Cancel has already told the listener, which may be gone by now.
      if (request->state == kRequestCanceled) break;
      request->state = kRequestDone;
      bool retry = false;
      request->listener->OnFinished(*request, result, &retry);
      if (!retry || ShouldStop()) break;
      request->state = kRequestRunning;
      request->listener->OnRestart(*request);
    }
  }
}

int HttpDownloader::RunTransfer(const std::shared_ptr<DownloadRequest>& request) {
  if (ShouldStop()) return kDownloadCanceled;
  HttpTransfer transfer(*this, request);
  return transfer.Run();
}

}  // namespace instlogic
