/*
 * Builds argument lists from configured command descriptions, starts the programs and remembers
 * the last one launched, so that a further launch while it runs brings its window forward instead.
 * StartExternalApplication picks the entries of a group and passes them to
 * LaunchExternalApplication, which looks after the remembered process. Report and 3D view files
 * take a separate route, chosen by text found in the path, and a started report editor is not
 * remembered.
 */
#include "external_programs.h"

#include <memory>
#include <string>

#include "app_text.h"
#include "external_apps.h"
#include "kdx_app.h"
#include "kdx_files.h"
#include "kdx_settings.h"
#include "process.h"
#include "qvs_log.h"
#include "qvs_string.h"
#include "qvs_xlate.h"
#include "survey1_options.h"
#include "window_activation.h"
#include "utf.h"
#include "wait_cursor.h"

namespace office {
namespace {

// How long a started program is given to show its window before the launch goes on.
constexpr std::uint32_t kInputIdleWaitMs = 5000;

// The program this run started last; it stands for any further launch while it runs.
std::unique_ptr<platform::process::Process>& LastLaunched() {
  // Created on first use, and null until a launch succeeds.
  static std::unique_ptr<platform::process::Process> process;
  return process;
}

std::u16string Decimal(long value) { return platform::text::U16(std::to_string(value)); }

// Whether `path` holds `mark` (lower case) after its first character, without regard to case.
bool ContainsAfterFirst(std::u16string_view path, std::u16string_view mark) {
  // The search begins at index 1, so "a.rep" matches and a bare ".rep" does not. The mark may
  // stand anywhere after that, not just at the end.
  return qvs_text::QvsToLower(path).find(mark, 1) != std::u16string::npos;
}

}  // namespace

std::vector<std::u16string> ExternalCommandArguments(std::u16string_view description,
                                                     const ExternalPlaceholders& values) {
  const std::size_t bar = description.find(u'|');
  std::vector<std::u16string> argv{kdx::GetProgramFullPath(std::u16string(description.substr(0, bar)))};
  if (bar == std::u16string_view::npos) return argv;
  std::u16string joined;
  // Tells "no piece yet" from "an empty piece", which the joined text alone cannot: two blanks in
  // a row between "a" and "b" give "a,,b".
  bool any = false;
  std::u16string_view rest = description.substr(bar + 1);
  while (!rest.empty()) {
    const std::size_t blank = rest.find(u' ');
    std::u16string piece(rest.substr(0, blank));
    rest = blank == std::u16string_view::npos ? std::u16string_view{} : rest.substr(blank + 1);
    // Placeholders are replaced after the split, so a project path containing blanks stays whole.
    // With process id 42, "viewer|-p $$ProcessID" gives the program's path and the single argument
    // "-p,42".
    if (EqualsNoCase(piece, u"$$ProcessID")) piece = Decimal(values.processId);
    else if (EqualsNoCase(piece, u"$$MainWindowHandle")) piece = Decimal(values.mainWindow);
    else if (EqualsNoCase(piece, u"$$ProjectName") && !values.projectPath.empty()) piece = values.projectPath;
    if (any) joined += u',';
    joined += piece;
    any = true;
  }
  if (any) argv.push_back(std::move(joined));
  return argv;
}

bool LaunchExternalApplication(std::u16string_view description, const ExternalPlaceholders& values) {
  if (description.empty()) return false;
  auto& last = LastLaunched();
  // A wait of zero is a poll: a timeout means the process has not ended yet.
  if (last && last->Wait(0) == platform::process::WaitResult::kTimeout) {
    // The program started last still runs: its window comes to the front instead.
    platform::activation::BringProcessWindowToFront(last->pid());
    return true;
  }
  auto process = std::make_unique<platform::process::Process>();
  if (platform::process::StartProcess(ExternalCommandArguments(description, values), {}, process.get()) !=
      platform::kErrorSuccess)
    return false;
  // Until the program shows its window (a program without one is not waited for long).
  platform::activation::WaitForInputIdle(*process, kInputIdleWaitMs);
  // Reached after a successful start; a failed one returns earlier and leaves the previous process
  // remembered.
  last = std::move(process);
  return true;
}

bool StartExternalApplication(std::u16string_view group, const ExternalPlaceholders& values) {
  hvf_ui::QvsBeginWaitCursor();
  std::vector<kdx::ExternalAppData> entries;
  bool ok = true;
  if (kdx::GetApplicationNamesToRun(entries)) {
    for (const kdx::ExternalAppData& entry : entries) {
      if (entry.group != group) continue;
      if (!LaunchExternalApplication(entry.command, values)) {
        ok = false;
        // Leaves the loop rather than the function, so that the wait cursor begun above is still
        // ended.
        break;
      }
    }
  }
  hvf_ui::QvsEndWaitCursor();
  return ok;
}

bool OpenInExternalReportEditor(std::u16string_view path, std::u16string_view editor) {
  if (!ContainsAfterFirst(path, u".rep") || !kdx::GetUsePreferredReportEditorFlag()) return false;
  const std::u16string program = TrimBlanks(editor);
  if (!program.empty() && kdx::IsFileExisting(program)) {
    platform::process::Process started;
    if (platform::process::StartProcess({program, std::u16string(path)}, {}, &started) == platform::kErrorSuccess)
      return true;
    QvsLogPrintf(u"The report editor %s did not start", program.c_str());
  }
  kdx::AppMessageBox(std::u16string(Xlate(u"External editor not found.").View()));
  return false;
}

bool OpenIn3DViewer(std::u16string_view path) {
  // The left side is tested first, so the viewer is not called for other files.
  return ContainsAfterFirst(path, u".w3d") && kdx::Execute3DViewer(std::u16string(path));
}

// With nothing remembered, the next launch starts its program even if the earlier one is still
// running.
void ForgetLaunchedApplication() { LastLaunched().reset(); }

}  // namespace office
