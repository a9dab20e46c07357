// File New's steps after the new job exists: the project wizard's two pages, then what the
// new-project choice asks for.
#pragma once

#include "external_programs.h"

class wxWindow;

namespace platform::framework {
class CWnd;
}

namespace office {

class KdrxDoc;

// The view commands the new-project choice posts.
inline constexpr unsigned kImportCommand = 33278;
inline constexpr unsigned kManualEntryCommand = 33657;

// Runs the job details page and then the unit-set page, each page's data going into the job,
// again from the details page while the unit-set page asks to go back. False when a page was
// cancelled (what earlier pages took stays in the job).
bool RunJobDetailsWizard(KdrxDoc& job, wxWindow* parent = nullptr);

// Acts on the new-project choice: Import and Manual Data Entry post their commands to `view`;
// the tools choice starts the "Tools View" applications and tells the user when that fails;
// a blank project or no choice does nothing.
void ActOnNewProjectChoice(int choice, platform::framework::CWnd* view, const ExternalPlaceholders& values);

}  // namespace office
