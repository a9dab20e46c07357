/*
 * Words the wizard's error messages and sends each to the prompts object, or to the install log
 * when the caller has none, so that a run without prompts still leaves a trace. All but the
 * registration errors pass through ShowPageError. The functions return nothing: whether the run
 * goes on is for the caller to decide.
 */
#include "PagePrompts.h"

#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "qvs_xlate.h"

namespace instlogic {

void ShowPageError(InstallerPrompts* prompts, const CQvsStringW& text) {
  if (prompts) prompts->ShowMessage(text, true);
  else WriteInstallLogBanner(text);
}

void ReportCreateFolderError(InstallerPrompts* prompts) {
  ShowPageError(prompts, u"An error occurred while trying to create installation folder.\n\n"
                         u"You may need administrative privileges to perform this operation.");
}

void ReportWriteFolderError(InstallerPrompts* prompts) {
  ShowPageError(prompts, u"An error occurred while trying to write in the destination folder.\n\n"
                         u"You may need administrative privileges to perform this operation.");
}

void ReportNoDestination(InstallerPrompts* prompts) {
  ShowPageError(prompts, u"The package names no destination folder for this platform.");
}

void ReportPostInstallError(InstallerPrompts* prompts) { ShowPageError(prompts, u"Error executing post installation routines."); }

void ReportNoWriteRights(InstallerPrompts* prompts, const CQvsStringW& programName) {
  // An empty program name falls back to the translated word for a program, so the sentence shows
  // no gap.
  ShowPageError(prompts, XlateFormat(u"An error occurred while installing {1}.\nYou have no write rights to complete the installation. "
                                     u"Try to install the program as an administrator.",
                                     programName.IsEmpty() ? Xlate(u"Program") : programName));
}

void ReportRegistrationError(InstallerPrompts* prompts, const CQvsStringW& file, bool registering) {
  if (!registering) {
    // Only the log hears of a file that could not be unregistered.
    WriteInstallLogLine(XlateFormat(u"An error occured while unregistering {1}.", file));
    return;
  }
  // Does not use ShowPageError: the flag given to ShowMessage is false here, and the fallback is a
  // plain log line instead of a banner.
  const CQvsStringW text =
      XlateFormat(u"An error occured while registering {1}.\n\nThe program may not work properly without registering it.", file);
  if (prompts) prompts->ShowMessage(text, false);
  else WriteInstallLogLine(text);
}

// The byte count is the shortage, not the whole need: CheckDiskSpace passes the required space
// minus the free space.
void ReportNotEnoughDiskSpace(InstallerPrompts* prompts, const CQvsStringW& programName, uint64_t bytes,
                              const CQvsStringW& drive) {
  CQvsStringW head = u"Cannot install {1}. There is not enough free disk space.\n\n";
  // Both halves use {1} for different values, so each is filled in before they are joined.
  head.Replace(u"{1}", programName.IsEmpty() ? u"Program" : programName.c_str());
  CQvsStringW tail = u"Please free at least an additional {1} of disk space on {2} to continue.";
  tail.Replace(u"{1}", FormatByteSize(bytes, 1, false).c_str());
  tail.Replace(u"{2}", drive.c_str());
  ShowPageError(prompts, head + tail);
}

}  // namespace instlogic
