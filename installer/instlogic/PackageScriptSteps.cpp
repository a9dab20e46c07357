/*
 * Connects the controller's script steps to the action runner and the redistributable installer,
 * which work on the same controller. Redistributables go through a fixed order: collect the
 * required ones, run their checks, then use the results to install or list what is missing. Script
 * functions run in a host made for the single call.
 */
#include "PackageScriptSteps.h"

#include <cstdio>

#include "InstallLogLines.h"
#include "InstallerScriptHost.h"

namespace instlogic {

namespace {

// A run without a wizard shows each redistributable's name as its installation starts.
class PrintedRedistSteps : public RedistributableEvents {
 public:
  void OnStepText(const CQvsStringW& text) override {
    // 65001 is the UTF-8 code page, so the console receives UTF-8.
    const CQvsStringA bytes((InstXlate(u"Installing ") + text).c_str(), 65001u);
    std::fputs(bytes.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushed at once, so that the name shows before a long installation rather than after it.
    std::fflush(stdout);
  }
  void OnWaiting(bool waiting) override {
    if (waiting) WriteInstallLogLine(u"Waiting for the redistributable's download");
  }
};

}  // namespace

PackageScriptSteps::PackageScriptSteps(InstallerController& controller)
    : m_controller(controller), m_actions(controller), m_redists(controller) {
  // An unreadable catalogue is logged and construction goes on, so custom actions can still be
  // run.
  if (!m_redists.LoadCatalog()) WriteInstallLogBanner(u"The redistributables of the package cannot be read");
  m_controller.SetScriptSteps(this);
}

bool PackageScriptSteps::RunScriptFunction(const CQvsStringW& text, const char16_t* function) {
  InstallerScriptHost host(m_controller);
  if (!host.LoadScriptText(text) || !CallScriptFunction(host, function, {}, 0, nullptr)) {
    WriteInstallLogBanner(u"Script error: " + host.GetErrorMessage());
    return false;
  }
  return true;
}

PackageScriptSteps::~PackageScriptSteps() {
  // Another object may have registered since; its registration must survive.
  if (m_controller.GetScriptSteps() == this) m_controller.SetScriptSteps(nullptr);
}

// Returns 0 when nothing is required, 2 when a check failed, else the result of InstallAll.
int PackageScriptSteps::InstallRedistributables() {
  if (m_redists.CollectRequiredRedists() == 0) return 0;
  m_redists.RunChecks();
  CQvsStringW failed;
  if (!m_redists.CheckResults(&failed)) {
    WriteInstallLogBanner(u"The check of the redistributable " + failed + u" failed");
    return 2;
  }
  PrintedRedistSteps steps;
  return m_redists.InstallAll(&steps);
}

std::vector<MissingRedist> PackageScriptSteps::CollectMissingRedists() {
  std::vector<MissingRedist> missing;
  if (m_redists.CollectRequiredRedists() == 0) return missing;
  m_redists.RunChecks();
  for (const std::u16string& required : m_redists.GetRequired()) {
    const CQvsStringW name{std::u16string_view(required)};
    if (m_redists.IsRedistInstalled(name)) continue;
    MissingRedist entry;
    entry.name = name;
    const Ref<Redistributable> item = m_redists.FindRedist(name);
    // A required name without a catalogue entry is shown as it stands.
    entry.displayName = item ? item->GetDisplayName() : name;
    std::vector<FeatureSource> sources;
    const bool downloaded = m_controller.GetFeatureSelection().GetSources(RedistributableInstaller::SourceName(name), &sources) &&
                            sources.front().kind == kSourceDownload;
    entry.needsDownload = (item && item->IsWebInstaller()) || downloaded;
    missing.push_back(entry);
  }
  return missing;
}

}  // namespace instlogic
