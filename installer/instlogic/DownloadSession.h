// Turns the features to download into transfers, hands them to the HTTP downloader, writes the
// received bytes into temporary files in the working folder and reports progress. A failed
// transfer (after the user declined a retry) stops every other one and fails the session.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "DownloadProgress.h"
#include "FeatureSelection.h"
#include "HalFile.h"
#include "HttpDownloader.h"
#include "PackageItem.h"

namespace instlogic {

// What the installation engine is told while the session runs.
class DownloadProgressSink {
 public:
  virtual ~DownloadProgressSink() = default;
  virtual void OnTotalSize(uint64_t bytes) = 0;
  // The transfer of the feature's payload begins (again, after a retry).
  virtual void OnTransferStarted(const Ref<Feature>& feature) { (void)feature; }
  virtual void OnItemProgress(const CQvsStringW& name, uint64_t bytes) = 0;
  virtual void OnRate(uint64_t bytesPerSecond, uint64_t remainingBytes) = 0;
  virtual void OnTransferFailed(const CQvsStringW& name, int result) = 0;
  // The feature's payload lies complete at `path` (checked against the feature's digest).
  virtual void OnFeatureReady(const Ref<Feature>& feature, const CQvsStringW& path) = 0;
  virtual void OnAllDone(bool succeeded) = 0;
  virtual bool AskRetry(const CQvsStringW& name, int result) = 0;
};

class DownloadSession {
 public:
  using Clock = std::function<uint32_t()>;
  DownloadSession(HttpDownloader& downloader, const Ref<HalAccess>& halIn, const CQvsStringW& workingFolder);
  ~DownloadSession();
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;

  void Reset();
  // Features with a single download source become transfers into "tmp%04d_<file name>";
  // every other feature is installed from the archive. The selection is only read: the sink
  // hears of each finished file (OnFeatureReady) and records it where it needs it.
  void BuildTransfers(const std::vector<Ref<Feature>>& features, const FeatureSelection& selection,
                      std::vector<Ref<Feature>>* downloaded, std::vector<Ref<Feature>>* fromArchive);
  // Ignored without a feature, with size 0, or with an empty address or destination.
  void AddTransfer(const Ref<Feature>& feature, const CQvsStringW& address, uint64_t size, const CQvsStringW& destination);
  void Start(DownloadProgressSink* sink);
  // Waits until every transfer has finished; true when all succeeded.
  bool WaitAll();
  uint64_t GetTotalBytes() const { return m_totalBytes; }

 private:
  class Transfer;
  void OnTransferFinished(Transfer& transfer, int result, bool* retry);

  HttpDownloader& m_downloader;
  Ref<HalAccess> m_halIn;
  CQvsStringW m_folder;
  std::vector<std::unique_ptr<Transfer>> m_transfers;
  uint64_t m_totalBytes = 0;
  uint64_t m_finishedBytes = 0;
  size_t m_finishedCount = 0;
  bool m_failed = false;
  bool m_started = false;
  int m_counter = 0;
  std::mutex m_lock;
  std::condition_variable m_finished;
  TransferRateMeter m_meter;
  DownloadProgressSink* m_sink = nullptr;
};

}  // namespace instlogic
