// The licence page: finds the licence for the run's language, reads its text from the archive,
// a local file or a download, and records whether the user accepted it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CallbackGate.h"
#include "HttpDownloader.h"
#include "PageLogic.h"

namespace instlogic {

// What the licence page hears of a download (from the downloader's thread).
class LicensePageSink {
 public:
  virtual ~LicensePageSink() = default;
  // The total size when known, then each received count.
  virtual void EulaDownloadProgress(uint64_t bytes) = 0;
  // 0 when the text is ready (GetEulaText).
  virtual void EulaDownloadEnded(int code) = 0;
};

class PageLicenseLogic : public PageLogic, private DownloadListener {
 public:
  explicit PageLicenseLogic(InstallerController& controller) : PageLogic(controller) {}
  ~PageLicenseLogic() override;
  bool CanGoNext() override { return IsAccepted(); }
  bool CanGoBack() override { return true; }
  // A run without a user takes the package's licence as accepted (the command asked for the
  // installation); without one there is nothing to accept.
  bool RunUnattended() override;

  void SetObserver(LicensePageSink* sink);
  // Finds the licence and its source: true with `address` when the text must be downloaded
  // (LoadEula); false when the text is ready, or when there is no licence or source.
  bool StartEulaDownload(CQvsStringW* address);
  // Downloads the text from the address StartEulaDownload gave, checked against the licence's
  // digest.
  void LoadEula(const CQvsStringW& address);
  // True when nothing is pending, or (unless `dontAsk`) the user agreed and it was canceled.
  bool StopDownload(bool dontAsk);
  CQvsStringW GetEulaText() const;
  bool IsDownloadNeeded() const { return m_downloadNeeded; }

  void Accept() { Controller().SetEula(m_eula); }
  void Decline() { Controller().SetEula(nullptr); }
  bool IsAccepted() const { return Controller().GetEula() != nullptr; }

 private:
  void OnSizeKnown(DownloadRequest& request, uint64_t size) override;
  void OnStarted(DownloadRequest&) override {}
  void OnRestart(DownloadRequest& request) override;
  bool OnData(DownloadRequest& request, const uint8_t* bytes, size_t count) override;
  void OnFinished(DownloadRequest& request, int result, bool* retry) override;
  void NotifyProgress(uint64_t bytes);

  Ref<Feature> m_eula;
  bool m_downloadNeeded = false;
  mutable std::mutex m_lock;  // the request, the bytes and the text
  bool m_pending = false;
  std::shared_ptr<DownloadRequest> m_request;
  std::vector<uint8_t> m_bytes;
  CQvsStringW m_text;
  std::mutex m_sinkLock;
  LicensePageSink* m_sink = nullptr;
  std::unique_ptr<HttpDownloader> m_downloader;  // made for the first download
  // Download calls pass it; the destructor closes it before anything goes.
  CallbackGate m_gate;
};

}  // namespace instlogic
