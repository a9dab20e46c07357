// Starting the configured external applications of a group ("Tools View"): each entry's command
// becomes an argument list (never a shell line), with placeholders that hand the started program
// this program's process id, main window handle and the active job's path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace office {

struct ExternalPlaceholders {
  long processId = 0;
  long mainWindow = 0;         // the main window's handle, low 32 bits as a signed number
  std::u16string projectPath;  // the active job's path; empty: "$$ProjectName" stays as written
};

// The argument list of a command description "program|arg arg ...": the program's full path,
// then (when there are arguments) one argument holding the pieces joined by commas, each piece
// equal to a placeholder (compared without case) replaced by its value.
std::vector<std::u16string> ExternalCommandArguments(std::u16string_view description,
                                                     const ExternalPlaceholders& values);

// Starts the program of a description and waits (briefly) until it shows its window; while the
// program it started last still runs, that one counts as started instead and its window comes to
// the front. False for an empty description or a program that cannot start.
bool LaunchExternalApplication(std::u16string_view description, const ExternalPlaceholders& values);

// Starts every configured entry of the group, in order; false at the first that cannot start
// (later entries are not started). True when none is configured.
bool StartExternalApplication(std::u16string_view group, const ExternalPlaceholders& values);

// A report file (its path holds ".rep", without regard to case, after its first character) opens
// in the editor the user prefers when the preference is on; `editor` is that editor's path as the
// profile holds it. True when the editor was started with the report. When the preference is on
// but the editor is missing or does not start, says "External editor not found." and answers
// false, so that the report opens in the program. The path is handed over as written.
bool OpenInExternalReportEditor(std::u16string_view path, std::u16string_view editor);

// A 3D view file (".w3d", without regard to case, after the path's first character) goes to the
// 3D viewer; its answer. False for other files.
bool OpenIn3DViewer(std::u16string_view path);

// Forgets the program started last (tests).
void ForgetLaunchedApplication();

}  // namespace office
