// Storing 100,000 points in one transaction of the job database and reading them back by point
// number, against the sqlite3 shell doing the same inserts (and the same look-ups by number) from
// a SQL file, into a database of the same schema, in the same run. Both sides read inside one
// transaction, as the program's callers do.
//
// Timing: ours in-process (open excluded); sqlite3 as a whole process, less the time of the same
// process that opens the same kind of database and runs an empty file (its start, open and exit),
// measured in the same iteration. Iterations alternate which side runs first; the counters give
// the median of the paired ratios (ours / sqlite3), below 1 when ours is faster.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db_objects.h"
#include "db_sqlite.h"
#include "db_transaction.h"
#include "survey_doc.h"
#include "utf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPoints = 100000;

double X(int i) { return 1000.0 + i * 0.5; }
double Y(int i) { return 2000.0 + (i % 1000) * 0.25; }
double Z(int i) { return 10.0 + (i % 100) * 0.01; }
std::string Number(int i) { return std::to_string(i + 1); }

fs::path Folder() {
  static const fs::path folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    fs::path p = fs::path(tmp && *tmp ? tmp : "/tmp") / ("bench_survey_db_" + std::to_string(getpid()));
    fs::create_directories(p);
    return p;
  }();
  return folder;
}

// An empty job database laid out by our library.
void MakeEmptyDatabase(const fs::path& file) {
  fs::remove(file);
  fs::remove(file.string() + "-journal");
  kdx::UDBSQLite db;
  if (!db.openDB(platform::text::U16(file.string()))) std::abort();
}

void WriteSqlFiles() {
  std::ofstream inserts(Folder() / "inserts.sql");
  inserts << "BEGIN;\n";
  for (int i = 0; i < kPoints; ++i) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "INSERT INTO points(id, layer, colour, flags, number, x, y, z, code, symbol, point_mark) "
                  "VALUES(%d, 1, 0, 0, '%s', %.17g, %.17g, %.17g, '', 0, 0);\n",
                  (1 << 26) + i + 1, Number(i).c_str(), X(i), Y(i), Z(i));
    inserts << line;
  }
  inserts << "COMMIT;\n";
  std::ofstream reads(Folder() / "reads.sql");
  reads << "BEGIN;\n";
  for (int i = 0; i < kPoints; ++i)
    reads << "SELECT id, layer, colour, flags, number, x, y, z, code, symbol, point_mark FROM points WHERE number = '"
          << Number(i) << "';\n";
  reads << "COMMIT;\n";
  std::ofstream(Folder() / "empty.sql").close();
}

// Seconds that `sqlite3 <db> ".read <sql>"` takes as a whole process, output to /dev/null.
double RunShell(const fs::path& db, const fs::path& sql) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string dbArg = db.string(), readArg = ".read " + sql.string();
  char* argv[] = {const_cast<char*>("sqlite3"), dbArg.data(), readArg.data(), nullptr};
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv, environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return seconds;
}

struct OursTimes {
  double store = 0, read = 0;
};

OursTimes RunOurs(const fs::path& file) {
  kdx::UDBSQLite db;
  if (!db.openDB(platform::text::U16(file.string()))) std::abort();
  kdx::USurveyDoc doc(&db);
  OursTimes times;
  auto start = Clock::now();
  {
    kdx::UDBSQLiteTransaction scope(&doc);
    for (int i = 0; i < kPoints; ++i) {
      kdx::UDBPoint point(&doc);
      point.SetName(platform::text::U16(Number(i)));
      point.SetPosition(X(i), Y(i));
      point.SetHeight(Z(i));
      if (!point.Save(1)) std::abort();
    }
  }
  auto stored = Clock::now();
  double sum = 0;
  kdx::UDBSQLiteTransaction scope(&doc);
  kdx::UDBPoint point(&doc);
  for (int i = 0; i < kPoints; ++i) {
    kdx::ObjectId id = doc.GetPointId(kdx::UPointNumber(platform::text::U16(Number(i))));
    if (id == 0 || !point.Load(id)) std::abort();
    sum += point.GetPosition().x;
  }
  benchmark::DoNotOptimize(sum);
  times.store = std::chrono::duration<double>(stored - start).count();
  times.read = std::chrono::duration<double>(Clock::now() - stored).count();
  return times;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_StoreAndReadPoints(benchmark::State& state) {
  WriteSqlFiles();
  const fs::path ours = Folder() / "ours.db", shell = Folder() / "shell.db", base = Folder() / "base.db";
  std::vector<double> storeRatios, readRatios, oursStore, oursRead, shellStore, shellRead;
  int round = 0;
  for (auto _ : state) {
    MakeEmptyDatabase(ours);
    MakeEmptyDatabase(shell);
    MakeEmptyDatabase(base);
    OursTimes o;
    double shellInsert = 0, baseline = 0;
    if (round++ % 2 == 0) {
      o = RunOurs(ours);
      shellInsert = RunShell(shell, Folder() / "inserts.sql");
      baseline = RunShell(base, Folder() / "empty.sql");
    } else {
      baseline = RunShell(base, Folder() / "empty.sql");
      shellInsert = RunShell(shell, Folder() / "inserts.sql");
      o = RunOurs(ours);
    }
    double shellReads = RunShell(shell, Folder() / "reads.sql");
    double s = std::max(shellInsert - baseline, 1e-6), r = std::max(shellReads - baseline, 1e-6);
    storeRatios.push_back(o.store / s);
    readRatios.push_back(o.read / r);
    oursStore.push_back(o.store);
    oursRead.push_back(o.read);
    shellStore.push_back(s);
    shellRead.push_back(r);
    state.SetIterationTime(o.store + o.read);
  }
  state.counters["ours_store_ms"] = Median(oursStore) * 1000;
  state.counters["ours_read_ms"] = Median(oursRead) * 1000;
  state.counters["sqlite3_store_ms"] = Median(shellStore) * 1000;
  state.counters["sqlite3_read_ms"] = Median(shellRead) * 1000;
  state.counters["store_ratio_median"] = Median(storeRatios);
  state.counters["read_ratio_median"] = Median(readRatios);
  fs::remove_all(Folder());
}

BENCHMARK(BM_StoreAndReadPoints)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
