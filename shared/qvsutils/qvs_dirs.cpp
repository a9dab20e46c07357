/*
 * Works out the program's folders from the place of the library on disk and hands them out as
 * copies taken under a lock. The first call of Instance builds the table: defaults derived from
 * the library path, then the entries that "qvs_dir.ini" replaces, then a saved copy of three
 * folders. Setters change either the current or the saved value, and a new program folder
 * recomputes the ones that depend on it. Apart from the table, a file sequence hands out numbered
 * paths in rotation and keeps its position in a small counter file.
 */
#include "qvs_dirs.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "files.h"
#include "paths.h"
#include "qvs_formats.h"
#include "qvs_fs.h"
#include "qvs_ini.h"
#include "qvs_log.h"
#include "utf.h"

namespace {

using qvs_text::CQvsStringW;

CQvsStringW FromUtf8(const std::string& text) {
  return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(text)));
}

// "\" becomes "/".
CQvsStringW SlashForm(CQvsStringW path) {
  path.Replace(u'\\', u'/');
  return path;
}

std::string ReadLink(const char* link) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = readlink(link, buffer.data(), buffer.size());
  if (n <= 0) return {};
  // readlink adds no terminator, so the string is cut to the count it returned.
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

}  // namespace

namespace qvs_fs {

// A null module stands for the executable. The loader gives the main program an empty name in its
// link map, so that case also goes through /proc/self/exe. When realpath fails, the loader's own
// name is returned unresolved.
CQvsStringW GetModuleFilePath(void* module) {
  if (module == nullptr) return FromUtf8(ReadLink("/proc/self/exe"));
  struct link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return CQvsStringW();
  if (map->l_name[0] == 0) return FromUtf8(ReadLink("/proc/self/exe"));  // the executable itself
  char resolved[PATH_MAX];
  return FromUtf8(realpath(map->l_name, resolved) ? resolved : map->l_name);
}

CQvsStringW GetLibraryFilePath() {
  Dl_info info{};
  // Looking up this function's own address finds the binary it is linked into, which is the shared
  // library and not the executable when the code is built as one.
  if (dladdr(reinterpret_cast<void*>(&GetLibraryFilePath), &info) == 0 || info.dli_fname == nullptr) {
    return CQvsStringW();
  }
  char resolved[PATH_MAX];
  return FromUtf8(realpath(info.dli_fname, resolved) ? resolved : info.dli_fname);
}

CQvsStringW GetExeFileName() {
  const CQvsStringW path = GetModuleFilePath(nullptr);
  const int last = FindLastPathSeparator(path);
  return last < 0 ? CQvsStringW() : path.Mid(last + 1);
}

CQvsStringW GetUserAppDataFolder(const CQvsStringW& name) {
  CQvsStringW folder = FromUtf8(platform::paths::XdgBaseFolder(platform::paths::XdgBase::kData));
  const int last = FindLastPathSeparator(name);
  // Mid starts at the separator, so only the last part of the name is appended, with its slash:
  // "/Halcyra Installer" on "/home/u/.local/share" gives "/home/u/.local/share/Halcyra Installer".
  // A name without a separator adds nothing.
  if (last >= 0) folder += name.Mid(last);
  return SlashForm(folder);
}

CQvsStringW GetSharedDataFolder() {
  return SlashForm(FromUtf8(platform::paths::CommonAppDataFolder()) + u"/Halcyra");
}

// The last part of the program folder is carried over: "/opt/suite" gives a folder "/suite" below
// the user's documents. A documents path that starts with two slashes is replaced by "Documents"
// in the home folder.
CQvsStringW GetDocumentsFolder(const CQvsStringW& programFolder) {
  const int last = FindLastPathSeparator(programFolder);
  const CQvsStringW suffix = last < 0 ? CQvsStringW() : programFolder.Mid(last);
  std::string documents = platform::paths::UserFolderPath(platform::paths::UserFolder::kDocuments);
  if (documents.size() >= 2 && documents[0] == '/' && documents[1] == '/') {
    documents = platform::paths::HomeFolder() + "/Documents";  // the local default
  }
  return SlashForm(FromUtf8(documents)) + suffix;
}

CQvsStringW GetGeoidsFolder(const CQvsStringW& programFolder, const CQvsStringW& sharedFolder) {
  const CQvsStringW shared = sharedFolder + u"/geoids";
  // The shared folder wins when it exists; the program's own is returned without a check, so the
  // result may name a folder that is not there.
  return IsDirectoryPath(shared) ? shared : programFolder + u"/geoids";
}

CQvsStringW GetGeoFolder(const CQvsStringW& programFolder, const CQvsStringW& sharedFolder) {
  CQvsStringW version;
  // Only the shared folder carries the version, as "/geo/4.0"; the fallback beside the program is
  // plain "/geo".
  version.Format(u"/geo/%d.%d", 4, 0);
  const CQvsStringW shared = sharedFolder + version;
  return IsDirectoryPath(shared) ? shared : programFolder + u"/geo";
}

}  // namespace qvs_fs

CQvsDirs& CQvsDirs::Instance() {
  static CQvsDirs instance(qvs_fs::GetLibraryFilePath());
  return instance;
}

// A library path without a separator leaves every folder empty, the saved ones included. The
// program and shared folders are set before the documents, geoids and geo folders that are derived
// from them.
CQvsDirs::CQvsDirs(const CQvsStringW& libraryPath) {
  // The log needs this table for its folder: what goes wrong here is logged once the log exists.
  const QvsLogDeferral deferLogging;
  const int last = qvs_fs::FindLastPathSeparator(libraryPath);
  if (last >= 0) {
    m_programDir = SlashForm(libraryPath.Left(last));
    // Joins the library's folder with the executable's file name, so the result names that folder
    // even when the executable was started from another one.
    m_modulePath = m_programDir + u"/" + qvs_fs::GetExeFileName();
    m_sharedDataDir = qvs_fs::GetSharedDataFolder();
    m_appDataDir = qvs_fs::GetUserAppDataFolder(CQvsStringW(u"/Halcyra Installer"));
    m_documentsDir = qvs_fs::GetDocumentsFolder(m_programDir);
    m_geoidsDir = qvs_fs::GetGeoidsFolder(m_programDir, m_sharedDataDir);
    m_geoDir = qvs_fs::GetGeoFolder(m_programDir, m_sharedDataDir);
    // Must follow the defaults, which serve as fallback for keys the file lacks, and precede the
    // saved copies, so that a later restore brings back the overridden folder.
    LoadOverrides();
  }
  m_savedDocumentsDir = m_documentsDir;
  m_savedAppDataDir = m_appDataDir;
  m_savedProgramDir = m_programDir;
}

void CQvsDirs::LoadOverrides() {
  CQvsIniFile ini;
  int encoding = 0;
  const CQvsStringW path = m_programDir + u"/qvs_dir.ini";
  if (!qvs_fs::ReadIniFile(path, ini, encoding)) return;
  const CQvsStringW section(u"Directories");
  m_appDataDir = ini.GetString(section, CQvsStringW(u"User"), m_appDataDir);
  m_documentsDir = ini.GetString(section, CQvsStringW(u"Documents"), m_documentsDir);
  m_geoidsDir = ini.GetString(section, CQvsStringW(u"Geoids"), m_geoidsDir);
  m_geoDir = ini.GetString(section, CQvsStringW(u"Geo"), m_geoDir);
}

// Expects m_lock to be held by the caller. The geoids and geo folders are computed anew, which
// drops values set by "qvs_dir.ini", SetGeoidsDir or SetGeoDir; set those after the program
// folder.
void CQvsDirs::UpdateDerivedDirs() {
  m_geoidsDir = qvs_fs::GetGeoidsFolder(m_programDir, m_sharedDataDir);
  m_geoDir = qvs_fs::GetGeoFolder(m_programDir, m_sharedDataDir);
  m_modulePath = m_programDir + u"/" + qvs_fs::GetExeFileName();
}

// A `which` of 1 changes the saved folder, and any other value the current one.
void CQvsDirs::SetDocumentsDir(const CQvsStringW& path, int which) {
  std::lock_guard<std::mutex> guard(m_lock);
  (which == 1 ? m_savedDocumentsDir : m_documentsDir) = path;
}

void CQvsDirs::SetAppDataDir(const CQvsStringW& path, int which) {
  std::lock_guard<std::mutex> guard(m_lock);
  (which == 1 ? m_savedAppDataDir : m_appDataDir) = path;
}

void CQvsDirs::SetProgramDir(const CQvsStringW& path, int which) {
  std::lock_guard<std::mutex> guard(m_lock);
  (which == 1 ? m_savedProgramDir : m_programDir) = path;
  UpdateDerivedDirs();
}

// Goes back to the folder found at construction, or to the one stored since then by
// SetDocumentsDir with `which` 1.
void CQvsDirs::RestoreDocumentsDir() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_documentsDir = m_savedDocumentsDir;
}

void CQvsDirs::SetGeoDir(const CQvsStringW& path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_geoDir = path;
}

void CQvsDirs::SetGeoidsDir(const CQvsStringW& path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_geoidsDir = path;
}

// Each getter copies the string while the lock is held, so a setter on another thread cannot
// change it under the caller.
#define QVS_DIRS_GETTER(name, member)           \
  qvs_text::CQvsStringW CQvsDirs::name() const { \
    std::lock_guard<std::mutex> guard(m_lock);  \
    return member;                              \
  }
QVS_DIRS_GETTER(ModulePath, m_modulePath)
QVS_DIRS_GETTER(ProgramDir, m_programDir)
QVS_DIRS_GETTER(AppDataDir, m_appDataDir)
QVS_DIRS_GETTER(SharedDataDir, m_sharedDataDir)
QVS_DIRS_GETTER(DocumentsDir, m_documentsDir)
QVS_DIRS_GETTER(GeoidsDir, m_geoidsDir)
QVS_DIRS_GETTER(GeoDir, m_geoDir)
QVS_DIRS_GETTER(SavedDocumentsDir, m_savedDocumentsDir)
QVS_DIRS_GETTER(SavedAppDataDir, m_savedAppDataDir)
QVS_DIRS_GETTER(SavedProgramDir, m_savedProgramDir)
#undef QVS_DIRS_GETTER

qvs_text::CQvsStringW CQvsDirs::GetModulePath() { return Instance().ModulePath(); }
qvs_text::CQvsStringW CQvsDirs::GetProgramDir() { return Instance().ProgramDir(); }
qvs_text::CQvsStringW CQvsDirs::GetAppDataDir() { return Instance().AppDataDir(); }
qvs_text::CQvsStringW CQvsDirs::GetDocumentsDir() { return Instance().DocumentsDir(); }

// The returned reference is to the caller's own `out`, so no reference into the locked table gets
// out.
const qvs_text::CQvsStringW& CQvsDirs::GetModulePath(CQvsStringW& out) { return out = GetModulePath(); }
const qvs_text::CQvsStringW& CQvsDirs::GetProgramDir(CQvsStringW& out) { return out = GetProgramDir(); }
const qvs_text::CQvsStringW& CQvsDirs::GetDocumentsDir(CQvsStringW& out) { return out = GetDocumentsDir(); }

CQvsFileSequence::CQvsFileSequence(const qvs_text::CQvsStringW& folder, const qvs_text::CQvsStringW& baseName,
                                   const qvs_text::CQvsStringW& suffix, uint32_t count)
    : m_folder(folder), m_baseName(baseName), m_suffix(suffix), m_count(count) {}

// The counter file holds the number given out last, and numbers run from 1 to m_count before
// starting again at 1. An absent, empty or unparsable counter starts at 1 as well. Paths repeat
// after a full round, so the caller must expect a file of that name to exist.
qvs_text::CQvsStringW CQvsFileSequence::GetNextPath() {
  const CQvsStringW counter = m_folder + u"/" + m_baseName + u".seq.ini";
  uint32_t n = 0;
  const QvsFileHandle file = qvs_fs::OpenFile(counter, QVS_FILE_READ | QVS_FILE_OPEN_EXISTING, nullptr, nullptr);
  if (file != kQvsInvalidFileHandle) {
    char text[32] = {};
    // One byte less than the buffer is read, so the zero-filled array keeps a terminator.
    const int64_t got = qvs_fs::ReadFile(file, text, sizeof text - 1);
    qvs_fs::CloseFile(file);
    if (got > 0) {
      const CQvsStringW number(text, static_cast<int>(got), 0);
      if (!qvs_formats::StringToUInt(number, &n)) n = 0;
    }
  }
  // With a count of 3, a stored 2 gives 3, and a stored 3 goes back to 0 here and gives 1.
  if (n >= m_count) n = 0;
  ++n;
  CQvsStringW digits;
  digits.Format(u"%u", n);
  // The new number is recorded before the path is returned, so it counts as used even if the
  // caller creates no file.
  platform::files::WriteFileAtomically(std::u16string_view(counter.View()),
                                       platform::text::Utf16ToUtf8(digits.View()));
  CQvsStringW path;
  path.Format(u"%ls/%ls%u%ls", m_folder.c_str(), m_baseName.c_str(), n, m_suffix.c_str());
  return path;
}

double QvsInvalidDouble() {
  // With all bits set, the exponent is full and the fraction is not zero, which makes a NaN. It
  // compares unequal even to itself, so test for it with isnan and not with ==.
  const uint64_t bits = ~uint64_t{0};
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

