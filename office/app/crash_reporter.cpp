/*
 * Links two runs of the program through marker files: one run arms a crash hook that leaves an
 * empty note beside its crash report, and a later run finds the notes, removes them and passes the
 * reports on. PrepareCrashReport works out the note's path in advance, because the hook must not
 * allocate or format text while the process is crashing. StartCrashReporter does the later half
 * and falls back to message boxes when the reporter program cannot be started.
 */
#include "crash_reporter.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "message_box.h"
#include "paths.h"
#include "process.h"
#include "qvs_crash.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace office {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReportEnd = ".dmp";
constexpr std::string_view kNoteEnd = ".pending";

// The note's path ("" for none), swapped whole between two buffers so that the crash hook never
// reads one being written.
char g_notePaths[2][PATH_MAX];
// Begins as an empty string rather than null, so the hook can test the first character before a
// path has been set.
std::atomic<const char*> g_notePath{""};

// The crash hook: the note beside the report. Only async-signal-safe calls.
void WriteCrashNote() {
  const char* path = g_notePath.load();
  if (!path[0]) return;
  // O_EXCL fails on an existing name, so a note left by an earlier process with the same id has to
  // go first.
  unlink(path);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

// The strict size comparison refuses a text that is nothing but the ending.
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Starts the crash reporter: beside the program first, then on PATH. Not waited for.
bool StartReporterProgram(const std::u16string& programFolder) {
  namespace proc = platform::process;
  for (const std::u16string& program : {programFolder + u"Crashvik", std::u16string(u"Crashvik")}) {
    // A name with a slash can be checked on disk before the start; the bare name is left to the
    // PATH search.
    if (program.find(u'/') != std::u16string::npos && !fs::exists(platform::paths::ToPosixPath(program))) continue;
    proc::Process process;
    if (proc::StartProcess({program}, {}, &process) == platform::kErrorSuccess) {
      QvsLogPrintf(u"Crash reporter started: %s", program.c_str());
      return true;
    }
  }
  return false;
}

void TellWhereTheReportIs(const std::u16string& report) {
  platform::ui::MessageBoxRequest box;
  box.caption = Xlate(u"Error").View();
  box.text = XlateFormat(u"{1}\nLog file with extended error information was generated:\n\n{2}",
                         Xlate(u"Application has failed and will be closed. We are sorry for the inconvenience."),
                         report.c_str())
                 .View();
  box.style = platform::ui::kMbOk | platform::ui::kMbIconHand;
  platform::ui::GetMessageBoxService()->Show(box);
}

}  // namespace

std::u16string CrashReportPrefix(const std::u16string& name, const std::u16string& version) {
  std::u16string prefix = u"HXO_" + name + u"_" + version + u"_64bit_";
  // The whole prefix is checked, so the name "Road:1" with version "2.0" gives
  // "HXO_Road_1_2.0_64bit_".
  for (char16_t& c : prefix)
    if (std::u16string_view(u"<>:\"/\\|?*").find(c) != std::u16string_view::npos) c = u'_';
  return prefix;
}

bool PrepareCrashReport(const std::u16string& prefix, const std::u16string& folder) {
  // The old hook and path are withdrawn before anything can fail, so an early return leaves no
  // note armed for a previous report.
  qvs::fault_handling::SetUnhandledCrashHook(nullptr);
  g_notePath.store("");
  if (!qvs::fault_handling::SetCrashReportFile(prefix, folder)) return false;
  const std::string report = qvs::fault_handling::CrashReportPath();
  // Swaps the ending and keeps the rest: a report ending in "_812.dmp" gets a note ending in
  // "_812.pending". PendingCrashReports reverses this.
  const std::string note = report.substr(0, report.size() - kReportEnd.size()) + std::string(kNoteEnd);
  if (note.size() >= PATH_MAX) return false;
  char* next = g_notePath.load() == g_notePaths[0] ? g_notePaths[1] : g_notePaths[0];
  std::memcpy(next, note.c_str(), note.size() + 1);
  g_notePath.store(next);
  qvs::fault_handling::SetUnhandledCrashHook(WriteCrashNote);
  return true;
}

std::vector<std::u16string> PendingCrashReports(const std::u16string& folder) {
  std::vector<std::u16string> reports;
  if (folder.empty()) return reports;
  std::error_code error;
  // With the error code, a folder that cannot be opened does not throw here: the iterator starts
  // at its end and the list stays empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(platform::paths::ToPosixPath(folder), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("HXO_", 0) != 0 || !EndsWith(name, kNoteEnd) || !entry.is_regular_file(error)) continue;
    const std::string report = name.substr(0, name.size() - kNoteEnd.size()) + std::string(kReportEnd);
    reports.push_back(folder + platform::text::U16(report));
  }
  // Directory order is unspecified; sorting gives the log and the messages a stable order.
  std::sort(reports.begin(), reports.end());
  return reports;
}

int StartCrashReporter(const std::u16string& programFolder, const std::u16string& folder) {
  const std::vector<std::u16string> reports = PendingCrashReports(folder);
  if (reports.empty()) return 0;
  for (const std::u16string& report : reports) QvsLogPrintf(u"Crash report of an earlier run: %s", report.c_str());
  // Taken once, whatever follows.
  for (const std::u16string& report : reports) {
    std::string note = platform::paths::ToPosixPath(report);
    note.replace(note.size() - kReportEnd.size(), kReportEnd.size(), kNoteEnd);
    ::unlink(note.c_str());
  }
  if (!StartReporterProgram(programFolder))
    for (const std::u16string& report : reports) TellWhereTheReportIs(report);
  return static_cast<int>(reports.size());
}

}  // namespace office
