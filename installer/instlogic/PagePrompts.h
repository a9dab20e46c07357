// The messages the page logics show through the run's prompts (the log when a run has none).
#pragma once

#include <cstdint>

#include "InstallerPrompts.h"

namespace instlogic {

// Shows an error through `prompts`, or writes it to the log as a banner without one.
void ShowPageError(InstallerPrompts* prompts, const CQvsStringW& text);

void ReportCreateFolderError(InstallerPrompts* prompts);
void ReportWriteFolderError(InstallerPrompts* prompts);
void ReportPostInstallError(InstallerPrompts* prompts);
// The installation folder is not known on this system (the package names none for it).
void ReportNoDestination(InstallerPrompts* prompts);
// "Cannot install <program>. There is not enough free disk space. ..." with the missing size
// (one decimal) and the drive.
void ReportNotEnoughDiskSpace(InstallerPrompts* prompts, const CQvsStringW& programName, uint64_t bytes,
                              const CQvsStringW& drive);

}  // namespace instlogic
