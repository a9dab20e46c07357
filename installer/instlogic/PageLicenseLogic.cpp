#include "PageLicenseLogic.h"

#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "PayloadWriter.h"

namespace instlogic {

namespace {

constexpr uint32_t kEulaTimeoutMs = 8000;

// A licence file: UTF-16 after a byte-order mark of either order, else UTF-8.
CQvsStringW LicenceText(const std::vector<uint8_t>& bytes) {
  CQvsStringW text;
  PayloadTextCollector collector(&text);
  if (!bytes.empty()) collector.Write(static_cast<uint32_t>(bytes.size()), bytes.data());
  collector.Close();
  return text;
}

}  // namespace

PageLicenseLogic::~PageLicenseLogic() {
  m_gate.Close();
  std::shared_ptr<DownloadRequest> request;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending = false;
    request.swap(m_request);
  }
  if (request) m_downloader->Cancel(request);
  // The downloader's thread ends with m_downloader, before the members it could reach.
  m_downloader.reset();
}

bool PageLicenseLogic::RunUnattended() {
  if (!IsAccepted()) {
    if (const Ref<Feature> eula = Controller().FindEula()) {
      WriteInstallLogLine(u"The licence " + eula->GetName() + u" is accepted by the unattended run");
      Controller().SetEula(eula);
    }
  }
  return true;
}

void PageLicenseLogic::SetObserver(LicensePageSink* sink) {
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
  const int kind = hasSource ? sources.front().kind : 0;
  if (kind == kSourceDownload) {
    m_downloadNeeded = true;
    *address = sources.front().path;
    return true;
  }
  CQvsStringW text;
  if (kind == kSourceLocalLzma || kind == kSourceLocalLzmaAlt) {
    std::vector<uint8_t> bytes;
    if (ReadFileToBytes(*c.GetHalIn(), &bytes, sources.front().path)) text = LicenceText(bytes);
    else WriteInstallLogBanner(u"The licence file cannot be read: " + sources.front().path);
  } else if (c.GetArchive().FindEntry(name) >= 0) {
    PayloadTextCollector collector(&text);
    PayloadWriter writer(nullptr, collector, nullptr);
    writer.DisableTargetPaths();
    // The collector keeps the first file and refuses the rest, so a refusal can still leave text.
    c.GetArchive().ReadEntry(name, writer);
    collector.Close();
  } else {
    WriteInstallLogBanner(u"The licence has no source: " + name);
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_text = text;
  return false;
}

void PageLicenseLogic::LoadEula(const CQvsStringW& address) {
  if (!m_eula) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pending) return;
    m_pending = true;
    m_bytes.clear();
  }
  if (!m_downloader) m_downloader = std::make_unique<HttpDownloader>();
  std::shared_ptr<DownloadRequest> request;
  // Not under m_lock: the downloader calls back under its own lock, and the calls take m_lock.
  m_downloader->Enqueue(address, m_eula->GetDigest(), kEulaTimeoutMs, this, &request);
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_pending) m_request = request;
}

bool PageLicenseLogic::StopDownload(bool dontAsk) {
  std::shared_ptr<DownloadRequest> request;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pending) return true;
  }
  InstallerPrompts* prompts = Controller().GetPrompts();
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
    bytes.swap(m_bytes);
    // The downloader checked the bytes against the licence's digest before success.
    if (result == kDownloadOk) m_text = LicenceText(bytes);
  }
  std::lock_guard<std::mutex> guard(m_sinkLock);
  if (m_sink) m_sink->EulaDownloadEnded(result);
}

}  // namespace instlogic
