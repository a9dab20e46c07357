// A point list of 100,000 points through the bulk calls (StartPointList, AddToPointList in a few
// large calls, EndPointList) against 100,000 single AddPointData calls, from one client, on the
// same server in the same run. The bulk transfer runs before and after the single adds, so that
// drift of the machine shows; the ratio is taken against the mean of the two.
//
//   dbus-run-session -- bench_automation_point_list [points]      (default 100000)
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bus_client.h"
#include "process.h"

namespace {

using automation_bench::Args;
using automation_bench::kAddToPointList;
using automation_bench::kEndPointList;
using automation_bench::kStartPointList;
using automation_bench::Client;
using automation_bench::Record;
using automation_bench::Seconds;

constexpr int kAddPointData = 3;
constexpr std::size_t kPointRecord = 624;
constexpr int kEntriesPerCall = 10000;

void PutName(std::vector<unsigned char>& r, std::size_t at, const std::string& name) {
  for (std::size_t k = 0; k < name.size() && k < 63; ++k) r[at + 2 * k] = static_cast<unsigned char>(name[k]);
}

std::vector<unsigned char> PointRecord(const std::string& name, int number) {
  std::vector<unsigned char> r(kPointRecord, 0);
  PutName(r, 4, name);
  const double x = number, y = number * 0.5;
  std::memcpy(&r[328], &x, 8);
  std::memcpy(&r[336], &y, 8);
  return r;
}

// Seconds for the whole bulk transfer; negative when a call failed.
double BulkTransfer(Client& client, const std::string& prefix, int points) {
  const auto t0 = std::chrono::steady_clock::now();
  if (client.Invoke(kStartPointList, Args({})) != 0) return -1;
  for (int first = 0; first < points; first += kEntriesPerCall) {
    const int count = std::min(kEntriesPerCall, points - first);
    if (client.Invoke(kAddToPointList, Args({g_variant_new_int32(count), Record(automation_bench::PointListEntries(prefix, first, count))})) != 0)
      return -1;
  }
  if (client.Invoke(kEndPointList, Args({})) != 0) return -1;
  return Seconds(std::chrono::steady_clock::now() - t0);
}

double SingleAdds(Client& client, const std::string& prefix, int points) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < points; ++k)
    if (client.Invoke(kAddPointData,
                      Args({Record(PointRecord(prefix + std::to_string(k), k)), g_variant_new_boolean(FALSE)})) != 0)
      return -1;
  return Seconds(std::chrono::steady_clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  automation_bench::TestHostRun run;
  if (!run.Start("bench-point-list-")) {
    run.Stop();
    return 2;
  }
  Client client(run.connection());
  double before = -1, singles = -1, after = -1;
  if (client.ok()) {
    before = BulkTransfer(client, "A", points);
    singles = before < 0 ? -1 : SingleAdds(client, "S", points);
    after = singles < 0 ? -1 : BulkTransfer(client, "C", points);
  }
  run.Stop();
  if (before < 0 || singles < 0 || after < 0) {
    std::fprintf(stderr, "a call failed\n");
    return 1;
  }
  const double bulk = (before + after) / 2;
  std::printf("%d points, entries per AddToPointList call %d\n", points, kEntriesPerCall);
  std::printf("bulk transfer (before the single adds)  %9.3f s\n", before);
  std::printf("bulk transfer (after the single adds)   %9.3f s\n", after);
  std::printf("single AddPointData calls               %9.3f s  (%.1f us per call)\n", singles, singles / points * 1e6);
  std::printf("ratio single adds / bulk transfer       %9.1f\n", singles / bulk);
  return 0;
}
