/*
 * Measures how fast the target takes files and keeps an optional in-memory log of an
 * installation's timings. The calibration writes two batches of throwaway files through the HAL
 * object and hands counts and ticks to the estimator. The log is one process-wide state behind a
 * mutex: records are dropped until it is enabled, the CSV functions turn them into text, and
 * InstallTiming feeds it feature by feature and has both files written at the end. Ticks are
 * 32-bit milliseconds whose meaning lies in their unsigned differences.
 */
#include "TimingLog.h"

#include <charconv>
#include <chrono>
#include <mutex>

#include "HalFile.h"
#include "PathHelpers.h"
#include "files.h"
#include "folder_handle.h"
#include "qvs_dirs.h"
#include "utf.h"

namespace instlogic {

namespace {

struct TimingRecord {
  uint32_t start, end, low, high;
};
struct EstimateSample {
  uint32_t tick;
  int64_t remaining;
};

struct TimingState {
  std::mutex lock;
  bool enabled = false;
  std::vector<TimingRecord> records;
  std::vector<EstimateSample> samples;
};

// The mutex is not recursive, so code holding it must not call another function here that takes
// it; WriteTimingFiles therefore holds no lock itself. The local static is built once on first
// use, even when several threads arrive together.
TimingState& State() {
  static TimingState state;
  return state;
}

// "%f" without the user's locale: six decimals and a point.
std::string Fixed(double value) {
  char buffer[64];
  // to_chars adds no terminator, so the string ends at result.ptr. The largest value passed in,
  // 4294967.295 seconds, needs 14 of the 64 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

CQvsStringW MeasureFileName(const CQvsStringW& folder, int index) {
  return JoinPath(folder, CQvsStringW(platform::text::Utf8ToUtf16("_hji_tme_" + std::to_string(index) + ".mte")));
}

// Writes files of `size` bytes until `maxFiles` are written or `limitMs` passed (at least one
// attempt); `ticks` (may be null) gets the tick before each file and after the last. Nothing is
// synced: what is measured is the target's own write path. A file that cannot be written in
// full ends the phase and is not counted, so an unwritable target measures nothing instead of
// many instant files.
int WriteMeasureFiles(const Ref<HalAccess>& hal, const CQvsStringW& folder, uint32_t size, int maxFiles, uint32_t limitMs,
                      const TickClock& clock, uint32_t* elapsed, std::vector<uint32_t>* ticks) {
  const std::vector<uint8_t> buffer(size, 0x5A);
  const uint32_t start = clock();
  // Moves on after complete files, so the time spent on a failed last attempt stays out of the
  // elapsed time.
  uint32_t lastEnd = start;
  int count = 0;
  int attempts = 0;
  if (ticks) ticks->push_back(start);
  while (count < maxFiles) {
    ++attempts;
    HalFile file;
    const bool created = file.Create(hal, MeasureFileName(folder, count));
    const bool written = created && file.Write(buffer.data(), size) == static_cast<int32_t>(size);
    // Close stands first in the condition so that it also runs after a failed write; a failed
    // close ends the phase too.
    if (!file.Close() || !written) break;
    ++count;
    lastEnd = clock();
    if (ticks) ticks->push_back(lastEnd);
    // Tested after a file, so a phase can overrun by one file's time: with a limit of 2000 and
    // files ending at 1990 and 2015 ms, both count and 2015 is the elapsed time.
    if (lastEnd - start >= limitMs) break;
  }
  // n files leave n + 1 ticks; a lone start tick would describe no file.
  if (ticks && count == 0) ticks->clear();
  *elapsed = lastEnd - start;
  // After a failure `attempts` is count + 1, so a partly written file is deleted as well and does
  // not keep the folder from being removed.
  for (int i = 0; i < attempts; ++i) hal->DeleteFile(MeasureFileName(folder, i));
  return count;
}

}  // namespace

uint32_t TickCount() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the counter wraps after about 49.7 days. A difference stays
  // right across one wrap: 50 - 4294967290 gives 56.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void EnableTimingLog() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().enabled = true;
}

bool IsTimingLogEnabled() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().enabled;
}

void RecordTiming(uint32_t start, uint32_t end, uint32_t bytesLow, uint32_t bytesHigh) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (State().enabled) State().records.push_back({start, end, bytesLow, bytesHigh});
}

void RecordEstimateSample(uint32_t tick, int64_t remaining) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (State().enabled) State().samples.push_back({tick, remaining});
}

void ResetTimingLog() {
  std::lock_guard<std::mutex> guard(State().lock);
  State().enabled = false;
  State().records.clear();
  State().samples.clear();
}

std::string TimesCsv() {
  std::lock_guard<std::mutex> guard(State().lock);
  std::string text;
  if (State().records.empty()) return text;
  // Times count from the first recorded start: with a base of 4000, a record from 5000 to 5300
  // with 1024 bytes becomes "1000;1300;1024".
  const uint32_t base = State().records.front().start;
  for (const TimingRecord& r : State().records) {
    text += std::to_string(r.start - base) + ";" + std::to_string(r.end - base) + ";" + std::to_string(r.low) + "\n";
  }
  return text;
}

std::string EstimatesCsv() {
  std::lock_guard<std::mutex> guard(State().lock);
  std::string text;
  if (State().samples.empty()) return text;
  const uint32_t first = State().samples.front().tick;
  // The last sample stands for the end of the run. With samples at 1000, 3500 and 6000 ms the
  // middle line begins and ends with 2.500000.
  const uint32_t last = State().samples.back().tick;
  for (const EstimateSample& s : State().samples) {
    // The estimate and the shown value as 32-bit numbers, as the format has them.
    const int32_t estimate = static_cast<int32_t>(s.remaining);
    const int32_t shown = static_cast<int32_t>(RoundRemainingSeconds(s.remaining));
    text += Fixed(static_cast<uint32_t>(s.tick - first) / 1000.0) + ";" + std::to_string(estimate) + ";" + std::to_string(shown) +
            ";" + Fixed(static_cast<uint32_t>(last - s.tick) / 1000.0) + "\n";
  }
  return text;
}

void WriteTimingFiles(const std::string& folder) {
  if (!IsTimingLogEnabled()) return;
  platform::files::CreateFolderPath(folder, 0700);
  platform::files::WriteFileAtomically(folder + "/times.csv", TimesCsv());
  platform::files::WriteFileAtomically(folder + "/etr.csv", EstimatesCsv());
}

WriteSpeedCalibration CalibrateWriteSpeed(const Ref<HalAccess>& hal, const CQvsStringW& targetFolder, const TickClock& clock) {
  WriteSpeedCalibration result;
  const CQvsStringW folder = JoinPath(targetFolder, u"_hji_tm");
  hal->CreateDirectory(folder);
  // Both phases number their files from 0, up to 300 and 100 of them, so this range covers the
  // leftovers of either.
  for (int i = 0; i < 300; ++i) hal->DeleteFile(MeasureFileName(folder, i));
  result.smallCount = WriteMeasureFiles(hal, folder, 100, 300, 2000, clock, &result.smallMs, nullptr);
  uint32_t bigMs = 0;
  WriteMeasureFiles(hal, folder, kLargeCalibrationFileSize, 100, 5000, clock, &bigMs, &result.bigTicks);
  hal->RemoveDirectory(folder);
  return result;
}

void CalibrateEstimator(const Ref<HalAccess>& hal, const CQvsStringW& targetFolder, RemainingTimeEstimator& estimator,
                        const TickClock& clock) {
  const WriteSpeedCalibration calibration = CalibrateWriteSpeed(hal, targetFolder, clock);
  estimator.Initialise(calibration.smallCount, calibration.smallMs, calibration.bigTicks, kLargeCalibrationFileSize);
}

InstallTiming::InstallTiming(TickClock clock) : m_clock(std::move(clock)) {}

void InstallTiming::FeatureStarted() { m_start = m_clock(); }

// Pairs with the latest FeatureStarted, as there is one start slot; features have to be timed one
// after the other. The size is split for the record: 5000000000 bytes become low 705032704 and
// high 1.
void InstallTiming::FeatureDone(uint64_t bytes) {
  RecordTiming(m_start, m_clock(), static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes >> 32));
}

void InstallTiming::Finish() { WriteTimingFiles(platform::text::Utf16ToUtf8(CQvsDirs::GetAppDataDir().View())); }

}  // namespace instlogic
