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
// "An error occurred while installing <program>. You have no write rights ..." as an error.
void ReportNoWriteRights(InstallerPrompts* prompts, const CQvsStringW& programName);
// A failed self-registration as a warning for the user; a failed unregistration only in the log.
void ReportRegistrationError(InstallerPrompts* prompts, const CQvsStringW& file, bool registering);
// "Cannot install <program>. There is not enough free disk space. ..." with the missing size
// (one decimal) and the drive.
void ReportNotEnoughDiskSpace(InstallerPrompts* prompts, const CQvsStringW& programName, uint64_t bytes,
                              const CQvsStringW& drive);

}  // namespace instlogic
