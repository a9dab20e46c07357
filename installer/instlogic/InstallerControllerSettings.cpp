// The controller's saved choices: the settings record of a run, the runs that resume from one
// (a configuration file, an elevated relaunch) and the update bulletin kept beside them.
#include "FeatureChoice.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "LanguageManager.h"
#include "LanguageNames.h"
#include "PathHelpers.h"
#include "TrustedFile.h"
#include "UpdatePatcher.h"
#include "UpdateRuns.h"
#include "paths.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr char16_t kLastBulletinName[] = u"last_bulletin.xml";

bool IsAbsoluteFolder(const CQvsStringW& path) {
  return !path.IsEmpty() && (path.GetAt(0) == u'/' || path.GetAt(0) == u'\\' || (path.GetLength() > 1 && path.GetAt(1) == u':'));
}

std::string Native(const CQvsStringW& path) { return platform::paths::ToPosixPath(path.View()); }

}  // namespace

void InstallerController::StorePreviousSettings(PreviousSettings* settings) const {
  settings->language = m_languageId != 0 ? m_languageId : m_previousSettings->language;
  settings->targetPlatform = m_targetPlatform != 1201 ? m_targetPlatform : m_previousSettings->targetPlatform;
  // A wipe is asked for by this run only; the online choice a run did not make is carried over
  // from the settings it started with.
  settings->wipeOldInstallation = m_wipeOldInstallation;
  settings->forAnyone = m_forAnyone;
  settings->targetFolder = m_targetFolder;
  settings->useOnlineFeature = m_onlineDecided ? m_useOnlineFeatures : m_previousSettings->useOnlineFeature;
  settings->updatesSearched = m_updateSearchDone;
  for (const Ref<Feature>& f : GetSelectedFeatures()) {
    if (f->GetPreselection() != 2) settings->AddFeature(f->GetName());
  }
  settings->wizardMode = m_navigator.GetWizardMode();
  settings->startingPage = m_navigator.GetNextPageId();  // where a restarted run goes on
}

bool InstallerController::LoadSettingsFile(const CQvsStringW& path, bool trusted, bool* formatError) {
  *formatError = false;
  auto settings = std::make_unique<PreviousSettings>(m_halIn);
  bool loaded = false;
  if (trusted) {
    // A file an earlier run of this installer left: only one nobody else could have written.
    std::vector<uint8_t> bytes;
    std::string reason;
    const int trust = ReadTrustedFile(Native(path), &bytes, &reason);
    if (trust == kTrusted) {
      loaded = settings->Parse(bytes);
      *formatError = !loaded;
    } else if (trust != kTrustMissing) {
      WriteInstallLogBanner(CQvsStringW(platform::text::Utf8ToUtf16("The settings file is not used: " + Native(path) + ": " + reason)));
    }
  } else {
    loaded = settings->Load(path, formatError);
  }
  if (!loaded) {
    WriteInstallLogBanner((*formatError ? u"The settings file cannot be read: " : u"The settings file cannot be opened: ") + path);
    return false;
  }
  m_previousSettings = std::move(settings);
  m_hasPreviousSettings = true;
  m_settingsFileLoaded = true;
  WriteInstallLogLine(u"Settings read from " + path);
  return true;
}

bool InstallerController::RestorePreviousSettings() {
  if (m_options.configMode != 1 && !m_options.rebootAsAdmin) return true;
  const PreviousSettings& saved = *m_previousSettings;
  if (saved.targetPlatform != 1201) SetTargetPlatform(saved.targetPlatform);
  SetUseOnlineFeatures(saved.useOnlineFeature);
  SetUpdateSearchDone(saved.updatesSearched);
  CQvsStringW name;
  if (::GetLanguageName(saved.language, &name) && !name.IsEmpty()) {
    SetLanguage(saved.language, name);
    LanguageManager languages(*this, m_halIn, false);
    languages.LoadTranslationMap();
    languages.ActivateLanguage(saved.language);
  }
  if (m_options.rebootAsAdmin) {
    DetermineWizardMode();
    m_navigator.SetWizardMode(saved.wizardMode);
    m_navigator.GoToPage(saved.startingPage);
    CQvsStringW line;
    line.Format(u"The run resumes in wizard mode %d on page %d", saved.wizardMode, saved.startingPage);
    WriteInstallLogLine(line);
  }
  return true;
}

bool InstallerController::ApplySavedChoices() {
  const bool useConfig = m_options.configMode == 1;
  if ((!useConfig && !m_options.rebootAsAdmin) || !m_settingsFileLoaded) return true;
  const PreviousSettings& saved = *m_previousSettings;
  const int startingPage = m_options.rebootAsAdmin ? saved.startingPage : kPageStart;
  if (useConfig || startingPage > kPageWelcome) {
    // An installed product keeps its folder: its files, its record and the features added now
    // stay together. A folder that names no place of its own would scatter the files: the run's
    // own stays.
    const CQvsStringW installedFolder = m_hasInstalledLog ? m_installedLog.GetTargetDir() : CQvsStringW();
    if (!installedFolder.IsEmpty()) {
      SetTargetFolder(installedFolder);
      if (saved.targetFolder != installedFolder)
        WriteInstallLogBanner(u"The product stays in its folder " + installedFolder + u": the saved installation folder is not used: \"" +
                              saved.targetFolder + u"\"");
    } else if (IsAbsoluteFolder(saved.targetFolder)) {
      SetTargetFolder(saved.targetFolder);
    } else {
      WriteInstallLogBanner(u"The saved installation folder is not used: \"" + saved.targetFolder + u"\"");
    }
    SetWipeOldInstallation(saved.wipeOldInstallation);
    SetForAnyone(saved.forAnyone);
    // The saved list is the choice: the required features and those it names, nothing else.
    m_choice.Seed({});
    for (const Ref<Feature>& f : CollectFeatures(false)) {
      if (f->GetPreselection() == 2) m_choice.Select(f, m_package);
    }
    for (int i = 0; i < saved.GetFeatureCount(); ++i) {
      const Ref<Feature> f = m_package.FindItemByPath(saved.GetFeature(i));
      if (!f) {
        WriteInstallLogBanner(u"The saved feature is not in the package: " + saved.GetFeature(i));
        continue;
      }
      if (f->GetPreselection() != 2) m_choice.Select(f, m_package);
    }
  }
  if ((useConfig || startingPage > kPageLicense) && HasEula()) SetEula(FindEula());
  if (!m_scriptSteps) return true;
  m_scriptSteps->CollectMissingRedists();
  CQvsStringW failed;
  if (m_scriptSteps->CheckRedistResults(&failed)) return true;
  WriteInstallLogBanner(u"The check of the redistributable " + failed + u" failed");
  return false;
}

bool InstallerController::SaveLastBulletin() const {
  if (!m_bulletin || m_bulletin->GetBulletinBytes().empty()) return true;
  const CQvsStringW path = JoinPath(GetProductDataFolder(), kLastBulletinName);
  return CreateDirectoryRecursive(*m_halOut, GetProductDataFolder()) && WriteBytesToFile(*m_halOut, m_bulletin->GetBulletinBytes(), path);
}

void InstallerController::DeleteLastBulletin() const { m_halOut->DeleteFile(JoinPath(GetProductDataFolder(), kLastBulletinName)); }

bool InstallerController::LoadLastBulletin() {
  const CQvsStringW path = JoinPath(GetProductDataFolder(), kLastBulletinName);
  std::vector<uint8_t> bytes;
  std::string reason;
  // It names downloads and their digests: only a file nobody else could have written counts.
  const int trust = ReadTrustedFile(Native(path), &bytes, &reason);
  if (trust == kTrustMissing) return false;
  if (trust != kTrusted) {
    WriteInstallLogBanner(CQvsStringW(platform::text::Utf8ToUtf16("The last bulletin is not used: " + Native(path) + ": " + reason)));
    return false;
  }
  auto patcher = std::make_shared<UpdatePatcher>(m_package, GetBulletinAddress(*this));
  if (!patcher->ParseBulletin(bytes)) {
    WriteInstallLogBanner(u"The last bulletin cannot be read: " + path);
    return false;
  }
  KeepBulletin(std::move(patcher));
  WriteInstallLogLine(u"The last bulletin was read from " + path);
  return true;
}

}  // namespace instlogic
