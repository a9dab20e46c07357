/*
 * Checks the arithmetic behind the progress display and the file type that ties a payload to its
 * digest. The rate meter turns timed byte counts into a rounded rate; the estimator combines a
 * download rate with a calibrated install speed into remaining seconds and holds back unsettled
 * values. Time is passed in as numbers or through a clock function, so no test waits. The file
 * checks use real files, links and folders.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DigestCheckedFile.h"
#include "DownloadProgress.h"
#include "Sha1.h"
#include "testsupport.h"

namespace {

using instlogic::RemainingTimeEstimator;
using instlogic::TransferRateMeter;

TEST(TransferRateMeter, WindowSpanAndRounding) {
  struct Case {
    const char* what;
    // Start and end are millisecond ticks of a 32-bit counter, held in 64 bits so that they share
    // a row type with the byte count.
    std::vector<std::vector<uint64_t>> samples;  // start, end, bytes
    bool ok;
    uint64_t rate;
  };
  // Rates are cut down, not rounded to nearest: 1000000 bytes over 40 s are 25000 a second and
  // give 20000. Age counts from a sample's end, so one that ended at 1 is 39999 ms old at 40000.
  // Across the wrap, 0xFFFFF000 to 0x388 is 4096 + 904 = 5000 ms. In the last row, multiplying the
  // byte total by 1000 first would overflow 64 bits.
  const Case cases[] = {
      {"no samples", {}, false, 0},
      {"span of 4999 ms", {{0, 0, 100}, {4999, 4999, 100}}, false, 0},
      {"span of 5000 ms", {{0, 0, 5000}, {5000, 5000, 0}}, true, 1000},
      {"123456 per second", {{0, 10000, 1234560}}, true, 120000},
      {"5678 per second", {{0, 10000, 56780}}, true, 5000},
      {"999 per second", {{0, 10000, 9990}}, true, 999},
      {"a sample 40000 ms old is dropped", {{0, 0, 1000000}, {40000, 40000, 0}, {40000, 50000, 10000}}, true, 1000},
      {"a sample 39999 ms old is kept", {{0, 1, 1000000}, {40000, 40000, 0}}, true, 20000},
      {"counter wraps", {{0xFFFFF000u, 0xFFFFF000u, 0}, {0xFFFFF000u, 0x00000388u, 50000}}, true, 10000},
      {"huge totals stay exact", {{0, 10000, 4000000000000000000ull}, {0, 10000, 4000000000000000000ull}}, true, 800000000000000000ull},
  };
  for (const Case& c : cases) {
    TransferRateMeter meter;
    for (const auto& s : c.samples) meter.AddSample(static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[1]), s[2]);
    uint64_t rate = 0;
    EXPECT_EQ(meter.GetRate(&rate), c.ok) << c.what;
    EXPECT_EQ(rate, c.rate) << c.what;
  }
}

TEST(RemainingTime, EffectiveSizesAndRounding) {
  EXPECT_EQ(instlogic::EffectiveSize(100), 0);
  EXPECT_EQ(instlogic::EffectiveSize(101), 0);
  // The small sizes agree with size * 19900 / (size - 100), which gives 20000 for 20000. At 100
  // the divisor would be zero, and up to 101 the result is 0. The 6000000000 case shows that large
  // sizes count as they are.
  EXPECT_DOUBLE_EQ(instlogic::EffectiveSize(102), 102.0 * 19900 / 2);
  EXPECT_EQ(instlogic::EffectiveSize(20000), 20000);
  EXPECT_EQ(instlogic::EffectiveSize(6000000000ull), 6000000000.0);
  // Up to a minute, seconds go up to the next multiple of five, at least 5; beyond it, to whole
  // minutes. The unknown value -1 passes through.
  const std::vector<std::pair<int64_t, int64_t>> rounding = {{-1, -1}, {0, 5}, {7, 10}, {55, 55}, {59, 60}, {60, 60}, {61, 120}};
  for (const auto& [in, out] : rounding) EXPECT_EQ(instlogic::RoundRemainingSeconds(in), out) << in;
}

// Drives the estimator with a hand-set clock and collects what it chooses to show.
TEST(RemainingTime, ReportsOnlySettledChanges) {
  uint32_t now = 1000;
  std::vector<int64_t> shown;
  RemainingTimeEstimator estimator([&](int64_t s) { shown.push_back(s); }, [&] { return now; });
  EXPECT_EQ(estimator.Estimate(), -1);  // nothing learnt yet
  // Calibration: 100000-byte files take one second each, so items install at 100000 bytes/s.
  estimator.Initialise(10, 0, {0, 1000, 2000}, 100000);
  // Six items of 1000000 bytes at 100000 bytes/s take 60 s; the 50-byte download of item 1 hardly
  // matters.
  estimator.SetWork(std::vector<uint64_t>(6, 1000000), {{1, 50}});
  EXPECT_NEAR(static_cast<double>(estimator.Estimate()), 60, 1);

  now += 5000;
  estimator.DownloadProgress(1000, 0);  // still within the quiet start
  EXPECT_TRUE(shown.empty());
  // The clock now stands 10001 ms after the start, past the quiet period, and the first value
  // appears.
  now += 5001;
  estimator.DownloadProgress(1000, 0);
  EXPECT_EQ(shown, (std::vector<int64_t>{60}));

  // The download of item 1 now dominates: 119000 bytes at 1000 bytes/s, 120 s. A rise within 15 s waits.
  estimator.DownloadStarted(1);
  now += 5000;
  estimator.DownloadProgress(1000, 119000);
  EXPECT_EQ(shown, (std::vector<int64_t>{60}));
  // The 60 was shown at 11001 and the clock now reads 26001, exactly 15 s later, which is enough
  // for the rise. The 119 s are shown as 120 by the rounding to minutes.
  now += 10000;
  estimator.DownloadProgress(1000, 119000);
  EXPECT_EQ(shown, (std::vector<int64_t>{60, 120}));
  estimator.DownloadProgress(0, 120000);  // no rate: unknown, shown at once (it is no rise)
  EXPECT_EQ(shown.back(), -1);
  estimator.DownloadDone();
  now += 20000;
  estimator.ItemDone(1000000);
  EXPECT_GT(shown.back(), 0);
}

}  // namespace

namespace {

// Opening must fail unless a regular file with the given digest is named directly; failure leaves
// a negative descriptor.
TEST(DigestCheckedFile, OnlyTheFileWithItsDigestOpens) {
  testsupport::TempDir dir;
  const std::string path = (dir / "feature.lzma").string();
  testsupport::WriteFile(path, "payload");
  Sha1 sha;
  // The length comes first and leaves out the terminating zero, which WriteFile does not store
  // either.
  sha.Update(7, "payload");
  const CQvsStringW good = sha.FinalHex(20);
  // The link leads to a file with the right digest, so its refusal is due to the link alone.
  std::filesystem::create_symlink(path, dir / "link");
  struct Case {
    const char* what;
    std::string path;
    CQvsStringW digest;
    bool ok;
  };
  const Case cases[] = {
      {"matching digest", path, good, true},
      {"no digest", path, CQvsStringW(), false},
      {"other digest", path, CQvsStringW(u"0000000000000000000000000000000000000000"), false},
      {"symbolic link", (dir / "link").string(), good, false},
      {"missing file", (dir / "none").string(), good, false},
      {"a folder", dir.path().string(), good, false},
  };
  for (const Case& c : cases) {
    instlogic::DigestCheckedFile file;
    EXPECT_EQ(file.Open(c.path, c.digest), c.ok) << c.what;
    EXPECT_EQ(file.Descriptor() >= 0, c.ok) << c.what;
  }
  // What is read afterwards is what was checked, even if the name is replaced meanwhile.
  instlogic::DigestCheckedFile file;
  ASSERT_TRUE(file.Open(path, good));
  // Removing the name leaves the opened file alive behind its descriptor, and the write then
  // creates a different file.
  std::filesystem::remove(path);
  testsupport::WriteFile(path, "tampered");
  char bytes[16] = {};
  // Seven bytes from the start also show that hashing left the read position at the beginning.
  EXPECT_EQ(::read(file.Descriptor(), bytes, sizeof bytes), 7);
  EXPECT_EQ(std::string(bytes), "payload");
}

}  // namespace
