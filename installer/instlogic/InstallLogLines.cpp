/*
 * Builds the installation log's lines by joining fixed words with the caller's text, and passes
 * them to the log at its default level. The banner form ends in WriteInstallLogLine as well, so
 * that function is the single way from here into the log.
 */
#include "InstallLogLines.h"

#include "qvs_log.h"

namespace instlogic {

namespace {

// The third part is optional: a folder line joins two parts, while the banner passes its closing
// stars as the third.
CQvsStringW Join(const char16_t* a, const CQvsStringW& b, const char16_t* c = u"") {
  CQvsStringW text(a);
  text += b;
  text += c;
  return text;
}

const char16_t* Outcome(bool succeeded) { return succeeded ? u"succeed" : u"failed"; }

}  // namespace

void WriteInstallLogLine(const CQvsStringW& text) { CQvsLog::Instance()->Write(CQvsLog::kLevelDefault, text); }

void WriteInstallLogBanner(const CQvsStringW& text) { WriteInstallLogLine(Join(u"********** ", text, u" **********")); }

void LogInvokeError(const CQvsStringW& name, uint32_t code) {
  // The number is formatted on its own and appended, which keeps the name out of Format.
  CQvsStringW number;
  number.Format(u"%u", code);
  WriteInstallLogBanner(Join(u"Error invoking ", name, u". Error code is ") + number);
}

void LogFeatureInstallStart(const CQvsStringW& feature) { WriteInstallLogLine(Join(u"<--- Starting installation of ", feature)); }

void LogFeatureInstallEnd(const CQvsStringW& feature, bool succeeded) {
  // This line has its own two endings and does not use Outcome.
  WriteInstallLogLine(Join(u"<--- Installation of ", feature, succeeded ? u" successfull" : u" failed!"));
}

void LogPostponedCopy(const CQvsStringW& path, bool succeeded) {
  WriteInstallLogLine(Join(u"Postponed copying file ", path, u" at reboot time ") + Outcome(succeeded));
}

void LogPostponedRemoval(const CQvsStringW& path, bool succeeded) {
  WriteInstallLogLine(Join(u"Postponed removal file ", path, u" at reboot time ") + Outcome(succeeded));
}

void LogCreateFolder(const CQvsStringW& path, bool succeeded) {
  // Success is a plain line and failure a banner.
  if (succeeded) WriteInstallLogLine(Join(u"Created folder ", path));
  else WriteInstallLogBanner(Join(u"Failed to create folder ", path));
}

void LogCreateFile(const CQvsStringW& path, bool succeeded) {
  if (succeeded) WriteInstallLogLine(Join(u"Created file ", path));
  else WriteInstallLogBanner(Join(u"Failed to create file ", path));
}

void LogWriteFailure() { WriteInstallLogBanner(u"Failed writing to file"); }
void LogCloseFailure() { WriteInstallLogBanner(u"Failed closing the file"); }

}  // namespace instlogic
