// What the program does about a crash that ends it.
//
// The crash handler writes the crash report into the temporary folder as
// "<prefix><process id>.dmp" and, as its last act, a note beside it, "<prefix><process id>.pending".
// A crashed process can neither start a program nor show a window safely, so the next start takes
// the notes: it starts the crash reporter ("Crashvik", beside the program, else on PATH), or, when
// that does not start, tells the user where each report is. A note is taken once; the reports
// stay for the crash reporter.
#pragma once

#include <string>
#include <vector>

namespace office {

// The crash reports' file prefix: "HXO_" + name + "_" + version + "_64bit_", with every
// character a file name cannot hold (< > : " / \ | ? *) made an underscore.
std::u16string CrashReportPrefix(const std::u16string& name, const std::u16string& version);

// Names this process's crash report in `folder` (ending in its separator) and hooks the note into
// the crash handler. Normal context. False, and neither report nor note, when the folder is
// empty or the path too long.
bool PrepareCrashReport(const std::u16string& prefix, const std::u16string& folder);

// The reports earlier runs noted in `folder`, by name: their full paths.
std::vector<std::u16string> PendingCrashReports(const std::u16string& folder);

// Takes the notes in `folder`: when there is any, starts the crash reporter once, or when it does
// not start shows, for each report, the message that says where it is; the notes are removed
// either way. The number of reports taken.
int StartCrashReporter(const std::u16string& programFolder, const std::u16string& folder);

}  // namespace office
