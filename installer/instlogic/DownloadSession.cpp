/*
 * Runs a batch of feature downloads: BuildTransfers picks the features, Start queues their
 * transfers, and WaitAll blocks until the last one is through. Each Transfer is the downloader's
 * listener; it writes the blocks to its own file and passes progress to the sink, with a rate from
 * the shared meter. OnTransferFinished settles each result by a retry, a digest check or a failure
 * that aborts the rest. WaitAll is released when m_finishedCount, raised under m_lock, reaches the
 * number of transfers.
 */
#include "DownloadSession.h"

#include <chrono>

#include "DigestCheckedFile.h"
#include "PathHelpers.h"
#include "paths.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr uint32_t kTransferTimeoutMs = 10000;

uint32_t NowTick() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

class DownloadSession::Transfer : public DownloadListener {
 public:
  Transfer(DownloadSession& session, const Ref<Feature>& feature, const CQvsStringW& address, uint64_t size,
           const CQvsStringW& destination)
      : session(session), feature(feature), address(address), size(size), destination(destination) {}

  void OnSizeKnown(DownloadRequest&, uint64_t) override {}
  void OnStarted(DownloadRequest&) override {
    if (session.m_sink) session.m_sink->OnTransferStarted(feature);
  }
  void OnRestart(DownloadRequest&) override {
    received = 0;
    file.Close();  // created afresh (truncated) with the next block
  }
  bool OnData(DownloadRequest&, const uint8_t* bytes, size_t count) override {
    if (!file.IsOpen() && !file.Create(session.m_halIn, destination)) return false;
    for (size_t done = 0; done < count;) {
      // Write takes a 32-bit count and answers with a signed one, so a large block goes out in
      // pieces of at most 1 MiB.
      const uint32_t part = static_cast<uint32_t>(std::min<size_t>(count - done, 1u << 20));
      if (file.Write(bytes + done, part) != static_cast<int32_t>(part)) return false;
      done += part;
    }
    received += count;
    DownloadProgressSink* sink = session.m_sink;
    if (!sink) return true;
    // The bytes of this transfer are capped at its announced size, and those of the transfers
    // already finished are added, so the sink gets a figure for the whole session.
    sink->OnItemProgress(feature->GetDisplayName(), std::min(received, size) + session.m_finishedBytes);
    const uint32_t now = NowTick();
    // Each block is a sample of no length, so the meter's span runs from the oldest block it keeps
    // to this one.
    session.m_meter.AddSample(now, now, count);
    uint64_t rate = 0;
    if (session.m_meter.GetRate(&rate)) sink->OnRate(rate, size > received ? size - received : 0);
    return true;
  }
  void OnFinished(DownloadRequest&, int result, bool* retry) override { session.OnTransferFinished(*this, result, retry); }

  DownloadSession& session;
  Ref<Feature> feature;
  CQvsStringW address;
  uint64_t size;
  CQvsStringW destination;
  std::shared_ptr<DownloadRequest> request;
  uint64_t received = 0;
  HalFile file;
  bool finished = false;
};

DownloadSession::DownloadSession(HttpDownloader& downloader, const Ref<HalAccess>& halIn, const CQvsStringW& workingFolder)
    : m_downloader(downloader), m_halIn(halIn), m_folder(workingFolder) {}

DownloadSession::~DownloadSession() {
  // The downloader was given raw pointers to the transfers, so they are cancelled and waited for
  // before they are destroyed.
  for (const auto& t : m_transfers) {
    if (t->request) m_downloader.Cancel(t->request);
  }
  WaitAll();
}

void DownloadSession::Reset() {
  m_transfers.clear();
  m_totalBytes = m_finishedBytes = 0;
  m_finishedCount = 0;
  m_failed = false;
  m_started = false;
  m_counter = 0;
}

void DownloadSession::BuildTransfers(const std::vector<Ref<Feature>>& features, const FeatureSelection& selection,
                                     std::vector<Ref<Feature>>* downloaded, std::vector<Ref<Feature>>* fromArchive) {
  for (const Ref<Feature>& feature : features) {
    std::vector<FeatureSource> sources;
    selection.GetSources(feature->GetName(), &sources);
    if (sources.size() == 1 && sources[0].kind == kSourceDownload && sources[0].size != 0) {
      CQvsStringW name;
      // The counter keeps apart files whose addresses end in the same name; the first one gets
      // tmp0000_.
      name.Format(u"tmp%04d_", m_counter++);
      // Only the last segment of the address names the file, and only when it is a safe name.
      CQvsStringW leaf = instpath::GetFileName(sources[0].path);
      const int query = leaf.Find(u'?');
      if (query >= 0) leaf = leaf.Left(query);
      if (!IsSafePathComponent(leaf)) leaf = CQvsStringW(u"download");
      AddTransfer(feature, sources[0].path, sources[0].size, JoinPath(m_folder, name + leaf));
      downloaded->push_back(feature);
    } else {
      fromArchive->push_back(feature);
    }
  }
}

void DownloadSession::AddTransfer(const Ref<Feature>& feature, const CQvsStringW& address, uint64_t size,
                                  const CQvsStringW& destination) {
  if (!feature || size == 0 || address.IsEmpty() || destination.IsEmpty()) return;
  m_transfers.push_back(std::make_unique<Transfer>(*this, feature, address, size, destination));
  m_totalBytes += size;
}

void DownloadSession::Start(DownloadProgressSink* sink) {
  m_sink = sink;
  // Set before the first Enqueue, because WaitAll returns at once while it is false. With no
  // transfers, OnAllDone is not called.
  m_started = true;
  if (m_sink) m_sink->OnTotalSize(m_totalBytes);
  for (const auto& t : m_transfers) {
    m_downloader.Enqueue(t->address, t->feature->GetDigest(), kTransferTimeoutMs, t.get(), &t->request);
  }
}

void DownloadSession::OnTransferFinished(Transfer& transfer, int result, bool* retry) {
  // Closed first, because the digest check below opens the file again by its path.
  transfer.file.Close();
  if (transfer.finished) return;
  // Returning from here leaves the transfer uncounted, so WaitAll goes on waiting through the
  // retry. Cancelled transfers, and any that fail after the session has failed, are not asked
  // about.
  if (result != kDownloadOk && result != kDownloadCanceled && !m_failed && m_sink &&
      m_sink->AskRetry(transfer.feature->GetName(), result)) {
    *retry = true;
    return;
  }
  bool ok = result == kDownloadOk;
  if (ok) {
    // The file on disk is what will be installed: check it, not only the bytes that came in. A
    // download without a digest is never used.
    DigestCheckedFile check;
    const std::string path = platform::paths::ToPosixPath(transfer.destination.View());
    if (!check.Open(path, transfer.feature->GetDigest())) {
      ok = false;
      result = kDownloadBadBody;
    }
  }
  m_finishedBytes += transfer.received;
  if (!ok) {
    // Set before AbortAll, so that transfers which end because of it do not ask for a retry.
    m_failed = true;
    m_downloader.AbortAll();
    if (m_sink && result != kDownloadCanceled) m_sink->OnTransferFailed(transfer.feature->GetName(), result);
  } else {
    if (m_sink) m_sink->OnFeatureReady(transfer.feature, transfer.destination);
  }
  std::lock_guard<std::mutex> lock(m_lock);
  transfer.finished = true;
  ++m_finishedCount;
  // OnAllDone runs with m_lock held, so calling WaitAll from it would deadlock.
  if (m_finishedCount == m_transfers.size() && m_sink) m_sink->OnAllDone(!m_failed);
  m_finished.notify_all();
}

bool DownloadSession::WaitAll() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_finished.wait(lock, [this] { return !m_started || m_finishedCount == m_transfers.size(); });
  return !m_failed;
}

}  // namespace instlogic
