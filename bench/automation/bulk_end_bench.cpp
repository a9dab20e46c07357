// The bulk point list at the sizes a client may send in one go: 1,000,000 and 2,000,000 points
// through StartPointList, AddToPointList (10,000 entries a call) and EndPointList into the job the
// test host serves, whose working folder lies on the disk; against sqlite3 inserting the same rows
// (the job's point table, one prepared statement, one transaction) into a database in the same
// folder, in the same run. EndPointList is timed apart from the transfer: it is the one call that
// must answer within a client's default timeout (25 s).
//
//   dbus-run-session -- bench_automation_bulk_end [points...]     (default 1000000 2000000)
#include <gio/gio.h>
#include <sqlite3.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bus_client.h"

namespace {

using automation_bench::Args;
using automation_bench::kAddToPointList;
using automation_bench::kEndPointList;
using automation_bench::kStartPointList;
using automation_bench::Client;
using automation_bench::Record;
using automation_bench::Seconds;

constexpr int kEntriesPerCall = 10000;
constexpr long kTmpfsMagic = 0x01021994;

// The job's point table, as the job database holds it.
constexpr const char* kPointTable =
    "CREATE TABLE points(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL, colour INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, number TEXT NOT NULL UNIQUE, x REAL NOT NULL, y REAL NOT NULL, z REAL,"
    " code TEXT NOT NULL, symbol INTEGER NOT NULL, point_mark INTEGER NOT NULL)";

struct BulkTimes {
  double transfer = -1;  // StartPointList and the AddToPointList calls
  double end = -1;       // EndPointList
};

BulkTimes BulkList(Client& client, const std::string& prefix, int points) {
  BulkTimes times;
  const auto t0 = std::chrono::steady_clock::now();
  if (client.Invoke(kStartPointList, Args({})) != 0) return times;
  for (int first = 0; first < points; first += kEntriesPerCall) {
    const int count = std::min(kEntriesPerCall, points - first);
    if (client.Invoke(kAddToPointList, Args({g_variant_new_int32(count),
                                             Record(automation_bench::PointListEntries(prefix, first, count))})) != 0)
      return times;
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (client.Invoke(kEndPointList, Args({}), nullptr, 0, G_MAXINT) != 0) return times;
  times.transfer = Seconds(t1 - t0);
  times.end = Seconds(std::chrono::steady_clock::now() - t1);
  return times;
}

// sqlite3 storing the same rows in a fresh database in `folder`; negative on failure.
double SqliteInserts(const std::filesystem::path& folder, const std::string& prefix, int points) {
  const std::filesystem::path file = folder / ("sqlite-" + prefix + ".db");
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return -1;
  double seconds = -1;
  sqlite3_stmt* insert = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  if (sqlite3_exec(db, kPointTable, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "INSERT INTO points(id, layer, colour, flags, number, x, y, z, code, symbol, point_mark) "
                         "VALUES(?1, 1, 7, 0, ?2, ?3, ?4, NULL, '', 0, 0)",
                         -1, &insert, nullptr) == SQLITE_OK) {
    bool ok = true;
    for (int k = 0; k < points && ok; ++k) {
      const std::string name = prefix + std::to_string(k);
      sqlite3_reset(insert);
      sqlite3_bind_int64(insert, 1, (sqlite3_int64{1} << 26) + k + 1);
      sqlite3_bind_text(insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_double(insert, 3, k);
      sqlite3_bind_double(insert, 4, k * 0.5);
      ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
      seconds = Seconds(std::chrono::steady_clock::now() - t0);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  std::filesystem::remove(file);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::max(1, std::atoi(argv[k])));
  if (sizes.empty()) sizes = {1000000, 2000000};

  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0 || fs.f_type == kTmpfsMagic) {
    std::fprintf(stderr, "%s is not on a disk (tmpfs or unknown): set TMPDIR to a folder on one\n", folder.c_str());
    return 2;
  }
  automation_bench::TestHostRun run;
  if (!run.Start("bench-bulk-end-")) {
    run.Stop();
    return 2;
  }
  Client client(run.connection());
  std::printf("job and sqlite3 databases under %s (on disk); %d entries per AddToPointList call\n", folder.c_str(),
              kEntriesPerCall);
  std::printf("%9s %12s %12s %12s %12s %8s\n", "points", "transfer s", "EndPoint s", "sqlite3 s", "end/sqlite",
              "in 25 s");
  int status = client.ok() ? 0 : 1;
  for (std::size_t k = 0; k < sizes.size() && status == 0; ++k) {
    const std::string prefix = "P" + std::to_string(k) + "-";
    const BulkTimes bulk = BulkList(client, prefix, sizes[k]);
    const double sqlite = SqliteInserts(folder, prefix, sizes[k]);
    if (bulk.end < 0 || sqlite < 0) {
      std::fprintf(stderr, "a call failed at %d points\n", sizes[k]);
      status = 1;
      break;
    }
    std::printf("%9d %12.2f %12.2f %12.2f %12.2f %8s\n", sizes[k], bulk.transfer, bulk.end, sqlite, bulk.end / sqlite,
                bulk.end < 25.0 ? "yes" : "NO");
    std::fflush(stdout);
  }
  run.Stop();
  return status;
}
