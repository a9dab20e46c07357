/*
 * Finds working folders left by an earlier run and packs a chosen one into an archive. A folder
 * counts as recoverable when its marker file names a job; the scan builds one record from each
 * such folder. Packing first settles the databases, then lists the files with their archive names,
 * writes a scratch archive and copies it to the target. Failures come back as empty results or
 * false, not as exceptions from the directory walks' error-code calls.
 */
#include "project_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "atomic_file.h"
#include "db_sqlite.h"
#include "files.h"
#include "job_doc_util.h"
#include "qvs_log.h"
#include "utf.h"
#include "zip_files.h"

namespace office {
namespace {

namespace fs = std::filesystem;

constexpr char kProjectNameFile[] = "ProjectName.txt";
// A job path is one line; anything longer than this is no job path.
constexpr std::size_t kMaxProjectNameBytes = 16384;

fs::path Posix(const std::u16string& path) { return fs::path(platform::text::U8(path)); }
std::u16string U16(const fs::path& path) { return platform::text::U16(path.string()); }

// The first line of the file (without its line end), read without following a link; empty when
// it cannot be read.
std::u16string ReadFirstLine(const fs::path& file) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a pipe of that name from
  // blocking it. The type is then checked on the open descriptor, so it is the file actually read
  // that was tested.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[4096];
    // The limit is tested before each read, so the text can run over it by less than one buffer. A
    // read error ends the loop like the end of the file, and what was read so far is used.
    while (text.size() < kMaxProjectNameBytes) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.find('\n') != std::string::npos) break;
    }
  }
  ::close(fd);
  // Without a line feed, find returns npos and the whole text is kept. A line ending in "\r\n"
  // loses its "\r" in the next step.
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return platform::text::U16(text);
}

// Settles every database of the folder that has SQLite's companion files beside it; false when
// one could not be settled.
bool SettleLeftDatabases(const std::u16string& folder) {
  // A set, because one database may have several companions and should be settled once.
  std::set<fs::path> databases;
  std::error_code ec;
  for (fs::directory_iterator it(Posix(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (std::string_view companion : {"-wal", "-shm", "-journal"}) {
      // "job.db-wal" leads to "job.db". A file named just "-wal" is passed over, as no database
      // name would remain.
      if (name.size() <= companion.size() || !name.ends_with(companion)) continue;
      const fs::path base = it->path().parent_path() / name.substr(0, name.size() - companion.size());
      if (fs::is_regular_file(fs::symlink_status(base, ec))) databases.insert(base);
    }
  }
  bool ok = true;
  // One failure does not end the loop, so the log names every database that could not be settled.
  for (const fs::path& database : databases) {
    if (!kdx::UDBSQLite::SettleLeftFile(U16(database))) {
      QvsLogPrintfA("project recovery: the database %s could not be settled", database.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool IsFolderEmpty(const std::u16string& folder) {
  std::error_code ec;
  fs::directory_iterator it(Posix(folder), ec);
  return !ec && it == fs::directory_iterator();
}

ProjectFileRecovery MakeProjectFileRecovery(const std::u16string& workingFolder) {
  ProjectFileRecovery record;
  const fs::path marker = Posix(workingFolder) / kProjectNameFile;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a marker that is a link is not accepted.
  const fs::file_status status = fs::symlink_status(marker, ec);
  if (ec || !fs::is_regular_file(status)) return record;
  struct stat st {};
  if (::lstat(marker.c_str(), &st) == 0) record.lastSaved = st.st_mtime;
  record.projectName = ReadFirstLine(marker);
  // The path is set only together with a name; the recovery dialog refuses to act on a record
  // without it.
  if (!record.projectName.empty()) record.workingPath = workingFolder;
  return record;
}

void ScanRecoverableProjects(const std::u16string& tempFolder, const std::set<std::u16string>& inUse,
                             std::vector<ProjectFileRecovery>& records) {
  records.clear();
  std::error_code ec;
  std::set<fs::path> open;
  // Joining with an empty name adds a final separator where there is none, so "/tmp/$HXO1" and
  // "/tmp/$HXO1/" compare equal. The scan below brings its paths into the same form.
  for (const std::u16string& folder : inUse) open.insert(Posix(folder).lexically_normal() / "");
  for (fs::directory_iterator it(Posix(tempFolder), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.filename().string().find("$HXO") == std::string::npos) continue;
    // Links are left out because is_directory follows them and would accept a link to a folder
    // elsewhere.
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    if (open.count(path.lexically_normal() / "")) continue;
    ProjectFileRecovery record = MakeProjectFileRecovery(U16(path));
    if (!record.projectName.empty()) records.push_back(std::move(record));
  }
  // In the order of the folders' names, as the folders are listed on the system the jobs come from.
  std::sort(records.begin(), records.end(),
            [](const ProjectFileRecovery& a, const ProjectFileRecovery& b) { return a.workingPath < b.workingPath; });
}

std::u16string FormatLastSaved(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  char text[128];
  const std::size_t n = std::strftime(text, sizeof text, "%A, %d-%b-%Y,%I:%M:%S %p", &local);
  return n == 0 ? std::u16string() : platform::text::U16(std::string(text, n));
}

std::u16string RecoveryEntryName(const std::u16string& fileName) {
  const std::size_t dot = fileName.rfind(u'.');
  const std::u16string extension = dot == std::u16string::npos ? u"" : fileName.substr(dot);
  const std::size_t tmp = fileName.find(u"_tmp");
  // In "ab_tmp3" the mark is at index 2 and there is no dot, giving "ab.kdx6"; in "a_tmp3.db" it
  // is at index 1 and the name stays whole.
  if (tmp == std::u16string::npos || tmp < 2) return fileName;
  return fileName.substr(0, tmp) + (extension.empty() ? u".kdx6" : extension);
}

RecoveryEntries ListRecoveryEntries(const std::u16string& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(Posix(folder), ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    // The marker's name is searched for anywhere in the file name, so a file that merely contains
    // it is left out as well.
    if (it->path().extension() == ".ldb" || name.find(kProjectNameFile) != std::string::npos) continue;
    found.push_back(it->path());
  }
  // Sorted before the two lists are filled, so that files[i] and names[i] belong together.
  std::sort(found.begin(), found.end());
  RecoveryEntries entries;
  for (const fs::path& path : found) {
    entries.files.push_back(U16(path));
    entries.names.push_back(RecoveryEntryName(U16(path.filename())));
  }
  return entries;
}

bool PackRecoveryFolder(const std::u16string& folder, const std::u16string& target) {
  // This has to come before the listing, since settling can change which files lie in the folder.
  if (!SettleLeftDatabases(folder)) return false;
  const RecoveryEntries entries = ListRecoveryEntries(folder);
  // The archive is made beside the working folders and copied over the target in one step.
  std::string scratch = platform::text::U8(JobTempFolder()) + "/recovered-XXXXXX";
  // mkstemp replaces the X's in place and creates the file, so the name is reserved before the
  // archive is written under it.
  const int fd = ::mkstemp(scratch.data());
  if (fd < 0) return false;
  ::close(fd);
  const std::u16string archive = platform::text::U16(scratch);
  bool ok = jobfile::CreateZipFromFileList(archive, entries.files, entries.names);
  // Copied only once the archive is complete; a failure while building it never touches the
  // target. The scratch file is removed in either case.
  if (ok) ok = platform::files::CopyFile(std::u16string_view(archive), std::u16string_view(target), false) == 0;
  ::unlink(scratch.c_str());
  return ok;
}

}  // namespace office
