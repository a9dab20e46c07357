/*
 * Measures the byte rate of running downloads and predicts how long the installation still takes.
 * The estimator fits the line time = a + b * size to past items by weighted least squares, keeping
 * five running sums instead of the items. Initialise and ItemDone feed the sums, SetWork sets the
 * work ahead, and the item and download calls move it along. ItemDone and DownloadProgress then
 * pass a rounded estimate to the sink through Report. AddTerms and Report expect their caller to
 * hold m_lock.
 */
#include "DownloadProgress.h"

#include <cmath>

#include "InstallLogLines.h"

namespace instlogic {

namespace {

constexpr uint32_t kRateWindowMs = 40000;
constexpr uint32_t kShortestRateSpanMs = 5000;
constexpr uint32_t kQuietAfterStartMs = 10000;
constexpr uint32_t kGrowthHoldMs = 15000;

}  // namespace

void TransferRateMeter::AddSample(uint32_t startTick, uint32_t endTick, uint64_t bytes) {
  // A sample that ended at tick 1000 stays for endTick 40999 and goes at 41000. The unsigned
  // subtraction keeps this right when the counter wraps.
  while (!m_samples.empty() && static_cast<uint32_t>(endTick - m_samples.front().end) >= kRateWindowMs) {
    m_sum -= m_samples.front().bytes;
    m_samples.pop_front();
  }
  m_samples.push_back({startTick, endTick, bytes});
  m_sum += bytes;
}

bool TransferRateMeter::GetRate(uint64_t* bytesPerSecond) const {
  if (m_samples.empty()) return false;
  const uint64_t span = static_cast<uint32_t>(m_samples.back().end - m_samples.front().start);
  if (span < kShortestRateSpanMs) return false;
  // sum x 1000 / span without overflow for any 64-bit sum.
  uint64_t rate = (m_sum / span) * 1000 + (m_sum % span) * 1000 / span;
  if (rate > 10000) rate -= rate % 10000;
  else if (rate > 1000) rate -= rate % 1000;
  *bytesPerSecond = rate;
  return true;
}

double EffectiveSize(uint64_t size) {
  if (size >= 20000) return static_cast<double>(size);
  if (size <= 100) return 0;
  const double s = static_cast<double>(size);
  // The formula below grows steeply as the size nears 100, so the sizes next to it count as 0: 101
  // gives 1 / 19900, about 0.00005. At 20000 the formula yields 20000 and so joins the unscaled
  // range without a step.
  if ((s - 100) / 19900 <= 0.0001) return 0;
  return s * 19900 / (s - 100);
}

int64_t RoundRemainingSeconds(int64_t seconds) {
  if (seconds < 0) return -1;
  if (seconds == 0) return 5;
  if (seconds >= 60) return (seconds + 59) / 60 * 60;
  return (seconds + 4) / 5 * 5;
}

RemainingTimeEstimator::RemainingTimeEstimator(Sink sink, Clock clock) : m_sink(std::move(sink)), m_clock(std::move(clock)) {}

void RemainingTimeEstimator::AddTerms(double e, uint32_t durationMs) {
  const double t = durationMs / 1000.0;
  if (e > 0) {
    const double x = e / 1024;
    const double w = e >= 20000 ? 10 : 1;
    m_sw += w;
    m_swx += w * x;
    m_swx2 += w * x * x;
    m_swt += w * t;
    m_swxt += w * t * x;
  } else {
    // An item without effective size sits at x = 0, so it adds nothing to the sums with x and
    // bears directly only on the fixed cost.
    m_sw += 0.1;
    m_swt += 0.1 * t;
  }
}

void RemainingTimeEstimator::Initialise(int smallCount, uint32_t smallMs, const std::vector<uint32_t>& bigTicks, uint64_t bigSize) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_sw += smallCount / 10.0;
  m_swt += smallMs / 1000.0;
  uint32_t bigTotal = 0;
  for (size_t i = 1; i < bigTicks.size(); ++i) {
    const uint32_t d = bigTicks[i] - bigTicks[i - 1];
    AddTerms(EffectiveSize(bigSize), d);
    bigTotal += d;
  }
  const int bigCount = bigTicks.empty() ? 0 : static_cast<int>(bigTicks.size() - 1);
  CQvsStringW line;
  line.Format(u"RTE initialized with %d small files in %dms and %d big files in %dms", smallCount, static_cast<int>(smallMs),
              bigCount, static_cast<int>(bigTotal));
  WriteInstallLogLine(line);
  m_initTick = m_clock();
}

void RemainingTimeEstimator::SetWork(const std::vector<uint64_t>& archiveItems, const std::map<int, uint64_t>& downloads) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_readyItems = static_cast<int64_t>(archiveItems.size());
  m_readyBytes = 0;
  for (uint64_t s : archiveItems) m_readyBytes += EffectiveSize(s);
  m_itemsLeft = m_readyItems + static_cast<int64_t>(downloads.size());
  m_bytesLeft = m_readyBytes;
  m_downloads.clear();
  for (const auto& [key, size] : downloads) {
    m_bytesLeft += EffectiveSize(size);
    Download d;
    d.remainingBytes = size;
    d.size = EffectiveSize(size);
    m_downloads[key] = d;
  }
  m_downloading = !m_downloads.empty();
}

void RemainingTimeEstimator::BeginItem() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Only the outermost item sets the starting tick, and only while there is none; later durations
  // run from one ItemDone to the next, gaps included.
  if (m_nesting++ == 0 && m_lastItemTick == 0) m_lastItemTick = m_clock();
}

void RemainingTimeEstimator::ItemDone(uint64_t size) {
  std::lock_guard<std::mutex> lock(m_lock);
  const uint32_t now = m_clock();
  const double e = EffectiveSize(size);
  AddTerms(e, now - m_lastItemTick);
  m_lastItemTick = now;
  if (m_itemsLeft > 0) --m_itemsLeft;
  if (m_readyItems > 0) --m_readyItems;
  m_bytesLeft = std::max(0.0, m_bytesLeft - e);
  m_readyBytes = std::max(0.0, m_readyBytes - e);
  Report();
}

void RemainingTimeEstimator::DownloadStarted(int key) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto it = m_downloads.find(key);
  if (it == m_downloads.end()) return;
  it->second.active = true;
  m_current = key;
}

void RemainingTimeEstimator::DownloadProgress(uint64_t rate, uint64_t remaining) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto current = m_downloads.find(m_current);
  if (current != m_downloads.end()) current->second.remainingBytes = remaining;
  for (auto& [key, d] : m_downloads) {
    if (!d.active) continue;
    // 2500 bytes at 1000 per second give 3 * 1000 + 499 = 3499 ms, up to a second above the exact
    // time. A rate of 0 stores -1, which makes Estimate answer unknown.
    d.remainingMs = rate == 0 ? -1 : static_cast<int64_t>((d.remainingBytes + rate - 1) / rate * 1000 +
                                                         (d.remainingBytes + rate - 1) % rate * 1000 / rate);
  }
  Report();
}

void RemainingTimeEstimator::DownloadDone() {
  std::lock_guard<std::mutex> lock(m_lock);
  auto current = m_downloads.find(m_current);
  if (current != m_downloads.end() && current->second.active) {
    current->second.active = false;
    m_readyItems += 1;
    m_readyBytes += current->second.size;
  }
  m_current = -1;
  m_downloading = false;
  for (const auto& [key, d] : m_downloads) m_downloading = m_downloading || d.active;
}

bool RemainingTimeEstimator::Fit(double* a, double* rate) const {
  // Solves the two normal equations of the fit. The determinant is 0 when all items had the same
  // size, and then no single line fits best.
  const double det = m_sw * m_swx2 - m_swx * m_swx;
  if (m_swx == 0 || std::fabs(det) <= 1e-12) return false;
  *a = (m_swt * m_swx2 - m_swx * m_swxt) / det;
  double b = (m_sw * m_swxt - m_swx * m_swt) / det;
  // A fixed cost below zero is held at 0, and b then comes from the sum of both normal equations.
  if (*a < 0) {
    *a = 0;
    b = (m_swt + m_swxt) / (m_swx2 + m_swx);
  }
  *rate = b > 0 ? 1024 / b : 16777216.0;
  return true;
}

int64_t RemainingTimeEstimator::Estimate() const {
  double a = 0, rate = 0;
  if (!Fit(&a, &rate)) return -1;
  if (!m_downloading) return static_cast<int64_t>(a * static_cast<double>(m_itemsLeft) + m_bytesLeft / rate);
  double m = (a * static_cast<double>(m_readyItems) + m_readyBytes / rate) * 1000;
  double downloadSum = 0;
  for (const auto& [key, d] : m_downloads) {
    if (!d.active) continue;
    if (d.remainingMs < 0) return -1;
    downloadSum += static_cast<double>(d.remainingMs);
    // Payloads are taken to arrive one after another, each installed once it is here and the
    // earlier work is done. With 4 s of ready work, a 10 s download and 2 s to install it, m goes
    // from 4000 to 10000 to 12000 ms.
    m = std::max(m, downloadSum);
    m += (d.size / rate + a) * 1000;
  }
  return static_cast<int64_t>((m + 999) / 1000);
}

void RemainingTimeEstimator::Report() {
  const int64_t shown = RoundRemainingSeconds(Estimate());
  const uint32_t now = m_clock();
  if (m_shownAny && shown == m_lastShown) return;
  if (static_cast<uint32_t>(now - m_initTick) < kQuietAfterStartMs) return;
  // A lower value goes out at once, a higher one only 15 s after the last report. Unknown is -1,
  // so it counts as lower, and the first real value after it as higher.
  if (m_shownAny && shown > m_lastShown && static_cast<uint32_t>(now - m_lastReportTick) < kGrowthHoldMs) return;
  m_shownAny = true;
  m_lastShown = shown;
  m_lastReportTick = now;
  // The sink runs with m_lock held, so it must not call back into methods that take that lock.
  if (m_sink) m_sink(shown);
}

}  // namespace instlogic
