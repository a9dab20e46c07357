/*
 * Decides what the welcome and users pages show and offer. The welcome page keeps its own copy of
 * the wizard mode: InitMode fetches it from the navigator, the Select methods write it to both
 * places, and the page kind and most offers follow from it. The users page instead looks at the
 * rights of the current user and at whether the elevation command can be started.
 */
#include "PageWelcomeLogic.h"

#include <unistd.h>

#include "ShellStart.h"
#include "TargetVariables.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr size_t kMaxDetailItems = 100;

// Whether a program name can be started: a path to an executable file, or a name found as one
// on the search path.
bool IsRunnable(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  // With a PATH of "/usr/bin:/bin" the first colon is at 8, giving "/usr/bin"; the next search
  // starts at 9, finds no colon and takes the rest, "/bin". Empty parts are skipped.
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Mode 0 counts as not set, so a choice made through a Select method survives a later call.
void PageWelcomeLogic::InitMode() {
  if (m_mode == 0) m_mode = Controller().GetNavigator().GetWizardMode();
}

int PageWelcomeLogic::GetPageKind() const {
  switch (m_mode) {
    case kModeUpdate:
    case kModeChangeFeatures: return kUpdatePage;
    case kModeUninstall:
    case kModeMaintenance:
    case kModeRepairUpdate: return kMaintenancePage;
    case kModeInstallOver: return kUpdateOrRemovePage;
    case kModeRepair: return kRepairPage;
    default: return kWelcomePage;
  }
}

bool PageWelcomeLogic::IsChangeOffered(bool hasOnlineData) const {
  if (m_mode == kModeUninstall) return false;
  if (Controller().GetConfiguration().installerType != 1) return true;
  const bool updateMode = m_mode == kModeUpdate || m_mode == kModeChangeFeatures || m_mode == kModeMaintenance ||
                          m_mode == kModeInstallOver;
  return updateMode && hasOnlineData;
}

bool PageWelcomeLogic::IsRepairOffered() const {
  return !Controller().IsControllerInstaller() && Controller().GetVersionComparison() == 0;
}

// One feature with neither an archive entry nor a place in the feature selection is enough to
// refuse. A log without features passes.
bool PageWelcomeLogic::CanRepair() const {
  InstallerController& c = Controller();
  if (m_mode == kModeRepair && !c.IsBroken()) return false;
  InstalledLog& log = c.GetInstalledLog();
  for (int i = 0; i < log.GetFeatureCount(); ++i) {
    const CQvsStringW name = log.GetFeature(i)->GetName();
    if (c.GetArchive().FindEntry(name) < 0 && !c.GetFeatureSelection().Contains(name)) return false;
  }
  return true;
}

// Once m_mode is set here, CanGoBack refuses and IsChangeOffered answers no.
void PageWelcomeLogic::SelectUninstall(bool wipe) {
  Controller().GetNavigator().SetWizardMode(kModeUninstall);
  Controller().SetWipeForUninstall(wipe);
  m_mode = kModeUninstall;
}

void PageWelcomeLogic::SelectMode(int mode) {
  Controller().GetNavigator().SetWizardMode(mode);
  m_mode = mode;
}

CQvsStringW PageWelcomeLogic::GetDetailsText() const {
  const std::vector<CQvsStringW>& missing = Controller().GetMissingItems();
  CQvsStringW text;
  for (size_t i = 0; i < missing.size() && i < kMaxDetailItems; ++i) {
    if (i > 0) text += u"\r\n";
    text += missing[i];
  }
  return text;
}

bool PageUsersLogic::CanChooseAnyone() const {
  if (IsUserAdmin()) return true;
  // The system's account-control policy says whether rights can be raised where it is recorded
  // (a system older than version 6 always could); on a system that records none, the elevation
  // command decides alone.
  uint32_t policy = 0;
  uint32_t major = 0;
  // The registry read matters for its success alone; the value in `policy` is not used, as
  // IsEnableLuaSet makes the judgement.
  const bool recorded = (m_halIn->GetOSVersion(&major, nullptr, nullptr, nullptr) && major < 6) ||
                        m_halIn->ReadRegistryDwordValue(kHalKeyLocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                                                        kRegViewDefault, u"EnableLUA", &policy);
  if (recorded && !IsEnableLuaSet(*m_halIn)) return false;
  return IsRunnable(platform::text::Utf16ToUtf8(ElevationCommand()));
}

}  // namespace instlogic
