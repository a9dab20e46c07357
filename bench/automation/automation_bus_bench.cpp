// Automation calls through the session bus, from one client: point adds and point gets against
// the same number of calls of PreviewDataDisplayed, which does nothing, on the same server in the
// same run; and, to tell the record's transport from the handler's work, as many calls that carry a
// point record there and back and do nothing with it. The kinds run interleaved in blocks of 1,000 calls, so that drift of the machine
// spreads over all of them alike; the figures are the medians of the blocks.
//
//   dbus-run-session -- bench_automation_bus [calls]      (default 100000 of each kind)
#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bus_client.h"
#include "paired_compare.h"
#include "process.h"
#include "utf.h"

namespace {

using automation_bench::Args;
using automation_bench::Client;
using automation_bench::Record;
using automation_bench::Seconds;

constexpr int kBlock = 1000;
constexpr std::size_t kPointRecord = 624;

std::vector<unsigned char> PointRecord(int number) {
  std::vector<unsigned char> r(kPointRecord, 0);
  const std::string name = "B" + std::to_string(number);
  for (std::size_t k = 0; k < name.size() && k < 63; ++k) r[4 + 2 * k] = static_cast<unsigned char>(name[k]);
  const double x = number, y = number * 0.5;
  std::memcpy(&r[328], &x, 8);
  std::memcpy(&r[336], &y, 8);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int blocks = std::max(1, calls / kBlock);
  automation_bench::TestHostRun run;
  if (!run.Start("bench-automation-")) {
    run.Stop();
    return 2;
  }
  Client client(run.connection());
  if (!client.ok()) {
    std::fprintf(stderr, "no automation object\n");
    run.Stop();
    return 2;
  }

  std::vector<double> noop, add, get, carry;
  std::vector<guint32> ids;
  ids.reserve(static_cast<std::size_t>(blocks) * kBlock);
  bool failed = false;
  for (int b = 0; b < blocks && !failed; ++b) {
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kBlock; ++k) failed |= client.Invoke(79, Args({g_variant_new_int32(0)})) != 1;
    auto t1 = std::chrono::steady_clock::now();
    std::vector<unsigned char> out;
    for (int k = 0; k < kBlock; ++k) {
      failed |= client.Invoke(3, Args({Record(PointRecord(b * kBlock + k)), g_variant_new_boolean(FALSE)}), &out, 0) != 0;
      guint32 id = 0;
      if (out.size() >= 4) std::memcpy(&id, out.data(), 4);
      ids.push_back(id);
    }
    auto t2 = std::chrono::steady_clock::now();
    const std::vector<unsigned char> empty(kPointRecord, 0);
    for (int k = 0; k < kBlock; ++k)
      failed |= client.Invoke(1, Args({g_variant_new_int32(static_cast<gint32>(ids[b * kBlock + k])), Record(empty)})) != 0;
    auto t3 = std::chrono::steady_clock::now();
    // A record carried there and back by a call that does nothing with it (no enumeration 0).
    for (int k = 0; k < kBlock; ++k) failed |= client.Invoke(4, Args({Record(empty), g_variant_new_int32(0)})) != -1016;
    auto t4 = std::chrono::steady_clock::now();
    carry.push_back(Seconds(t4 - t3) / kBlock);
    noop.push_back(Seconds(t1 - t0) / kBlock);
    add.push_back(Seconds(t2 - t1) / kBlock);
    get.push_back(Seconds(t3 - t2) / kBlock);
  }
  run.Stop();
  if (failed) {
    std::fprintf(stderr, "a call failed\n");
    return 1;
  }
  const double n = benchsupport::Median(noop), a = benchsupport::Median(add), g = benchsupport::Median(get);
  std::printf("%d calls of each kind, blocks of %d, medians per call\n", blocks * kBlock, kBlock);
  std::printf("no-op (PreviewDataDisplayed)  %8.1f us\n", n * 1e6);
  std::printf("AddPointData                  %8.1f us  ratio %.2f\n", a * 1e6, a / n);
  std::printf("GetPointDataByID              %8.1f us  ratio %.2f\n", g * 1e6, g / n);
  const double r = benchsupport::Median(carry);
  std::printf("a point record there and back %8.1f us  ratio %.2f (GetNextPointData, no enumeration)\n", r * 1e6,
              r / n);
  return 0;
}
