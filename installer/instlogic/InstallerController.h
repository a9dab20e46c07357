// The one object of an installer run: the computer the installer runs on (HalIn), the
// installation target (HalOut), the installer archive, the package description, the installed
// product log, the page navigation and the prompts.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "DownloadCache.h"
#include "FeatureChoice.h"
#include "FeatureSelection.h"
#include "HalAccess.h"
#include "InstallerConfiguration.h"
#include "InstallerOptions.h"
#include "InstallerPrompts.h"
#include "InstallerScriptSteps.h"
#include "InstalledLog.h"
#include "PackageDescription.h"
#include "PayloadWriter.h"
#include "PreviousInstallation.h"
#include "PreviousSettings.h"
#include "ResourceArchive.h"
#include "RunDecisions.h"

namespace instlogic {

class UpdatePatcher;

// Result codes of loading and preparing, beyond the archive's own (100, 200 to 202).
enum ControllerResult : int {
  kLoadBadConfiguration = 207,
  kPrepareNoTarget = 210,
};

// Page ids and wizard modes of the page sequence.
enum PageId : int {
  kPageStart = 1,
  kPageWelcome = 3,
  kPageDestination = 7,
  kPageFeatures = 8,
  kPageProgress = 10,
  kPageFinish = 11,
};
enum WizardMode : int {
  kModeStartOnly = 1,
  kModeInstall = 2,
  kModeUpdate = 3,
  kModeUninstall = 5,
  kModeMaintenance = 6,
  kModeInstallOver = 7,
  kModeNewVersionDownload = 8,
  kModeRepair = 9,
  kModeRepairUpdate = 10,
};

// Walks the page sequence of a wizard mode: a silent install goes start, destination, features,
// progress, finish; an uninstall goes start, progress, finish.
class PageNavigator {
 public:
  int GetCurrentPageId() const { return m_page; }
  int GetWizardMode() const { return m_mode; }
  void SetWizardMode(int mode) { m_mode = mode; }
  void GoToPage(int page) { m_page = page; }
  // The page after the current one in this mode; 0 after the finish page.
  int GetNextPageId() const;

 private:
  int m_page = kPageStart;
  int m_mode = kModeStartOnly;
};

class InstallerController {
 public:
  InstallerController(const InstallerOptions& options, Ref<HalAccess> halIn);

  // Opens the archive (the given path, else "setup.hjires" or the program itself), verifies and
  // reads the package description and the installer configuration.
  bool LoadInstallerData(const CQvsStringW& archivePath, int* code);
  // Chooses the target (the computer itself), its folder, and reads the installed-product log.
  bool PrepareRun(int* code);
  // The wizard mode from the options and what is installed: uninstall when asked; on an installed
  // product repair when files are missing, update with `update_mode`, else maintenance (also
  // over an older version); otherwise install, with another program's log in the product data
  // folder queued for removal first.
  void DetermineWizardMode();
  // 1 to 3: what a newer installer that wrote the installed log said about its removal (1 when
  // the log's writer is not newer than this installer).
  int GetUninstallPermission() const { return m_uninstallPermission; }
  // With an installed product: its "_config.xml" names a theme other than the package's, the
  // pictures come from the installation's "qvsdata/images" and the package takes that theme.
  // True when an installed product was loaded.
  bool LoadInstalledProductAndTheme();
  // Where the pictures of the theme come from (empty: the installer's own).
  const CQvsStringW& GetImagesFolder() const { return m_imagesFolder; }
  // The installed program version compared with the package's (-1, 0, 1); 0 when none is installed.
  int GetVersionComparison() const { return m_versionComparison; }
  bool IsBroken() const { return m_broken; }
  const std::vector<CQvsStringW>& GetMissingItems() const { return m_missing; }
  // What the run installs and removes, from the selection and the installed log.
  FeatureChanges GetFeatureChanges() const;
  // The required space of the features to install; with `subtractRemoved` less that of the
  // features to remove, never below 0.
  uint64_t GetRequiredSpace(bool subtractRemoved) const;
  // 0 the free space cannot be read; 1 less than `size` + 16384 bytes free; 2 the folder cannot
  // be written; 3 less than 2.5 times `size` free; 4 enough.
  int CheckTargetSpace(const CQvsStringW& folder, uint64_t size) const;
  // The program a finished installation offers to start: the LaunchApp setting when it names an
  // existing file ("<None>": none), else the target of the first installed feature's first
  // desktop shortcut, else of its first shortcut to an ".exe"; empty when there is none.
  CQvsStringW GetLaunchProgramPath() const;
  std::vector<std::unique_ptr<PreviousInstallation>>& GetPreviousInstallations() { return m_previous; }
  // "PreviousSettings.xml" of the product data folder.
  CQvsStringW GetPreviousSettingsPath() const;
  // The running user's own copy, in the user's configuration folder: written instead of the
  // shared file when that (or its folder) belongs to another user, and read first.
  CQvsStringW GetOwnPreviousSettingsPath() const;
  // Reads the own copy, else the shared file; only a file nobody else could have written counts.
  void LoadPreviousSettings();
  // The settings an earlier run left (defaults when none could be read).
  const PreviousSettings& GetPreviousSettings() const { return *m_previousSettings; }
  // Writes this run's choices for the next run; what the earlier settings held and this run does
  // not decide (the language, the wipe choice) is carried over.
  bool SavePreviousSettings() const;

  // The language the run speaks (0 when the package offers none): the installed product's, else
  // the previous run's when the package offers it, else the best match for the user's locale.
  uint16_t GetLanguageId() const { return m_languageId; }
  void SetLanguageId(uint16_t id) { m_languageId = id; }
  void ChooseLanguage();

  const InstallerOptions& GetOptions() const { return m_options; }
  ResourceArchive& GetArchive() { return m_archive; }
  const InstallerConfiguration& GetConfiguration() const { return m_configuration; }
  // The run's download cache in the product's "Packages" folder, made when first needed.
  DownloadCache& GetDownloadCache();
  // Where features come from besides the archive: finished downloads (checked against the
  // feature's digest when used).
  FeatureSelection& GetFeatureSelection() { return m_selection; }
  const FeatureSelection& GetFeatureSelection() const { return m_selection; }
  PackageDescription& GetPackage() { return m_package; }
  InstalledLog& GetInstalledLog() { return m_installedLog; }
  bool HasInstalledLog() const { return m_hasInstalledLog; }
  const Ref<HalAccess>& GetHalIn() const { return m_halIn; }
  const Ref<HalAccess>& GetHalOut() const { return m_halOut; }
  PageNavigator& GetNavigator() { return m_navigator; }
  const InstallTarget& GetInstallTarget() const { return m_target; }
  const CQvsStringW& GetTargetFolder() const { return m_targetFolder; }
  void SetTargetFolder(const CQvsStringW& folder) { m_targetFolder = folder; }
  bool IsForAnyone() const { return m_forAnyone; }
  void SetForAnyone(bool forAnyone) { m_forAnyone = forAnyone; }
  // The features the pages chose (see FeatureChoice); once made, the selected features.
  FeatureChoice& GetFeatureChoice() { return m_choice; }
  const FeatureChoice& GetFeatureChoice() const { return m_choice; }
  // Whether the earlier installation's folder is emptied before installing.
  bool GetWipeOldInstallation() const { return m_wipeOldInstallation; }
  void SetWipeOldInstallation(bool wipe) { m_wipeOldInstallation = wipe; }
  // The uninstall choice of the maintenance page: the wipe choice, and nothing selected.
  void SetWipeForUninstall(bool wipe);
  // Set by the engine when finishing the run needs a restart.
  bool IsRebootRequired() const { return m_rebootRequired; }
  void SetRebootRequired(bool required) { m_rebootRequired = required; }
  // The target's shared installer folder, then "merge projects" when asked, then the program
  // uuid: where "InstalledLog.xml" lies.
  CQvsStringW GetProductDataFolder() const;
  CQvsStringW GetInstalledLogPath() const;
  // Installer variables expanded for the target and its folder.
  bool ExpandVariables(const CQvsStringW& text, CQvsStringW* result) const;

  InstallerPrompts* GetPrompts() const { return m_prompts; }
  void SetPrompts(InstallerPrompts* prompts) { m_prompts = prompts; }
  int GetInstallResult() const { return m_installResult; }
  void SetInstallResult(int result) { m_installResult = result; }

  // The features a run without a user installs: every feature that is preselected or required
  // and carries a payload.
  std::vector<Ref<Feature>> GetFeaturesToInstall() const;
  // The selected features: on an installed product those it has (see SelectForInstalledProduct),
  // else those a run without a user installs.
  std::vector<Ref<Feature>> GetSelectedFeatures() const;
  // Adds a feature to the selection of an installed product (a new feature an update brings).
  void AddSelectedFeature(const Ref<Feature>& feature) { m_addedFeatures.push_back(feature); }

  // --- What the package's scripts reach (and GetConfiguration above) ---
  // True when this installer is built for the controller (not for the PC).
  bool IsControllerInstaller() const { return m_configuration.installerPlatform == 1; }
  // The platform mask of the target's device type.
  int GetTargetPlatformMask() const;
  // The folder variables of the text solved on HalIn (`onHalIn`) or HalOut.
  bool SolveHalFolder(const CQvsStringW& text, bool onHalIn, CQvsStringW* result) const;
  // The last error a redistributable's script (or the elevated helper) reported.
  uint32_t GetRedistLastError() const { return m_redistLastError; }
  void SetRedistLastError(uint32_t code) { m_redistLastError = code; }
  // The program (and its arguments) offered after the installation instead of the package's.
  void SetLaunchProgramOverride(const CQvsStringW& program, const CQvsStringW& arguments);
  bool GetLaunchProgramOverride(CQvsStringW* program, CQvsStringW* arguments) const;
  bool IsInstallOnFeatSelEnabled() const { return m_installOnFeatSel; }
  void SetInstallOnFeatSelEnabled(bool enabled) { m_installOnFeatSel = enabled; }
  // True once the run changed anything on the target.
  bool HasMadeChanges() const { return m_madeChanges; }
  void SetMadeChanges() { m_madeChanges = true; }
  // The script steps of the run (not owned; null: none).
  void SetScriptSteps(InstallerScriptSteps* steps) { m_scriptSteps = steps; }
  InstallerScriptSteps* GetScriptSteps() const { return m_scriptSteps; }
  // --- What the start page's checks settle ---
  // The update bulletin the checks downloaded; null while none is held.
  const std::shared_ptr<UpdatePatcher>& GetBulletin() const { return m_bulletin; }
  void KeepBulletin(std::shared_ptr<UpdatePatcher> bulletin) { m_bulletin = std::move(bulletin); }
  bool IsUpdateSearchDone() const { return m_updateSearchDone; }
  void SetUpdateSearchDone(bool done) { m_updateSearchDone = done; }
  bool GetUseOnlineFeatures() const { return m_useOnlineFeatures; }
  void SetUseOnlineFeatures(bool use) { m_useOnlineFeatures = use; }
  // The platform of the settled target; 1201 until one is settled.
  int GetTargetPlatform() const { return m_targetPlatform; }
  void SetTargetPlatform(int platform) { m_targetPlatform = platform; }

  // Runs the custom actions of a trigger point; true without script steps.
  bool RunCustomActions(const CQvsStringW& trigger) { return !m_scriptSteps || m_scriptSteps->RunCustomActions(trigger); }
  void BringActionWindowToFront() {
    if (m_scriptSteps) m_scriptSteps->BringActionWindowToFront();
  }

 private:
  // Adds the installed products of other installers that the package replaces (OldMsiProductcode)
  // to the earlier installations; true when any was found.
  bool FindOldInstallerProducts();
  // The features that carry a payload; only preselected or required ones with `preselectedOnly`.
  std::vector<Ref<Feature>> CollectFeatures(bool preselectedOnly) const;

  InstallerOptions m_options;
  Ref<HalAccess> m_halIn;
  Ref<HalAccess> m_halOut;
  ResourceArchive m_archive;
  PackageDescription m_package;
  InstallerConfiguration m_configuration;
  InstalledLog m_installedLog;
  bool m_hasInstalledLog = false;
  PageNavigator m_navigator;
  InstallTarget m_target;
  CQvsStringW m_targetFolder;
  bool m_forAnyone = true;
  InstallerPrompts* m_prompts = nullptr;
  int m_installResult = 1;
  bool m_hasForeignLog = false;
  int m_versionComparison = 0;
  bool m_broken = false;
  std::vector<CQvsStringW> m_missing;
  std::vector<std::unique_ptr<PreviousInstallation>> m_previous;
  std::unique_ptr<PreviousSettings> m_previousSettings;
  InstallerScriptSteps* m_scriptSteps = nullptr;
  std::atomic<uint32_t> m_redistLastError{0};
  std::atomic<bool> m_installOnFeatSel{false};
  std::atomic<bool> m_madeChanges{false};
  mutable std::mutex m_launchLock;
  bool m_hasLaunchOverride = false;
  CQvsStringW m_launchProgram;
  CQvsStringW m_launchArguments;
  FeatureSelection m_selection;
  FeatureChoice m_choice;
  bool m_wipeOldInstallation = false;
  bool m_rebootRequired = false;
  int m_uninstallPermission = 1;
  std::unique_ptr<DownloadCache> m_cache;
  CQvsStringW m_imagesFolder;
  bool m_hasPreviousSettings = false;
  uint16_t m_languageId = 0;
  std::shared_ptr<UpdatePatcher> m_bulletin;
  std::vector<Ref<Feature>> m_addedFeatures;
  std::atomic<bool> m_updateSearchDone{false};
  bool m_useOnlineFeatures = true;
  int m_targetPlatform = 1201;
};

}  // namespace instlogic
