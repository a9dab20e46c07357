/*
 * Copies a job's files aside and packs the copies on a detached thread. SnapshotFiles rewrites the
 * paths in the content, so StartBackgroundPack never sees the working files. The set of running
 * targets, guarded by one mutex, is the only state shared between threads: starting a pack enters
 * its target, the worker removes it as its last act, and the query and the wait both read it.
 */
#include "background_pack.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "job_files.h"
#include "paths.h"
#include "qvs_log.h"
#include "utf.h"

namespace jobfile {

namespace {

namespace fs = std::filesystem;

struct Packs {
  std::mutex lock;
  std::condition_variable ended;
  std::set<std::u16string> running;  // targets
};

// Detached workers come back to this static when they finish, so the program has to wait for them
// before its statics are destroyed.
Packs& ThePacks() {
  static Packs packs;
  return packs;
}

fs::path Posix(std::u16string_view path) { return fs::path(platform::paths::ToPosixPath(path)); }

std::u16string FileName(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The error code keeps remove_all from throwing on a file system error; a folder that cannot be
// removed is simply left behind.
void RemoveFolder(const std::u16string& folder) {
  std::error_code ec;
  fs::remove_all(Posix(folder), ec);
}

}  // namespace

bool SnapshotFiles(JobArchiveContent& content, const std::u16string& folder) {
  std::error_code ec;
  fs::create_directories(Posix(folder), ec);
  if (ec) return false;
  // Targets handed out during this snapshot; files already lying in the folder are not considered.
  std::set<std::u16string> names;
  // Each copy keeps its file name (the packer takes the extensions from it); a name met twice
  // gets a folder of its own.
  const auto copy = [&](std::u16string& source) {
    if (source.empty()) return true;
    if (!fs::exists(Posix(source), ec)) {
      // An emptied path marks a missing source. The lists of main files and attachments drop such
      // entries further down.
      source.clear();
      return true;
    }
    std::u16string target = folder + u"/" + FileName(source);
    // Three sources named a.db become a.db, 1/a.db and 2/a.db inside the folder.
    for (int n = 1; names.count(target) != 0; ++n) {
      const std::u16string sub = folder + u"/" + platform::text::U16(std::to_string(n));
      fs::create_directories(Posix(sub), ec);
      target = sub + u"/" + FileName(source);
    }
    names.insert(target);
    if (!SnapshotFile(source, target, false)) return false;
    source = target;
    return true;
  };
  if (!copy(content.job_file)) return false;
  for (std::u16string& file : content.main_files)
    if (!copy(file)) return false;
  std::erase_if(content.main_files, [](const std::u16string& f) { return f.empty(); });
  for (ZipItem& item : content.attachments)
    if (!copy(item.file_path)) return false;
  std::erase_if(content.attachments, [](const ZipItem& item) { return item.file_path.empty(); });
  // Emptied road files keep their place, because road_names runs parallel to this list and
  // PackJobArchive refuses lists of different length.
  for (std::u16string& file : content.road_files)
    if (!copy(file)) return false;
  return copy(content.survey_code_db) && copy(content.job_db);
}

bool StartBackgroundPack(JobArchiveContent content, std::u16string target, std::u16string scratch,
                         std::function<void(bool written)> done) {
  Packs& packs = ThePacks();
  {
    // Check and insertion share one lock, so two callers cannot both claim the same target.
    std::lock_guard guard(packs.lock);
    if (packs.running.count(target) != 0) {
      RemoveFolder(scratch);
      return false;
    }
    packs.running.insert(target);
  }
  try {
    // `target` and `scratch` are captured as copies, because the catch block still needs them if
    // the thread cannot be started.
    std::thread([content = std::move(content), target, scratch, done = std::move(done)] {
      // Packed beside the scratch copies, then put in place whole.
      const std::u16string packed = scratch + u"/archive.rvp";
      // If packing fails, the replacement is not attempted and an existing target stays as it was.
      const bool written = PackJobArchive(content, packed) && ReplaceFileSafely(packed, target, u"");
      if (!written) QvsLogPrintf(u"Background pack: %s could not be written", target.c_str());
      RemoveFolder(scratch);
      // Called while the target still counts as running, so WaitForBackgroundPacks also covers the
      // callback. For the same reason the callback must not wait for the packs itself, and a new
      // pack of the same target started from it is refused.
      if (done) done(written);
      Packs& all = ThePacks();
      std::lock_guard guard(all.lock);
      all.running.erase(target);
      all.ended.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard guard(packs.lock);
    packs.running.erase(target);
    RemoveFolder(scratch);
    return false;
  }
  return true;
}

bool IsBackgroundPackRunning(const std::u16string& target) {
  Packs& packs = ThePacks();
  std::lock_guard guard(packs.lock);
  return packs.running.count(target) != 0;
}

void WaitForBackgroundPacks() {
  Packs& packs = ThePacks();
  std::unique_lock guard(packs.lock);
  // Returns at once when nothing runs; a pack started during the wait prolongs it.
  packs.ended.wait(guard, [&] { return packs.running.empty(); });
}

}  // namespace jobfile
