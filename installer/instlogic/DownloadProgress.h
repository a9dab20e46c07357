// How fast downloads run and how long the installation still takes: a sliding-window byte rate
// and an estimator that learns how long items of a given size take to install. Ticks are the
// system's 32-bit millisecond counter (wrap-around is harmless: only differences are used).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace instlogic {

class TransferRateMeter {
 public:
  // Drops samples that ended 40 s or more before `endTick`, then adds this one.
  void AddSample(uint32_t startTick, uint32_t endTick, uint64_t bytes);
  // Bytes per second over the samples, rounded down to 10000s above 10000 and to 1000s above
  // 1000; false while the samples span 4999 ms or less.
  bool GetRate(uint64_t* bytesPerSecond) const;

 private:
  struct Sample {
    uint32_t start;
    uint32_t end;
    uint64_t bytes;
  };
  std::deque<Sample> m_samples;
  uint64_t m_sum = 0;
};

// The size an item counts with in the fit: tiny files count nothing, small ones are scaled.
double EffectiveSize(uint64_t size);
// -1 stays -1; 0 becomes 5; 1-59 round up to a multiple of 5; 60 and more to whole minutes.
int64_t RoundRemainingSeconds(int64_t seconds);

class RemainingTimeEstimator {
 public:
  using Clock = std::function<uint32_t()>;
  // Receives the rounded remaining seconds (-1: unknown).
  using Sink = std::function<void(int64_t)>;
  RemainingTimeEstimator(Sink sink, Clock clock);

  // Calibration: `smallCount` small files took `smallMs`; big files of `bigSize` bytes each
  // finished at the consecutive ticks of `bigTicks`.
  void Initialise(int smallCount, uint32_t smallMs, const std::vector<uint32_t>& bigTicks, uint64_t bigSize);
  // Sizes of the items whose payload is at hand and of those still to download (by key).
  void SetWork(const std::vector<uint64_t>& archiveItems, const std::map<int, uint64_t>& downloads);
  void BeginItem();
  void EndItem() { if (m_nesting > 0) --m_nesting; }
  void ItemDone(uint64_t size);
  void DownloadStarted(int key);
  // `rate` in bytes per second of the running download; `remaining` its bytes still to come.
  void DownloadProgress(uint64_t rate, uint64_t remaining);
  void DownloadDone();

  // The unrounded estimate in seconds; -1 when there is none yet.
  int64_t Estimate() const;

 private:
  struct Download {
    bool active = false;
    int64_t remainingMs = -1;
    uint64_t remainingBytes = 0;
    double size = 0;
  };
  void AddTerms(double effectiveSize, uint32_t durationMs);
  bool Fit(double* a, double* rate) const;
  void Report();

  Sink m_sink;
  Clock m_clock;
  mutable std::mutex m_lock;
  int m_nesting = 0;
  uint32_t m_lastItemTick = 0;
  int64_t m_itemsLeft = 0;
  double m_bytesLeft = 0;
  int64_t m_readyItems = 0;
  double m_readyBytes = 0;
  double m_sw = 0, m_swx = 0, m_swx2 = 0, m_swt = 0, m_swxt = 0;
  std::map<int, Download> m_downloads;
  int m_current = -1;
  bool m_downloading = false;
  int64_t m_lastShown = -1;
  bool m_shownAny = false;
  uint32_t m_lastReportTick = 0;
  uint32_t m_initTick = 0;
};

}  // namespace instlogic
