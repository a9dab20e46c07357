// Fetches files over HTTP(S) for the installer on one worker thread. Requests are queued; each
// carries a listener that receives the size, the body and the outcome and may ask for a retry.
// Only http and https addresses are fetched, certificates are checked for https, redirects
// are followed only to http(s) (never from https down to http), a connection dropped mid-body is
// resumed where it stopped, and a body with a digest is checked with SHA-1 before success.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

// Outcome of one transfer.
enum DownloadResult : int {
  kDownloadOk = 0,
  kDownloadCannotOpen = 1,     // no usable address or the transfer could not be set up
  kDownloadBadResponse = 2,    // no connection, no response or a status other than 2xx
  kDownloadBadBody = 3,        // reading failed, stalled, wrong size or wrong digest
  kDownloadRefused = 4,        // the listener refused the data
  kDownloadCanceled = 5,
};

enum DownloadState : int { kRequestQueued = 0, kRequestRunning = 1, kRequestCanceled = 2, kRequestDone = 3 };

struct DownloadRequest;

class DownloadListener {
 public:
  virtual ~DownloadListener() = default;
  virtual void OnSizeKnown(DownloadRequest& request, uint64_t size) = 0;
  virtual void OnStarted(DownloadRequest& request) = 0;
  // The bytes received so far are void: the body starts again from its first byte (a retry, or
  // a server that could not resume).
  virtual void OnRestart(DownloadRequest& request) = 0;
  // False stops the transfer (result 4).
  virtual bool OnData(DownloadRequest& request, const uint8_t* bytes, size_t count) = 0;
  virtual void OnFinished(DownloadRequest& request, int result, bool* retry) = 0;
};

struct DownloadRequest {
  CQvsStringW url;
  CQvsStringW digest;  // SHA-1 as upper-case hexadecimal; empty: not checked
  uint32_t timeoutMs = 0;  // connect time-out and longest time without data; 0: 30 s
  DownloadListener* listener = nullptr;
  int state = kRequestQueued;  // guarded by the downloader's lock
};

class HttpDownloader {
 public:
  HttpDownloader();
  ~HttpDownloader();
  HttpDownloader(const HttpDownloader&) = delete;
  HttpDownloader& operator=(const HttpDownloader&) = delete;

  // Certificate authorities to trust instead of the system's (tests use their own).
  void SetCertificateAuthorityFile(const CQvsStringW& path);

  void Enqueue(const CQvsStringW& url, const CQvsStringW& digest, uint32_t timeoutMs, DownloadListener* listener,
               std::shared_ptr<DownloadRequest>* request);
  // A queued or running request is finished with result 5 and its listener told so.
  void Cancel(const std::shared_ptr<DownloadRequest>& request);
  // Every queued request and every later one finishes with 5; a running transfer stops.
  void AbortAll();

 private:
  friend class HttpTransfer;
  void WorkerLoop();
  int RunTransfer(const std::shared_ptr<DownloadRequest>& request);
  bool ShouldStop() const { return m_stop.load() || m_abortAll.load(); }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::vector<std::shared_ptr<DownloadRequest>> m_queue;
  std::thread m_worker;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_abortAll{false};
  std::string m_caFile;
};

}  // namespace instlogic
