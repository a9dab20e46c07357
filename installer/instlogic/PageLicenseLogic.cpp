/*
 * Obtains the text of the package's licence from a local file, the archive, an earlier run's cache
 * or a download. StartEulaDownload looks the licence up and either stores the text or returns an
 * address, which the caller passes to LoadEula. The download callbacks then gather m_bytes, and
 * OnFinished unpacks them into m_text. m_lock guards this state, with m_pending deciding whether a
 * callback still counts; m_sinkLock guards the observer, and m_gate turns callbacks away once
 * destruction has begun.
 */
#include "PageLicenseLogic.h"

#include "DownloadCache.h"
#include "InstallLogLines.h"
#include "PackageItemText.h"
#include "PathHelpers.h"
#include "ProductRegistration.h"

namespace instlogic {

namespace {

constexpr uint32_t kEulaTimeoutMs = 8000;

// The licence's payload kept by an earlier run in the product's cache folder, decoded; empty when
// there is none (the cache folder is not made for the look).
CQvsStringW CachedLicenceText(InstallerController& controller, const Feature& eula) {
  bool isFolder = false;
  if (!controller.GetHalOut()->Exists(JoinPath(controller.GetProductDataFolder(), kPackagesFolderName), &isFolder) || !isFolder) {
    return CQvsStringW();
  }
  DigestCheckedFile file;
  CQvsStringW text;
  // A payload that cannot be opened leaves the text empty, which StartEulaDownload takes as a
  // reason to download.
  if (OpenCachedPayload(controller.GetDownloadCache(), eula, &file)) ExtractCheckedPackageItem(file, &text);
  return text;
}

}  // namespace

PageLicenseLogic::~PageLicenseLogic() {
  // Closed before anything is torn down, so that a callback arriving later returns at its pass
  // check without touching the members.
  m_gate.Close();
  std::shared_ptr<DownloadRequest> request;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending = false;
    // Taken out under the lock but cancelled after it is released, since the downloader's
    // callbacks take m_lock themselves.
    request.swap(m_request);
  }
  if (request) m_downloader->Cancel(request);
  // The downloader's thread ends with m_downloader, before the members it could reach.
  m_downloader.reset();
}

bool PageLicenseLogic::RunUnattended() {
  // An acceptance given earlier is left as it is, and a package without a licence passes as well.
  if (!IsAccepted()) {
    if (const Ref<Feature> eula = Controller().FindEula()) {
      WriteInstallLogLine(u"The licence " + eula->GetName() + u" is accepted by the unattended run");
      Controller().SetEula(eula);
    }
  }
  return true;
}

void PageLicenseLogic::SetObserver(LicensePageSink* sink) {
  // The sink is also called under this lock, so once this returns no call to the previous sink is
  // still running. For the same reason a sink must not call SetObserver from one of its own calls,
  // as the mutex is not recursive.
  std::lock_guard<std::mutex> guard(m_sinkLock);
  m_sink = sink;
}

bool PageLicenseLogic::StartEulaDownload(CQvsStringW* address) {
  InstallerController& c = Controller();
  m_eula = c.FindEula();
  m_downloadNeeded = false;
  if (!m_eula) return false;
  const CQvsStringW name = m_eula->GetName();
  std::vector<FeatureSource> sources;
  const bool hasSource = c.GetFeatureSelection().GetSources(name, &sources);
  // Kind 0 stands for no listed source and leads on to the archive lookup.
  const int kind = hasSource ? sources.front().kind : 0;
  CQvsStringW text;
  if (kind == kSourceDownload) {
    text = CachedLicenceText(c, *m_eula);
    if (text.IsEmpty()) {
      m_downloadNeeded = true;
      *address = sources.front().path;
      return true;
    }
  } else if (kind == kSourceLocalLzma || kind == kSourceLocalLzmaAlt) {
    if (ExtractPackageItem(c, *m_eula, sources.front().path, &text) == 0)
      WriteInstallLogBanner(u"The licence file cannot be read: " + sources.front().path);
  } else if (c.GetArchive().FindEntry(name) >= 0) {
    ExtractPackageItemFromArchive(c, *m_eula, &text);
  } else {
    WriteInstallLogBanner(u"The licence has no source: " + name);
  }
  std::lock_guard<std::mutex> guard(m_lock);
  // Reached after a failed read too: the page then gets whatever text there is, and the false
  // answer means no download is to be started.
  m_text = text;
  return false;
}

void PageLicenseLogic::LoadEula(const CQvsStringW& address) {
  if (!m_eula) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pending) return;
    // Set before Enqueue, because data may arrive before that call returns, and OnData refuses
    // bytes while nothing is pending.
    m_pending = true;
    m_bytes.clear();
  }
  if (!m_downloader) m_downloader = std::make_unique<HttpDownloader>();
  std::shared_ptr<DownloadRequest> request;
  // Not under m_lock: the downloader calls back under its own lock, and the calls take m_lock.
  m_downloader->Enqueue(address, m_eula->GetDigest(), kEulaTimeoutMs, this, &request);
  std::lock_guard<std::mutex> guard(m_lock);
  // The download may already have ended or been stopped by now; keeping its request then would
  // leave a stale one behind for a later Cancel.
  if (m_pending) m_request = request;
}

bool PageLicenseLogic::StopDownload(bool dontAsk) {
  std::shared_ptr<DownloadRequest> request;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pending) return true;
  }
  InstallerPrompts* prompts = Controller().GetPrompts();
  // Without prompts nobody can confirm, so the download goes on unless `dontAsk` is set. The
  // question is asked without holding m_lock, so the download can end meanwhile; the swap below
  // then yields no request and nothing is cancelled.
  if (!dontAsk && (!prompts || !prompts->ConfirmStopEulaDownload())) return false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending = false;
    request.swap(m_request);
  }
  // Its answer (result 5) is dropped: the download is no longer pending.
  if (request) m_downloader->Cancel(request);
  return true;
}

CQvsStringW PageLicenseLogic::GetEulaText() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text;
}

void PageLicenseLogic::NotifyProgress(uint64_t bytes) {
  std::lock_guard<std::mutex> guard(m_sinkLock);
  if (m_sink) m_sink->EulaDownloadProgress(bytes);
}

void PageLicenseLogic::OnSizeKnown(DownloadRequest&, uint64_t size) {
  const CallbackGate::Pass pass(m_gate);
  if (!pass.entered()) return;
  {
    // Sizes up to 16 << 20 = 16,777,216 bytes are reserved in advance; for larger ones the buffer
    // simply grows as OnData appends.
    std::lock_guard<std::mutex> guard(m_lock);
    // The reservation is a hint: a huge announced size is not trusted with memory.
    if (size <= (uint64_t{16} << 20)) m_bytes.reserve(static_cast<size_t>(size));
  }
  NotifyProgress(size);
}

void PageLicenseLogic::OnRestart(DownloadRequest&) {
  const CallbackGate::Pass pass(m_gate);
  if (!pass.entered()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  // The transfer begins again, so bytes of the broken attempt would otherwise stand in front of
  // the new ones.
  m_bytes.clear();
}

bool PageLicenseLogic::OnData(DownloadRequest&, const uint8_t* bytes, size_t count) {
  const CallbackGate::Pass pass(m_gate);
  if (!pass.entered()) return false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pending) return false;
    m_bytes.insert(m_bytes.end(), bytes, bytes + count);
  }
  NotifyProgress(count);
  return true;
}

void PageLicenseLogic::OnFinished(DownloadRequest&, int result, bool*) {
  const CallbackGate::Pass pass(m_gate);
  if (!pass.entered()) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A download stopped by StopDownload reports nothing.
    if (!m_pending) return;
    m_pending = false;
    m_request.reset();
    std::vector<uint8_t> bytes;
    // The swap empties m_bytes and lets the payload's memory go at the end of this block.
    bytes.swap(m_bytes);
    // The downloader checked the payload against the licence's digest before success.
    if (result == kDownloadOk && ExtractPackageItemFromBytes(bytes, &m_text) == 0)
      WriteInstallLogBanner(u"The downloaded licence cannot be unpacked");
  }
  // m_lock has been released by now, so the sink can call GetEulaText, which takes it. Failed
  // downloads are reported as well, with m_text left unchanged.
  std::lock_guard<std::mutex> guard(m_sinkLock);
  if (m_sink) m_sink->EulaDownloadEnded(result);
}

}  // namespace instlogic
