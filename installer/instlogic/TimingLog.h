// Write-speed calibration of the target and, with `take_times`, the timing records of an
// installation: "times.csv" (one line per feature: start and end tick after the first start,
// the low 32 bits of its bytes) and "etr.csv" (one line per shown remaining-time estimate:
// seconds since the first, the estimate, the estimate as shown, the seconds that really
// remained). Both are written in the C locale whatever the user's, and replace whatever stood
// at their names; nothing reads them back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DownloadProgress.h"
#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

using TickClock = std::function<uint32_t()>;
// The system's millisecond counter.
uint32_t TickCount();

// The process-wide switch (off until `take_times`) and the records it lets in.
void EnableTimingLog();
bool IsTimingLogEnabled();
void RecordTiming(uint32_t start, uint32_t end, uint32_t bytesLow, uint32_t bytesHigh);
void RecordEstimateSample(uint32_t tick, int64_t remaining);
// Off again, records dropped (for tests).
void ResetTimingLog();

// The two files' text for the records so far.
std::string TimesCsv();
std::string EstimatesCsv();
// Writes "times.csv" then "etr.csv" into `folder` when the switch is on; a file that cannot be
// written is skipped.
void WriteTimingFiles(const std::string& folder);

struct WriteSpeedCalibration {
  int smallCount = 0;
  uint32_t smallMs = 0;
  std::vector<uint32_t> bigTicks;  // before each large file, and after the last
};
inline constexpr uint32_t kLargeCalibrationFileSize = 100000;

// Writes and deletes files of 100 bytes (up to 300 or 2000 ms) and of 100000 bytes (up to 100
// or 5000 ms) in "_hji_tm" of the target folder, after deleting leftovers of an earlier run, and
// removes the folder again. Files that could not be written are not counted.
WriteSpeedCalibration CalibrateWriteSpeed(const Ref<HalAccess>& hal, const CQvsStringW& targetFolder, const TickClock& clock);
// Measures the target and initialises `estimator` with the result (before every installation).
void CalibrateEstimator(const Ref<HalAccess>& hal, const CQvsStringW& targetFolder, RemainingTimeEstimator& estimator,
                        const TickClock& clock = TickCount);

// The timing records of one installation run with `take_times`: each feature, and the files at
// the end (the estimates are recorded by the estimator's owner as they are shown).
class InstallTiming {
 public:
  explicit InstallTiming(TickClock clock = TickCount);
  void FeatureStarted();
  void FeatureDone(uint64_t bytes);
  // Writes the files into the installer's application-data folder.
  void Finish();

 private:
  TickClock m_clock;
  uint32_t m_start = 0;
};

}  // namespace instlogic
