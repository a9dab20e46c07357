/*
 * Moves a job's SQLite database between an open connection or a plain file and one root stream of
 * a compound file. Embedding goes by way of a temporary image beside the compound file, which is
 * then copied into the stream; taking out writes through an atomic file writer and then drops the
 * stream. Both copy in 64 KiB blocks, and in both the flag `ok` carries a failure to the end, so
 * that the cleanup after the loop still runs.
 */
#include "job_database_stream.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "atomic_file.h"
#include "db_sqlite.h"
#include "files.h"
#include "paths.h"

namespace office {
namespace {

namespace stg = platform::storage;
namespace pf = platform::files;

// A consistent image of the database, taken with SQLite's online backup. The copy of an open
// working database carries its write-ahead-log mark; the image is made a plain rollback-journal
// database, which any reader can open.
bool BackupTo(sqlite3* source, const std::string& file) {
  sqlite3* target = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    // Finish runs even after a failed step, because it releases the backup object; the trailing
    // `&& ok` keeps the step's failure in the result.
    ok = backup && sqlite3_backup_finish(backup) == SQLITE_OK && ok;
  }
  ok = ok && sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
  // SQLite can hand back a handle even when opening fails, so the close runs on every path;
  // closing a null handle is a no-op.
  ok = sqlite3_close_v2(target) == SQLITE_OK && ok;
  return ok;
}

}  // namespace

bool EmbedJobDatabase(std::u16string_view compoundFile, kdx::UDBSQLite* db) {
  if (!db || !db->isOpen()) return true;
  // For "/t/a.kdx11" the image is "/t/a.kdx11.db". A leftover under that name is deleted first, so
  // the backup starts from a new file.
  const std::string image = platform::paths::ToPosixPath(compoundFile) + ".db";
  ::unlink(image.c_str());
  bool ok = BackupTo(db->handle(), image);
  auto in = ok ? pf::OpenFile(std::string_view(image), pf::kGenericRead, pf::kShareRead, pf::Disposition::kOpenExisting)
               : pf::OpenResult{};
  stg::StoragePtr root;
  stg::StreamPtr stream;
  const std::u16string path(compoundFile);
  ok = ok && in && stg::StgOpenStorage(path.c_str(), stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root) == stg::S_OK &&
       root->CreateStream(kJobDatabaseStream, stg::STGM_CREATE | stg::STGM_WRITE | stg::STGM_SHARE_EXCLUSIVE, &stream) ==
           stg::S_OK;
  std::array<char, 1 << 16> buffer;
  while (ok) {
    size_t got = 0;
    if (in.file.Read(buffer.data(), buffer.size(), &got) != 0) ok = false;
    // A successful read of zero bytes is the end of the image and leaves `ok` true.
    if (!ok || got == 0) break;
    uint32_t written = 0;
    ok = stream->Write(buffer.data(), static_cast<uint32_t>(got), &written) == stg::S_OK && written == got;
  }
  // The stream is let go before its storage is committed, and the commit is skipped if any block
  // failed or was written short.
  stream.reset();
  ok = ok && root->Commit(0) == stg::S_OK;
  root.reset();
  in.file.Close();
  ::unlink(image.c_str());
  return ok;
}

bool TakeOutJobDatabase(stg::Storage& root, std::u16string_view dbPath, bool keepExisting) {
  stg::StreamPtr stream;
  if (root.OpenStream(kJobDatabaseStream, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream) != stg::S_OK) return true;
  struct stat st {};
  if (keepExisting && ::stat(platform::paths::ToPosixPath(dbPath).c_str(), &st) == 0) {
    stream.reset();
    // The file already there wins: the stream is dropped without being read.
    return root.DestroyElement(kJobDatabaseStream) == stg::S_OK;
  }
  pf::AtomicFileWriter writer;
  bool ok = writer.Create(dbPath) == 0;
  std::array<char, 1 << 16> buffer;
  while (ok) {
    uint32_t got = 0;
    ok = stream->Read(buffer.data(), buffer.size(), &got) == stg::S_OK;
    if (!ok || got == 0) break;
    ok = writer.Append(buffer.data(), got) == 0;
  }
  stream.reset();
  ok = ok && writer.Commit() == 0;
  // The stream goes only after the file is committed, so a failed write leaves the database in the
  // storage.
  return ok && root.DestroyElement(kJobDatabaseStream) == stg::S_OK;
}

}  // namespace office
