/*
 * Loads the package from the archive, finds out what the target already holds, and settles the
 * run's target side, folder, wizard mode, language and features from both. LoadInstallerData has
 * to come first, since PrepareRun works on the package and configuration it fills. PrepareRun then
 * chooses the target side, lets the journal recover, reads the installed-product log and ends with
 * DetermineWizardMode and ChooseLanguage. The selected features are not stored as a list: they are
 * worked out on each request from the package tree, the archive, the installed log and the pages'
 * choice, so the answer changes with that state.
 */
#include "InstallerController.h"

#include <algorithm>
#include <functional>

#include "HalAccessTargets.h"
#include "InstallJournal.h"
#include "HalFileHelpers.h"
#include "LanguageChoice.h"
#include "LanguageNames.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "TargetVariables.h"
#include "DevicePackages.h"
#include "MsiPreviousInstallation.h"
#include "PageLogic.h"
#include "ProductRegistration.h"
#include "TrustedFile.h"
#include "UpdatePatcher.h"
#include "UninstallPermission.h"
#include "paths.h"
#include "qvs_fs_path.h"
#include "utf.h"

namespace instlogic {

InstallerController::InstallerController(const InstallerOptions& options, Ref<HalAccess> halIn)
    : m_options(options),
      m_halIn(halIn),
      m_halOut(halIn),
      m_archive(halIn),
      m_navigator(this),
      m_target([this](const CQvsStringW& variable, CQvsStringW* folder) { return ExpandVariables(variable, folder); }),
      m_previousSettings(std::make_unique<PreviousSettings>(halIn)) {}

// Stops at the first failure with the reason in *code: opening and verifying fill it themselves,
// while an entry that cannot be read or parsed gets its code here.
bool InstallerController::LoadInstallerData(const CQvsStringW& archivePath, int* code) {
  const bool opened = archivePath.IsEmpty() ? m_archive.OpenDefault(code) : m_archive.Open(archivePath, code);
  if (!opened) return false;
  if (!m_archive.VerifyEntry(u"Data", code)) return false;
  std::vector<uint8_t> bytes;
  if (!m_archive.ReadEntryToBuffer(u"Data", &bytes) || !m_package.Load(bytes)) {
    *code = kArchiveDamaged;
    return false;
  }
  // This entry is optional. Without it m_configuration keeps its default values, but one that is
  // present and unreadable ends the loading.
  if (m_archive.FindEntry(u"InstallerInfo") >= 0) {
    bytes.clear();
    if (!m_archive.ReadEntryToBuffer(u"InstallerInfo", &bytes) || !m_configuration.Load(bytes)) {
      *code = kLoadBadConfiguration;
      return false;
    }
  }
  if (!LoadMergeProjects(code)) return false;
  if (m_package.GetSettings().TreatsHm27AsKr310j()) {
    EnableTreatHm27AsKr310j();
    WriteInstallLogLine(u"HM27 controllers are treated as KR310J");
  }
  // The bitmaps are written into the working folder, so they are loaded here only when
  // SetWorkingFolder was called before. Their failure does not fail the loading.
  if (!m_workingFolder.IsEmpty()) LoadThemeBitmaps();
  *code = 0;
  return true;
}

// A failed checksum ends the whole loading. An entry that passes it but cannot be read or parsed,
// names another program than its entry does, or has no uuid is logged and left out, and the run
// goes on without it.
bool InstallerController::LoadMergeProjects(int* code) {
  static constexpr char16_t kPrefix[] = u"MergeProjectData_";
  const int prefixLength = static_cast<int>(std::char_traits<char16_t>::length(kPrefix));
  m_mergeProjects.clear();
  for (int i = 0; i < m_archive.GetEntryCount(); ++i) {
    const CQvsStringW entry = m_archive.GetEntry(i).name;
    // The prefix is compared without regard to case. An entry no longer than its 17 characters is
    // passed over, because no program name would be left: "MergeProjectData_Demo" yields "Demo".
    if (entry.GetLength() <= prefixLength || entry.Left(prefixLength).CompareNoCase(kPrefix) != 0) continue;
    const CQvsStringW name = entry.Mid(prefixLength);
    if (!m_archive.VerifyEntry(entry, code)) {
      *code = kArchiveDamaged;
      WriteInstallLogBanner(u"The merged project fails its checksum: " + entry);
      return false;
    }
    MergeProject project;
    project.entryName = entry;
    std::vector<uint8_t> bytes;
    if (!m_archive.ReadEntryToBuffer(entry, &bytes) || !project.package->Load(bytes) ||
        project.package->GetSettings().GetProgramName() != name || project.package->GetSettings().GetProgramUuid().IsEmpty()) {
      WriteInstallLogBanner(u"The merged project is left out: " + entry);
      continue;
    }
    WriteInstallLogLine(u"Merged project " + name);
    m_mergeProjects.push_back(std::move(project));
  }
  return true;
}

int CheckTargetWidth(int platformMask, bool target64Bit, bool allow32On64) {
  constexpr int kWin32Bit = 16, kWin64Bit = 32;
  // A mask over several platforms, or one with neither Windows bit, is not judged here and counts
  // as fitting.
  if (HasSeveralPlatforms(platformMask, false) || (platformMask & (kWin32Bit | kWin64Bit)) == 0) return 0;
  // Mask 32 on a 32-bit target meets an allowed value of 16, so the answer is 209. Mask 16 on a
  // 64-bit target meets 32 and gives 210, unless `allow32On64` widens the allowed value to 48.
  const int allowed = !target64Bit ? kWin32Bit : allow32On64 ? kWin32Bit | kWin64Bit : kWin64Bit;
  if (platformMask & allowed) return 0;
  return target64Bit ? kPrepareNeeds32BitSystem : kPrepareNeeds64BitSystem;
}

void InstallerController::SetTargetPlatform(int platform) {
  // Compared before the assignment: setting the same platform again leaves m_halOut alone, so a
  // journaled view placed there by SetHalOut is not replaced.
  const bool changed = platform != m_targetPlatform;
  m_targetPlatform = platform;
  if (changed) ChooseWindowsWidth();
}

// A platform other than Win32 and Win64 leaves m_halOut as ChooseTargetSide set it.
void InstallerController::ChooseWindowsWidth() {
  if (m_targetPlatform == kPlatformWin32) {
    m_halOut = m_halIn;
  } else if (m_targetPlatform == kPlatformWin64) {
    // On a 32-bit system there are no 64-bit views to go through, so the target is reached through
    // this computer itself. Otherwise the cast keeps a 64-bit view that is already in place, and a
    // repeated call makes no second one.
    if (!m_halIn->Is64bitOS()) m_halOut = m_halIn;
    else if (!dynamic_cast<HalAccessWin64Target*>(m_halOut.get())) {
      m_halOut = std::make_shared<HalAccessWin64Target>();
      WriteInstallLogLine(u"The target is reached through its 64-bit views");
    }
  }
}

bool InstallerController::WillWipeOldInstallation() const {
  const int mode = m_navigator.GetWizardMode();
  // The wish alone does nothing. In modes such as update, repair or maintenance the flag may stay
  // set, yet the answer is false.
  return m_wipeOldInstallation && m_package.GetSettings().IsWipeAllowed() && (mode == kModeInstall || mode == kModeUninstall);
}

// The uuid becomes the last folder name unchanged, which is why PrepareRun refuses one that is not
// a plain path component before it uses this folder.
CQvsStringW GetProductFolderOnHal(HalAccess& hal, const PackageDescription& package) {
  CQvsStringW folder = hal.GetInstallerPath();
  if (package.GetSettings().IsMergeProject()) folder = JoinPath(folder, u"merge projects");
  return JoinPath(folder, package.GetSettings().GetProgramUuid());
}

CQvsStringW InstallerController::GetProductDataFolder() const { return GetProductFolderOnHal(*m_halOut, m_package); }

bool InstallerController::IsTargetWindows() const { return m_targetPlatform == 1201 || IsWindowsPlatform(m_targetPlatform); }

bool InstallerController::IsDeviceRun() const {
  return m_options.forMobile || (!IsControllerInstaller() && !IsTargetWindows());
}

CQvsStringW InstallerController::GetTargetProductDataFolder() const {
  if (!IsDeviceRun()) return GetProductDataFolder();
  // For a uuid "abc" the controller has its data in "abc" while this computer keeps its own part
  // in "abc-forMobile", so the two cannot collide even when a folder of this computer plays the
  // target.
  return JoinPath(m_halIn->GetInstallerPath(), m_package.GetSettings().GetProgramUuid() + u"-forMobile");
}

CQvsStringW InstallerController::GetInstalledLogPath() const { return JoinPath(GetProductDataFolder(), u"InstalledLog.xml"); }

bool InstallerController::ExpandVariables(const CQvsStringW& text, CQvsStringW* result) const {
  return ExpandVariablesForTarget(text, m_package, m_forAnyone, *m_halOut, m_targetFolder, result);
}

void InstallerController::ChooseTargetSide() {
  // An installer for exactly one controller platform installs for that platform.
  int single = kPlatformUnknown;
  if (m_targetPlatform == kPlatformUnknown && PlatformFromMask(m_configuration.targetPlatformMask, true, &single) &&
      IsControllerPlatform(single)) {
    m_targetPlatform = single;
  }
  if (!m_options.useHalWin) {
    m_halOut = m_halIn;
  } else if (m_halOut == m_halIn) {
    // A folder of this computer stands in for the controller; made once per run.
    auto device = std::make_shared<HalAccessWinForDevice>();
    WriteInstallLogLine(u"The controller is the folder " + device->GetDeviceFolder());
    m_halOut = std::move(device);
  }
}

bool InstallerController::KeptCopyHasInstalledLog() const {
  // The executable itself: the utility library's module path names the library's folder.
  CQvsStringW drive, folder, name, extension;
  qvs_fs::SplitPath(GetRunningProgramPath(), drive, folder, name, extension);
  // A program with another name is no kept copy, so there is nothing to look for and the check
  // passes.
  if (name.CompareNoCase(u"setup") != 0) return true;
  return m_halIn->Exists(JoinPath(drive + folder, u"InstalledLog.xml"), nullptr);
}

// Ends in one of three states: no log (both flags false), a usable log (m_hasInstalledLog), or a
// file that is there but unusable (m_installedLogDamaged). The two flags are never true together.
void InstallerController::ReadInstalledLog() {
  std::vector<uint8_t> bytes;
  const CQvsStringW path = GetInstalledLogPath();
  // A configuration run prepares a fresh installation, whatever is installed here.
  const bool present = m_options.configMode != 2 && m_halOut->Exists(path, nullptr);
  if (!present) {
    m_hasInstalledLog = m_installedLogDamaged = false;
    return;
  }
  m_hasInstalledLog = ReadFileToBytes(*m_halOut, &bytes, path) && m_installedLog.Load(bytes);
  // A document that names neither a program nor a feature is no log of an installation.
  if (m_hasInstalledLog && m_installedLog.GetProgramName().IsEmpty() && m_installedLog.GetFeatureCount() == 0) {
    m_hasInstalledLog = false;
  }
  // A document that parses but names neither program nor feature also lands here: the file is
  // present while m_hasInstalledLog is false, so it counts as damaged.
  m_installedLogDamaged = present && !m_hasInstalledLog;
  m_damagedLog.Reset();
  if (m_installedLogDamaged) {
    WriteInstallLogBanner(u"The installed-product log " + path + u" is damaged");
    // What comes before the damage stays in the log that reads it.
    m_damagedLog.Load(bytes);
  }
}

// The previous settings are the last source and are skipped unless they were loaded, so
// LoadPreviousSettings has to run before this. The cast is needed because ProductRegistration
// takes a controller that is not const.
CQvsStringW InstallerController::FolderOfDamagedInstallation() const {
  if (!m_damagedLog.GetTargetDir().IsEmpty()) return m_damagedLog.GetTargetDir();
  CQvsStringW folder;
  if (ProductRegistration(const_cast<InstallerController&>(*this)).ReadUninstallEntryFolder(&folder)) return folder;
  if (m_hasPreviousSettings && !m_previousSettings->targetFolder.IsEmpty()) return m_previousSettings->targetFolder;
  return CQvsStringW();
}

// The order of the steps carries the meaning. The target side comes first because the later checks
// ask it; the width and uuid checks follow, so that an unfit run ends before the journal is
// touched; the installed log is read only after recovery. Each refusal sets *code and returns
// false, and success sets it to 0.
bool InstallerController::PrepareRun(int* code) {
  if (!m_options.liveUpdateUrl.IsEmpty()) WriteInstallLogLine(u"Update address given: " + m_options.liveUpdateUrl);
  FindLanguageFilesBesideInstaller();
  int mask = m_configuration.targetPlatformMask;
  if (m_options.rebootAsAdmin) {
    // The relaunch goes on for the platform its first run chose.
    mask = PlatformToMask(m_options.rebootTargetPlatform);
    m_configuration.targetPlatformMask = mask;
    m_targetPlatform = m_options.rebootTargetPlatform;
  }
  ChooseTargetSide();
  ChooseWindowsWidth();
  if (const int width = CheckTargetWidth(mask, m_halOut->Is64bitOS(), m_package.GetSettings().Allows32bitsOn64Os()); width != 0) {
    WriteInstallLogBanner(width == kPrepareNeeds64BitSystem ? u"The package needs a 64-bit system" : u"The package needs a 32-bit system");
    *code = width;
    return false;
  }
  // The program uuid names the product data folder: it must be one plain name.
  if (!IsSafePathComponent(m_package.GetSettings().GetProgramUuid())) {
    WriteInstallLogBanner(u"The package's program id cannot name a folder: " + m_package.GetSettings().GetProgramUuid());
    *code = kPrepareUnsafeProgramUuid;
    return false;
  }
  // A run for a controller installation's computer side needs nothing more.
  if (m_options.forMobile) {
    *code = 0;
    return true;
  }
  // A run that died part-way is rolled back, or finished when it had committed, before anything
  // else looks at the target. The update check only reads, and the log it reads is always whole.
  if (!m_options.checkForUpdates) {
    // A busy or failed journal stops the run, because the installed state read further down could
    // still be changing or be half applied. The other outcomes go on.
    switch (InstallJournal::Recover(m_halOut, m_halIn, GetProductDataFolder(), &m_recoveryChangedLocalFiles)) {
      case kJournalBusy:
        *code = kPrepareJournalBusy;
        return false;
      case kJournalFailed:
        *code = kPrepareJournalFailed;
        return false;
      default:
        break;
    }
  }
  // An uninstallation is exempt. Other runs from a program named "setup" end here when no log lies
  // beside it.
  if (!m_options.uninstallMode && !KeptCopyHasInstalledLog()) {
    WriteInstallLogBanner(u"The installer copy " + GetRunningProgramPath() + u" has no installed-product log beside it");
    *code = kPrepareNoInstalledLog;
    return false;
  }
  ReadInstalledLog();
  // A log written by a newer installer, this product's or another's: that installer says whether
  // this one may remove what it installed.
  m_uninstallPermission = m_hasInstalledLog ? QueryUninstallPermission(m_installedLog.GetWriterVersion(), GetProductDataFolder()) : 1;
  if (m_uninstallPermission != 1) {
    CQvsStringW line;
    line.Format(u"The newer installer's answer about its removal: %d", m_uninstallPermission);
    WriteInstallLogLine(line);
  }
  // A log of another program in this product's data folder: that program goes before installing.
  m_hasForeignLog = m_hasInstalledLog && m_installedLog.GetFeatureCount() > 0 &&
                    !m_installedLog.GetProgramName().IsEmpty() &&
                    m_installedLog.GetProgramName() != m_package.GetSettings().GetProgramName();
  // From here on the run behaves as if this product were not installed. Only m_hasForeignLog still
  // remembers the other program, until DetermineWizardMode queues its removal.
  if (m_hasForeignLog) {
    WriteInstallLogBanner(u"The product data folder holds an installation of " + m_installedLog.GetProgramName());
    m_hasInstalledLog = false;
  }
  // Clears what a damaged or foreign log left in the object, so that later readers find an empty
  // log and not another installation's features or folder.
  if (!m_hasInstalledLog) m_installedLog.Reset();
  LoadPreviousSettings();
  // An installed product keeps its folder; otherwise the package's default folder.
  const CQvsStringW damagedFolder = m_installedLogDamaged ? FolderOfDamagedInstallation() : CQvsStringW();
  if (m_hasInstalledLog && !m_installedLog.GetTargetDir().IsEmpty()) {
    m_targetFolder = m_installedLog.GetTargetDir();
  } else if (!damagedFolder.IsEmpty()) {
    m_targetFolder = damagedFolder;
  } else {
    CQvsStringW folder;
    const CQvsStringW destination = m_package.GetSettings().GetInstallFolderWindows();
    if (destination.IsEmpty()) {
      WriteInstallLogBanner(u"The package names no installation folder for this platform");
      *code = kPrepareNoDestination;
      return false;
    }
    // The target folder is passed as empty because it is the very value being worked out. Refusing
    // an empty result also keeps the look at the first character below within the string.
    if (!ExpandVariablesForTarget(destination, m_package, m_forAnyone, *m_halOut, CQvsStringW(), &folder) || folder.IsEmpty()) {
      WriteInstallLogBanner(u"The installation folder " + destination + u" cannot be found on this system");
      *code = kPrepareNoDestination;
      return false;
    }
    // A folder without a root goes below the target's folder for programs, as the destination
    // page puts it.
    const bool rooted = folder.GetAt(0) == u'/' || folder.GetAt(0) == u'\\' || (folder.GetLength() > 1 && folder.GetAt(1) == u':');
    // "Demo" is put below the target's program folder, while "C:\Demo", "\Demo" and "/opt/demo"
    // stay as they are.
    if (!rooted) folder = JoinPath(m_halOut->GetPredefinedInstallPath(m_forAnyone), folder);
    m_targetFolder = folder;
  }
  BindLanguageTemplates();
  AddAdditionalLanguages();
  if (!m_workingFolder.IsEmpty()) LoadBanners();
  LoadUpdateFolder();
  LoadCustomLanguageFiles();
  LoadInstalledProductAndTheme();
  // Relies on the log flags, the foreign-log flag and the previous settings, all of which have
  // their final values by now.
  DetermineWizardMode();
  ChooseLanguage();
  *code = 0;
  return true;
}

void InstallerController::ChooseLanguage() {
  std::vector<uint16_t> offered;
  if (const Ref<Feature> languages = m_package.GetSelectedLanguageFeature()) {
    std::vector<Ref<Feature>> children;
    for (int i = 0; i < languages->GetChildCount(); ++i) children.push_back(languages->GetChild(i));
    // Sorting by name makes the list handed to ChooseInitialLanguage independent of the order in
    // which the package holds its children.
    std::sort(children.begin(), children.end(), [](const Ref<Feature>& a, const Ref<Feature>& b) {
      return a->GetPlainName().Compare(b->GetPlainName()) < 0;
    });
    for (const Ref<Feature>& child : children) {
      // A child without a locale id names no language the run could speak, and 0 is kept free to
      // mean that none was chosen.
      if (child->GetLocaleId() != 0) offered.push_back(child->GetLocaleId());
    }
  }
  const auto isOffered = [&](uint16_t id) { return id != 0 && std::find(offered.begin(), offered.end(), id) != offered.end(); };
  uint16_t chosen = 0;
  const char16_t* reason = u"the user's locale";
  // If the log says 1036 but only 1031 and 1033 are offered, the log is passed over and the
  // previous settings are tried, then the user's locale.
  if (m_hasInstalledLog && isOffered(m_installedLog.GetLanguageId())) {
    chosen = m_installedLog.GetLanguageId();
    reason = u"the installed product";
  } else if (m_hasPreviousSettings && isOffered(m_previousSettings->language)) {
    chosen = m_previousSettings->language;
    reason = u"the previous settings";
  } else {
    chosen = ChooseInitialLanguage(offered, LanguageIdFromLocaleName(CurrentMessagesLocale()));
  }
  m_languageId = chosen;
  // Emptied first, so that a result of 0 does not keep the name of a language chosen earlier.
  m_languageName.Empty();
  if (chosen != 0) ::GetLanguageName(chosen, &m_languageName);
  if (chosen != 0) {
    CQvsStringW code;
    GetLanguageCode(chosen, &code);
    WriteInstallLogLine(u"Language " + code + u" chosen by " + reason);
  }
}

void InstallerController::DetermineWizardMode() {
  // Set before the cache is first asked for below, because until then GetDownloadCache hands out
  // one that keeps nothing.
  m_wizardModeDetermined = true;
  // Features for other platforms than the target's are not this run's.
  if (const Ref<Feature> root = m_package.GetFeatureRoot()) {
    for (const CQvsStringW& name : DropOtherPlatformFeatures(*root, GetTargetPlatformMask())) {
      WriteInstallLogLine(u"Feature " + name + u" is not for this platform");
    }
  }
  // Payloads kept by earlier runs are offered once the cache folder exists; a run that
  // downloads makes it.
  bool cacheFolder = false;
  if (m_halOut->Exists(JoinPath(GetProductDataFolder(), kPackagesFolderName), &cacheFolder) && cacheFolder) GetDownloadCache();
  // Results of an earlier call are dropped, so that a second one does not queue the same removal
  // twice.
  m_previous.clear();
  m_versionComparison = 0;
  m_broken = false;
  m_missing.clear();
  // Has to be known before PairInstalledFeatures, which adds missing features to the package only
  // when the versions are equal. An installed 1.2 against a package 1.3 gives -1.
  if (m_hasInstalledLog) m_versionComparison = m_installedLog.GetProgramVersion().Compare(m_package.GetSettings().GetProgramVersion());
  PairInstalledFeatures();
  int mode = kModeInstall;
  if (m_options.uninstallMode) {
    mode = kModeUninstall;
  } else if (m_hasInstalledLog && m_installedLog.GetFeatureCount() > 0) {
    m_versionComparison = m_installedLog.GetProgramVersion().Compare(m_package.GetSettings().GetProgramVersion());
    std::set<std::u16string> broken;
    CheckInstalledFiles(m_installedLog, *m_halOut, &m_missing, &broken);
    for (const CQvsStringW& path : m_missing) WriteInstallLogBanner(u"Missing installed file " + path);
    // Missing files of another version are replaced anyway.
    m_broken = m_versionComparison == 0 && !broken.empty();
    // An older version may have left products of other installers that this one replaces.
    if (!m_broken && m_versionComparison < 0) FindOldInstallerProducts();
    // A requested update wins over a repair, even when m_broken is set.
    if (m_options.updateMode != 0) mode = kModeUpdate;
    else mode = m_broken ? kModeRepair : kModeMaintenance;
  } else if (m_options.configMode != 2 && FindOldInstallerProducts()) {
    // There is no log to compare with, so the products found count as an older version, and no
    // newer installer has a say about their removal.
    m_versionComparison = -1;
    m_uninstallPermission = 1;
    mode = kModeInstallOver;
  } else if (m_hasForeignLog) {
    // The mode stays a fresh installation; the other program's removal is merely queued ahead of
    // it.
    m_previous.push_back(MakeKeptInstallerUninstall(GetProductDataFolder(), m_options.silentMode));
  }
  // A licence the installed product already accepted is not asked for again.
  KeepInstalledEula();
  // An uninstallation without its welcome page (asked for, or on a controller) starts on the
  // progress page; the uninstall mode's sequence then keeps it current.
  if (mode == kModeUninstall && m_navigator.GetWizardMode() != kModeUninstall &&
      (m_options.noWelcome || !IsTargetWindows()))
    m_navigator.SetSinglePage(kPageProgress);
  // The start page stays current when the mode's sequence has it.
  m_navigator.SetWizardMode(mode);
  // Comes after SetWizardMode so that saved choices are laid over a settled mode. Its result is
  // not used here.
  ApplySavedChoices();
}

bool InstallerController::FindOldInstallerProducts() {
  const ProjectSettings& settings = m_package.GetSettings();
  if (IsControllerPlatform(GetTargetPlatform())) {
    // A controller's earlier installation: through its ".unload" record, or its application
    // manager's records.
    std::unique_ptr<PreviousInstallation> unload, appMgr;
    const size_t before = m_previous.size();
    // Both sources are tried, so one controller can contribute two removals. Comparing with
    // `before` keeps entries queued earlier from counting as found.
    if (CreateDeviceUnloadUninstallOperation(m_halOut, settings, true, &unload)) m_previous.push_back(std::move(unload));
    const auto readEntry = [this](const CQvsStringW& entry, std::vector<uint8_t>* bytes) {
      return m_archive.FindEntry(entry) >= 0 && m_archive.ReadEntryToBuffer(entry, bytes);
    };
    if (CreateDeviceAppMgrUninstallOperation(m_halOut, settings, true, GetTargetPlatform(), readEntry, &appMgr))
      m_previous.push_back(std::move(appMgr));
    return m_previous.size() > before;
  }
  // The search goes to m_halIn even when m_halOut is a different view, since these products are
  // installed on the computer the installer runs on.
  return FindMsiPreviousInstallations(
      m_halIn, settings.GetOldMsiProductcode(), settings.GetProgramUuid(), settings.GetOldMsiInstallerKind(),
      [this](const CQvsStringW& entry, std::vector<uint8_t>* bytes) {
        return m_archive.FindEntry(entry) >= 0 && m_archive.ReadEntryToBuffer(entry, bytes);
      },
      &m_previous);
}

CQvsStringW InstallerController::GetPreviousSettingsPath() const {
  return JoinPath(GetTargetProductDataFolder(), u"PreviousSettings.xml");
}

CQvsStringW InstallerController::GetOwnPreviousSettingsPath() const {
  const std::string folder = platform::paths::XdgBaseFolder(platform::paths::XdgBase::kConfig) + "/halcyra/installer";
  return JoinPath(JoinPath(CQvsStringW(platform::text::Utf8ToUtf16(folder)), m_package.GetSettings().GetProgramUuid()),
                  u"PreviousSettings.xml");
}

// The first file that is trusted and parses wins, so the user's own copy hides the shared one. A
// missing file is passed over silently, while a distrusted or unreadable one is logged and the
// next is tried. If none will do, m_previousSettings holds defaults and the flag stays false.
void InstallerController::LoadPreviousSettings() {
  m_previousSettings = std::make_unique<PreviousSettings>(m_halIn);
  m_hasPreviousSettings = false;
  for (const CQvsStringW& path : {GetOwnPreviousSettingsPath(), GetPreviousSettingsPath()}) {
    std::vector<uint8_t> bytes;
    std::string reason;
    const std::string file = platform::paths::ToPosixPath(path.View());
    const int trust = ReadTrustedFile(file, &bytes, &reason);
    if (trust == kTrustMissing) continue;
    if (trust != kTrusted) {
      WriteInstallLogBanner(CQvsStringW(platform::text::Utf8ToUtf16("The previous settings are not used: " + file + ": " + reason)));
      continue;
    }
    if (m_previousSettings->Parse(bytes)) {
      m_hasPreviousSettings = true;
      return;
    }
    WriteInstallLogBanner(CQvsStringW(platform::text::Utf8ToUtf16("The previous settings cannot be read: " + file)));
    // A new object, so that values from a half-read file cannot mix with the next file's or pass
    // for defaults.
    m_previousSettings = std::make_unique<PreviousSettings>(m_halIn);
  }
}

bool InstallerController::SavePreviousSettings() const {
  // The settings stay on this computer, beside a controller installation's computer copy.
  PreviousSettings settings(m_halIn);
  StorePreviousSettings(&settings);
  // Another user's shared file is never rewritten: this user keeps an own copy.
  const CQvsStringW shared = GetPreviousSettingsPath();
  const CQvsStringW own = GetOwnPreviousSettingsPath();
  // The folder is checked along with the file, because the file may not exist yet in a folder that
  // belongs to somebody else.
  if (IsOwnedByAnotherUser(platform::paths::ToPosixPath(shared.View())) ||
      IsOwnedByAnotherUser(platform::paths::ToPosixPath(GetTargetProductDataFolder().View()))) {
    // Ends the saving here: the bulletin, which belongs in the product data folder, is not written
    // in this case.
    return CreateDirectoryRecursive(*m_halIn, own.Left(own.ReverseFind(u'/'))) && settings.Save(own);
  }
  if (!CreateDirectoryRecursive(*m_halIn, GetTargetProductDataFolder()) || !settings.Save(shared)) return false;
  // LoadPreviousSettings reads the own copy first, so one left behind would hide the settings just
  // saved.
  if (m_halIn->Exists(own, nullptr)) m_halIn->DeleteFile(own);  // the shared file is the newer one
  return SaveLastBulletin();
}

std::vector<Ref<Feature>> InstallerController::GetSelectedFeatures() const {
  // Once the pages have made a choice it replaces the other sources altogether, the features in
  // m_addedFeatures included. The result follows the order of the package tree, not the order of
  // clicking.
  if (m_choice.IsMade()) {
    std::vector<Ref<Feature>> chosen;
    for (const Ref<Feature>& f : CollectFeatures(false)) {
      if (m_choice.IsSelected(f.get())) chosen.push_back(f);
    }
    return chosen;
  }
  if (!m_hasInstalledLog || m_installedLog.GetFeatureCount() == 0) return GetFeaturesToInstall();
  std::vector<Ref<Feature>> selected =
      SelectForInstalledProduct(m_versionComparison, GetFeaturesToInstall(), CollectFeatures(false), m_installedLog);
  // Features added by an update may already be selected, so each is looked up first to keep it
  // from appearing twice.
  for (const Ref<Feature>& f : m_addedFeatures)
    if (std::find(selected.begin(), selected.end(), f) == selected.end()) selected.push_back(f);
  return selected;
}

void InstallerController::SetWipeForUninstall(bool wipe) {
  SetWipeOldInstallation(wipe);
  // Relies on an empty seed counting as a made choice: GetSelectedFeatures then returns an empty
  // list and does not fall back to the installed or preselected features.
  m_choice.Seed({});
}

// Worked out anew on each call, so the answer follows the current wizard mode, the selection and
// whether earlier installations are queued for removal.
FeatureChanges InstallerController::GetFeatureChanges() const {
  const int mode = m_navigator.GetWizardMode();
  return ComputeFeatureChanges(mode == kModeRepair || mode == kModeRepairUpdate, m_versionComparison,
                               GetSelectedFeatures(), m_installedLog, !m_previous.empty());
}

std::vector<Ref<Feature>> InstallerController::GetFeaturesToInstall() const { return CollectFeatures(true); }

// Depends on m_versionComparison, which therefore has to be set first. The set holds plain
// pointers into the package tree and is valid only while that tree keeps these features.
void InstallerController::PairInstalledFeatures() {
  m_pairedFeatures.clear();
  const Ref<Feature> root = m_package.GetFeatureRoot();
  if (!m_hasInstalledLog || !root) return;
  // The installed-product log names each feature by its own name.
  const std::function<Ref<Feature>(const Ref<Feature>&, const CQvsStringW&)> find = [&](const Ref<Feature>& parent,
                                                                                       const CQvsStringW& name) {
    // Searches depth first and returns the first match, so of two features with the same plain
    // name the earlier one in the tree is paired.
    for (int i = 0; i < parent->GetChildCount(); ++i) {
      const Ref<Feature> child = parent->GetChild(i);
      if (child->GetPlainName() == name) return child;
      if (const Ref<Feature> below = find(child, name)) return below;
    }
    return Ref<Feature>();
  };
  for (int i = 0; i < m_installedLog.GetFeatureCount(); ++i) {
    const Ref<Feature> installed = m_installedLog.GetFeature(i);
    Ref<Feature> packaged = find(root, installed->GetPlainName());
    if (!packaged && m_versionComparison == 0) {
      // The same version lacks it only when the package was cut down: it stays what it is.
      const Ref<Feature> made = installed->Clone(false);
      // The copy is paired only when it took the name and the root accepted it; otherwise the
      // installed feature stays without a partner.
      if (made->SetName(installed->GetPlainName()) && root->AddChild(made)) packaged = made;
    }
    if (packaged) m_pairedFeatures.insert(packaged.get());
  }
}

std::vector<Ref<Feature>> InstallerController::CollectFeatures(bool preselectedOnly) const {
  std::vector<Ref<Feature>> result;
  std::vector<Ref<Feature>> stack;
  if (const Ref<Feature> root = m_package.GetFeatureRoot()) stack.push_back(root);
  while (!stack.empty()) {
    const Ref<Feature> f = stack.back();
    stack.pop_back();
    // Children are pushed last to first so that they are popped in their own order: a root with A
    // and B, where A has A1, is visited as root, A, A1, B.
    for (int i = f->GetChildCount() - 1; i >= 0; --i) stack.push_back(f->GetChild(i));
    // Skips this feature alone. Its children are already on the stack, so a preselected child of a
    // feature that is not preselected is still collected.
    if (preselectedOnly && f->GetPreselection() == 0) continue;
    // One source is enough: an archive entry, content of its own, a finished download, or a
    // partner in the installed log. The last keeps installed features in the list when the package
    // brings no payload for them.
    if (m_archive.FindEntry(f->GetName()) >= 0 || f->HasContent() || m_selection.Contains(f->GetName()) ||
        m_pairedFeatures.count(f.get())) {
      result.push_back(f);
    }
  }
  return result;
}

int InstallerController::GetTargetPlatformMask() const {
  // A controller target is known by its platform (the stand-in answers as this computer).
  if (IsControllerPlatform(m_targetPlatform)) return PlatformToMask(m_targetPlatform);
  // Starts at 0 because the answer of GetDeviceType is not checked; a value it does not fill in is
  // then at least a defined one.
  int32_t type = 0;
  m_halOut->GetDeviceType(&type, false);
  return PlatformToMask(PlatformFromDeviceType(type));
}

bool InstallerController::SolveHalFolder(const CQvsStringW& text, bool onHalIn, CQvsStringW* result) const {
  // Only the HAL that answers for the folders changes with `onHalIn`; the run's target folder is
  // used on either side.
  return ExpandVariablesForTarget(text, m_package, m_forAnyone, onHalIn ? *m_halIn : *m_halOut, m_targetFolder, result);
}

void InstallerController::SetLaunchProgramOverride(const CQvsStringW& program, const CQvsStringW& arguments) {
  // The flag and both strings change under one lock, so a reader on another thread cannot pair a
  // new program with old arguments.
  std::lock_guard<std::mutex> guard(m_launchLock);
  m_hasLaunchOverride = true;
  m_launchProgram = program;
  m_launchArguments = arguments;
}

bool InstallerController::GetLaunchProgramOverride(CQvsStringW* program, CQvsStringW* arguments) const {
  std::lock_guard<std::mutex> guard(m_launchLock);
  *program = m_launchProgram;
  *arguments = m_launchArguments;
  // Both strings are filled in either case and are empty while no override was set, so the caller
  // has to go by the result.
  return m_hasLaunchOverride;
}

}  // namespace instlogic
