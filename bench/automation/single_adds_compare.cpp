// Single point adds over the bus against sqlite3 inserting the same rows, both as whole
// processes, in alternating pairs: ours is a client program that adds the points one
// AddPointData call each to the job the test host serves (a fresh job before every run, its
// database on disk); theirs is the sqlite3 program inserting as many rows into the points table of
// an empty job database, in one transaction. Prints the median of the paired time ratios (ours /
// theirs) for each count.
//
//   dbus-run-session -- bench_automation_single_adds [pairs]      (default 5)
#include <gio/gio.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bus_client.h"
#include "db_sqlite.h"
#include "paired_compare.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;

// A fresh empty job on the test host (the previous one is closed and its folder removed).
bool NewJob(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(connection, automation_bench::kBus, "/org/halcyra/kestrad/TestHost",
                                                "org.halcyra.kestrad.TestHost", "NewJob", nullptr,
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean ok = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &ok);
    g_variant_unref(reply);
  }
  return ok;
}

// An empty job database laid out by our own store, in sqlite3's default (rollback-journal) form.
bool MakeEmptyJobDatabase(const fs::path& file) {
  {
    kdx::UDBSQLite db;
    if (!db.openDB(platform::text::U16(file.string()))) return false;
  }
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The rows the adds make, as one transaction of inserts.
bool WriteInserts(const fs::path& file, int count) {
  std::ofstream out(file);
  out << "BEGIN;\n";
  for (int k = 0; k < count; ++k)
    out << "INSERT INTO points(layer, colour, flags, number, x, y, z, code, symbol, point_mark) VALUES(0, 0, 0, 'P" << k
        << "', " << k << ".0, " << k * 0.5 << ", 0.0, '', 0, 0);\n";
  out << "COMMIT;\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 5);
  const benchsupport::ScratchFolder folder("bench-single-adds");
  const fs::path empty = folder / "empty.db", copy = folder / "theirs.db";
  if (!MakeEmptyJobDatabase(empty)) {
    std::fprintf(stderr, "cannot make an empty job database\n");
    return 1;
  }
  automation_bench::TestHostRun run;
  if (!run.Start("bench-single-adds-")) {
    run.Stop();
    return 2;
  }
  GDBusConnection* connection = run.connection();
  const std::string driver = BENCH_ADDS_DRIVER;
  benchsupport::PrintHeader();
  bool ok = true;
  for (const int count : {2000, 20000}) {
    const fs::path sql = folder / ("inserts-" + std::to_string(count) + ".sql");
    if (!WriteInserts(sql, count)) {
      ok = false;
      break;
    }
    const benchsupport::Side ours{"bench_automation_adds_driver",
                                  [&] {
                                    return benchsupport::RunProgram({driver, std::to_string(count)}) == 0;
                                  },
                                  [&] { NewJob(connection); }};
    const benchsupport::Side theirs{
        "sqlite3",
        [&] {
          return benchsupport::RunProgram({"sqlite3", copy.string(), ".read " + sql.string()}) == 0;
        },
        [&] {
          std::error_code ec;
          fs::remove(copy.string() + "-journal", ec);
          fs::copy_file(empty, copy, fs::copy_options::overwrite_existing, ec);
        }};
    benchsupport::PairedResult result;
    if (!benchsupport::ComparePaired(ours, theirs, pairs, &result)) {
      ok = false;
      break;
    }
    benchsupport::PrintPaired(std::to_string(count) + " single adds", ours, theirs, result);
  }
  run.Stop();
  return ok ? 0 : 1;
}
