#include "PagePrompts.h"

#include "InstallLogLines.h"
#include "PathHelpers.h"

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

void ReportNotEnoughDiskSpace(InstallerPrompts* prompts, const CQvsStringW& programName, uint64_t bytes,
                              const CQvsStringW& drive) {
  CQvsStringW head = u"Cannot install {1}. There is not enough free disk space.\n\n";
  head.Replace(u"{1}", programName.IsEmpty() ? u"Program" : programName.c_str());
  CQvsStringW tail = u"Please free at least an additional {1} of disk space on {2} to continue.";
  tail.Replace(u"{1}", FormatByteSize(bytes, 1, false).c_str());
  tail.Replace(u"{2}", drive.c_str());
  ShowPageError(prompts, head + tail);
}

}  // namespace instlogic
