#include <gtest/gtest.h>

#include <filesystem>

#include "HalAccessLocal.h"
#include "TimingLog.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

namespace fs = std::filesystem;

class TimingLogTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetTimingLog(); }
};

// Python's csv module reads the rows back; each row's fields joined with "|".
std::string ReadWithPython(const fs::path& file) {
  const auto run = testsupport::RunTool(
      {"python3", "-c",
       "import csv,sys\nwith open(sys.argv[1], newline='') as f:\n for row in csv.reader(f, delimiter=';'):\n  print('|'.join(row))",
       file.string()});
  return run.exit_code == 0 ? run.output : "python3 failed: " + run.output;
}

TEST_F(TimingLogTest, NothingIsKeptOrWrittenWithoutTheSwitch) {
  testsupport::TempDir dir;
  RecordTiming(1, 2, 3, 0);
  RecordEstimateSample(1, 5);
  EXPECT_EQ(TimesCsv(), "");
  WriteTimingFiles(dir.path().string());
  EXPECT_FALSE(fs::exists(dir / "times.csv"));
  EXPECT_FALSE(fs::exists(dir / "etr.csv"));
}

TEST_F(TimingLogTest, FilesInTheCLocaleReplacingWhatStoodThere) {
  if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 missing";
  testsupport::TempDir dir;
  EnableTimingLog();
  RecordTiming(1000, 1500, 100, 0);
  RecordTiming(1500, 4000, 705032704, 1);  // 5000000000 bytes: the low half only
  for (const auto& [tick, remaining] : std::vector<std::pair<uint32_t, int64_t>>{{10000, 61}, {12000, 7}, {15500, 0}, {16000, -1}}) {
    RecordEstimateSample(tick, remaining);
  }
  // A damaged earlier file, and a link planted at the other name, are replaced, not followed.
  testsupport::WriteFile(dir / "times.csv", "\xff\xfe;;garbage");
  testsupport::WriteFile(dir / "elsewhere", "keep");
  fs::create_symlink(dir / "elsewhere", dir / "etr.csv");
  WriteTimingFiles(dir.path().string());
  EXPECT_EQ(ReadWithPython(dir / "times.csv"), "0|500|100\n500|3000|705032704\n");
  EXPECT_EQ(ReadWithPython(dir / "etr.csv"),
            "0.000000|61|120|6.000000\n2.000000|7|10|4.000000\n5.500000|0|5|0.500000\n6.000000|-1|-1|0.000000\n");
  EXPECT_FALSE(fs::is_symlink(dir / "etr.csv"));
  EXPECT_EQ(testsupport::ReadFile(dir / "elsewhere"), "keep");
}

TEST_F(TimingLogTest, CalibrationCountsFilesAndCleansUp) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  const CQvsStringW target(platform::text::Utf8ToUtf16(dir.path().string()));
  fs::create_directories(dir / "_hji_tm");
  testsupport::WriteFile(dir / "_hji_tm/_hji_tme_250.mte", "left over");

  // A clock that stands still: every file is written.
  WriteSpeedCalibration fast = CalibrateWriteSpeed(hal, target, [] { return 7u; });
  EXPECT_EQ(fast.smallCount, 300);
  EXPECT_EQ(fast.smallMs, 0u);
  EXPECT_EQ(fast.bigTicks.size(), 101u);
  EXPECT_FALSE(fs::exists(dir / "_hji_tm"));

  // A clock that leaps past both limits at each reading: one file of each kind all the same.
  uint32_t now = 0;
  WriteSpeedCalibration slow = CalibrateWriteSpeed(hal, target, [&now] { return now += 6000; });
  EXPECT_EQ(slow.smallCount, 1);
  EXPECT_EQ(slow.bigTicks.size(), 2u);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A target where nothing can be written measures nothing, so the estimator stays without an
// estimate instead of believing in instant writes; nothing is left behind.
TEST_F(TimingLogTest, AnUnwritableTargetMeasuresNothing) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  fs::create_directories(dir / "blocked");
  testsupport::WriteFile(dir / "blocked/_hji_tm", "not a folder");
  for (const char* sub : {"missing/folder", "blocked"}) {
    SCOPED_TRACE(sub);
    const CQvsStringW target(platform::text::Utf8ToUtf16((dir / sub).string()));
    const WriteSpeedCalibration result = CalibrateWriteSpeed(hal, target, TickCount);
    EXPECT_EQ(result.smallCount, 0);
    EXPECT_EQ(result.smallMs, 0u);
    EXPECT_TRUE(result.bigTicks.empty());
    RemainingTimeEstimator estimator(nullptr, TickCount);
    CalibrateEstimator(hal, target, estimator);
    estimator.SetWork({50000, 50000}, {});
    EXPECT_EQ(estimator.Estimate(), -1);
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_EQ(testsupport::ReadFile(dir / "blocked/_hji_tm"), "not a folder");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "blocked"), fs::directory_iterator()), 1);
}

// A writable target gives the estimator an estimate before any feature was installed.
TEST_F(TimingLogTest, AMeasuredTargetGivesAnEstimateAtOnce) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  RemainingTimeEstimator estimator(nullptr, TickCount);
  CalibrateEstimator(hal, CQvsStringW(platform::text::Utf8ToUtf16(dir.path().string())), estimator);
  estimator.SetWork({50000, 50000}, {});
  EXPECT_GE(estimator.Estimate(), 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace instlogic
