// The one object of an installer run: the computer the installer runs on (HalIn), the
// installation target (HalOut), the installer archive, the package description, the installed
// product log, the page navigation and the prompts.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
#include "PageNavigator.h"
#include "PayloadWriter.h"
#include "PreviousInstallation.h"
#include "PreviousSettings.h"
#include "ResourceArchive.h"
#include "RunDecisions.h"

namespace instlogic {

class PageLogic;
class UpdatePatcher;
class WorkingFolder;
struct AvailableUpdate;

// The HAL's shared installer folder, then "merge projects" for a merge project, then the
// program uuid.
CQvsStringW GetProductFolderOnHal(HalAccess& hal, const PackageDescription& package);

// The folder "custom" beside the installer: its ".lng" file (the last one listed) and its ".zip"
// package; true when it holds a language file.
bool CollectCustomLanguageFiles(HalAccess& halIn, CQvsStringW* languageFile, CQvsStringW* packageFile);

// What the device-launcher notice at the end of a run depends on.
struct DeviceLauncherFacts {
  bool controllerInstaller = false;
  int targetPlatform = 0;
  int32_t deviceType = 0;  // of HalOut
  int wizardMode = 0;
  int currentPage = 0;
  int installResult = 0;
  bool newInstallerStarted = false;
};
bool NeedsDeviceLauncherNotice(const DeviceLauncherFacts& facts);

// Result codes of loading and preparing, beyond the archive's own (100, 200 to 202).
enum ControllerResult : int {
  kLoadBadConfiguration = 207,
  kPrepareNoInstalledLog = 208,  // a kept installer copy ("setup") without the log beside it
  kPrepareNeeds64BitSystem = 209,
  kPrepareNeeds32BitSystem = 210,
  kPrepareJournalBusy = 211,    // another installer is changing the product right now
  kPrepareJournalFailed = 212,  // an earlier run left a journal that cannot be acted on
  kPrepareUnsafeProgramUuid = 213,
  kPrepareNoDestination = 214,  // the package names no installation folder for this platform
};

// A project merged into this one: an archive entry "MergeProjectData_<program name>" holding
// that project's package description, and the log of its installation (empty until read).
struct MergeProject {
  CQvsStringW entryName;
  std::unique_ptr<PackageDescription> package = std::make_unique<PackageDescription>();
  std::unique_ptr<InstalledLog> installedLog = std::make_unique<InstalledLog>();
};

// The width check of a run: the allowed Windows platform bits of a 32-bit or 64-bit target (Win32
// also on a 64-bit one when `allow32On64`). 0 when a mask of one platform group with a Windows bit
// finds an allowed bit (or names no Windows platform at all), else 209 (a 64-bit system is needed)
// or 210 (a 32-bit one).
int CheckTargetWidth(int platformMask, bool target64Bit, bool allow32On64);

class InstallerController {
 public:
  InstallerController(const InstallerOptions& options, Ref<HalAccess> halIn);
  // Lets the current page logic leave first.
  ~InstallerController();
  InstallerController(const InstallerController&) = delete;
  InstallerController& operator=(const InstallerController&) = delete;

  // Opens the archive (the given path, else "setup.hjires" or the program itself), verifies and
  // reads the package description and the installer configuration.
  bool LoadInstallerData(const CQvsStringW& archivePath, int* code);
  // Chooses the target and its folder, and reads the installed-product log. A package for one
  // controller platform targets it; with `use_hal_win` the target side is a device stand-in
  // folder (HalAccessWinForDevice). A `formobile` run stops once the target side is chosen.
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
  // "PreviousSettings.xml" of the target product data folder (on this computer).
  CQvsStringW GetPreviousSettingsPath() const;
  // The running user's own copy, in the user's configuration folder: written instead of the
  // shared file when that (or its folder) belongs to another user, and read first.
  CQvsStringW GetOwnPreviousSettingsPath() const;
  // Reads the own copy, else the shared file; only a file nobody else could have written counts.
  void LoadPreviousSettings();
  // The settings an earlier run left (defaults when none could be read).
  const PreviousSettings& GetPreviousSettings() const { return *m_previousSettings; }
  // Writes this run's choices for the next run (StorePreviousSettings), then the last update
  // bulletin; a language this run did not decide is carried over.
  bool SavePreviousSettings() const;

  // --- Saved choices (InstallerControllerSettings.cpp) ---
  // The run's choices as a settings record: language, target platform, wipe and for-anyone
  // flags, target folder, online flags, the selected features (the required ones apart), the
  // wizard mode and the page a resumed run goes on from.
  void StorePreviousSettings(PreviousSettings* settings) const;
  // Reads a settings file (use_config's, or the one an elevated relaunch resumes from) as the
  // previous settings of the run. False when it cannot be read, with *formatError when it was
  // read but does not parse. With `trusted` only a file nobody else could have written counts.
  bool LoadSettingsFile(const CQvsStringW& path, bool trusted, bool* formatError);
  // use_config and reboot_as_admin: the saved target platform, online flags and language; the
  // relaunch goes back to its saved wizard mode and page (its logic made there). Always true.
  bool RestorePreviousSettings();
  // Called by DetermineWizardMode once a settings file was read (use_config, reboot_as_admin):
  // the saved folder, flags and features (exactly the required ones and those it names) and the
  // licence as accepted, as far as the resumed page needs them; then the redistributable checks,
  // whose result it answers.
  bool ApplySavedChoices();
  // "last_bulletin.xml" of the product data folder: written from the bulletin held (true when
  // none is held), deleted, and read back (only a file nobody else could have written).
  bool SaveLastBulletin() const;
  void DeleteLastBulletin() const;
  bool LoadLastBulletin();
  // The projects merged into this one ("MergeProjectData_" entries of the archive).
  const std::vector<MergeProject>& GetMergeProjects() const { return m_mergeProjects; }
  // Whether the run wipes the earlier installation: asked for, allowed by the package (AllowWipe)
  // and the run installs afresh or uninstalls.
  bool WillWipeOldInstallation() const;

  // The language the run speaks (0 when the package offers none): the installed product's, else
  // the previous run's when the package offers it, else the best match for the user's locale.
  uint16_t GetLanguageId() const { return m_languageId; }
  void SetLanguageId(uint16_t id) { m_languageId = id; }
  void ChooseLanguage();

  // --- Languages (InstallerControllerLanguages.cpp) ---
  const CQvsStringW& GetLanguageName() const { return m_languageName; }
  // Makes the language the run's: language-pack features of the earlier language leave the
  // selection, and each language template's feature gets its child for the new language (every
  // child with "install all"); the licence becomes the one for the new language.
  void SetLanguage(uint16_t id, const CQvsStringW& name);
  // The installed product's language, with a child of the language feature made for it when the
  // package has none of exactly that language.
  void SetLanguageFromInstalledLog();
  // Maps each feature named by a language template to that template.
  void BindLanguageTemplates();
  Ref<LanguageTemplate> FindLanguageTemplate(const Feature* feature) const;
  // The template of the package feature of that name, else of its parent feature (a language
  // pack's child); null when neither has one.
  Ref<LanguageTemplate> FindLanguageTemplateOf(const CQvsStringW& featureName) const;
  // --- Files beside the installer (InstallerControllerLocalFiles.cpp) ---
  // The language file and package in the folder "custom" beside the installer, merged into the
  // package's language features.
  void LoadCustomLanguageFiles();
  // A language file the user chose, merged as LoadCustomLanguageFiles does (without a package).
  void ApplyChosenLanguage(const CQvsStringW& languageFile);
  // Adds the language file (to the ".lng" language template's feature) and the package (to the
  // ".zip" one) as the language's items, installed from these local files. The language is the
  // one a child of that name carries, else the custom language 972.
  void MergeLanguageFiles(const CQvsStringW& languageFile, const CQvsStringW& packageFile);
  // Every file of the folder "update" beside the installer, through LoadUpdateFile.
  void LoadUpdateFolder();
  // A file named as a language template's pattern asks becomes that language's item of the
  // template's feature, installed from the file. False when no template matches it.
  bool LoadUpdateFile(const CQvsStringW& path);
  // The feature root's child "AdditionalLanguages"; null when there is none.
  Ref<Feature> FindAdditionalLanguagesFeature() const;
  // Groups the languages of the "user selects others" language packs under
  // "AdditionalLanguages": one feature per language, listing the packs' children for it.
  void AddAdditionalLanguages();
  // Looks beside the installer for "Halcyra_Installer-Force.lng" (loaded at once, and then it
  // overrides every other translation) and "Halcyra_Installer-<culture>.lng" files.
  void FindLanguageFilesBesideInstaller();
  // False when this program is a kept installer copy (named "setup") and the installed-product
  // log is missing from its folder: the copy outlived its installation.
  bool KeptCopyHasInstalledLog() const;
  // Loads the forced file, or the file beside the installer for the language; true when there is
  // one to load (whether or not it loaded).
  bool LoadForcedLanguageFile(uint16_t id);
  bool IsLanguageForced() const { return !m_forcedLanguageFile.IsEmpty(); }
  // The languages of the "Halcyra_Installer-<culture>.lng" files found beside the installer.
  std::set<uint16_t> GetAdditionalLanguages() const;
  // The banner images of the package, written into the working folder; false when one could not
  // be written.
  bool LoadBanners();
  // The theme bitmaps of the package, written into the working folder, which becomes the dialog
  // kit's images folder; false when one could not be written.
  bool LoadThemeBitmaps();
  int GetThemeId() const { return m_package.GetSettings().GetBkGndThemeId(); }
  // The run's private working folder (empty until the program sets it).
  const CQvsStringW& GetWorkingFolder() const { return m_workingFolder; }
  void SetWorkingFolder(const CQvsStringW& folder) { m_workingFolder = folder; }
  // What holds that folder and the mutex all installers make their folders under: the run lets
  // go of the mutex while it waits for an installer it started.
  void SetWorkingFolderHolder(WorkingFolder* holder) { m_workingFolderHolder = holder; }

  const InstallerOptions& GetOptions() const { return m_options; }
  ResourceArchive& GetArchive() { return m_archive; }
  const InstallerConfiguration& GetConfiguration() const { return m_configuration; }
  // The run's download cache in the product's "Packages" folder, made when first needed once the
  // wizard mode is being determined; before that (and in a make_config run) one that keeps nothing.
  DownloadCache& GetDownloadCache();
  // Where features come from besides the archive: finished downloads (checked against the
  // feature's digest when used).
  FeatureSelection& GetFeatureSelection() { return m_selection; }
  const FeatureSelection& GetFeatureSelection() const { return m_selection; }
  PackageDescription& GetPackage() { return m_package; }
  InstalledLog& GetInstalledLog() { return m_installedLog; }
  bool HasInstalledLog() const { return m_hasInstalledLog; }
  // The product data folder holds an installed-product log that cannot be read; what could be
  // read of it (the parse stops at the damage) is kept apart.
  bool IsInstalledLogDamaged() const { return m_installedLogDamaged; }
  // The run found a journal an earlier run had left, rolled it back or finished it, and so changed
  // files of this computer outside the target (file associations).
  bool DidRecoveryChangeLocalFiles() const { return m_recoveryChangedLocalFiles; }
  const InstalledLog& GetDamagedInstalledLog() const { return m_damagedLog; }
  const Ref<HalAccess>& GetHalIn() const { return m_halIn; }
  const Ref<HalAccess>& GetHalOut() const { return m_halOut; }
  // The installation engine puts the journaled view of the target here for the time of its run.
  void SetHalOut(Ref<HalAccess> hal) { m_halOut = std::move(hal); }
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
  // Where the computer keeps a controller installation's data (the program uuid followed by
  // "-forMobile" in HalIn's installer folder); the product data folder for a computer target.
  CQvsStringW GetTargetProductDataFolder() const;
  // The target is this computer (or another Windows computer), not a controller.
  bool IsTargetWindows() const;
  // A `formobile` run, or a computer's installer installing on a controller: the product's data
  // for later runs stays on this computer ("-forMobile" folder).
  bool IsDeviceRun() const;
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
  // The run's private folder, where features that come over HTTP are downloaded.
  const CQvsStringW& GetDownloadFolder() const { return m_downloadFolder; }
  void SetDownloadFolder(const CQvsStringW& folder) { m_downloadFolder = folder; }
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
  void SetUseOnlineFeatures(bool use) {
    m_useOnlineFeatures = use;
    m_onlineDecided = true;
  }
  // The platform of the settled target; 1201 until one is settled.
  int GetTargetPlatform() const { return m_targetPlatform; }
  // A Windows platform also chooses the target side: Win64 on a 64-bit computer is reached
  // through its 64-bit views (HalAccessWin64Target), Win32 through this computer itself.
  void SetTargetPlatform(int platform);

  // --- Pages (InstallerControllerPages.cpp) ---
  // Lets the current logic leave, then makes the logic of the page (1 to 11) current; the start
  // page's logic comes from the start-page factory (none without one).
  void CreatePageLogic(int page);
  PageLogic* GetPageLogic() const { return m_pageLogic.get(); }
  // Lets the current logic leave and drops it: the run ends on its page.
  void EndPageLogic();
  void SetStartPageFactory(std::function<std::unique_ptr<PageLogic>(InstallerController&)> factory) {
    m_startPageFactory = std::move(factory);
  }
  // Forward or back when the current logic agrees; false when it refuses or there is none.
  bool GoToNextPage();
  bool GoToPreviousPage();
  PageSequenceFacts GetPageSequenceFacts(int mode);
  // The newer full installer the kept bulletin offers for this installer and target; never when
  // the installed version differs from the package's. False when there is none.
  bool FindAvailableUpdate(AvailableUpdate* update);

  // --- New-version download (InstallerControllerNewVersion.cpp) ---
  // When an update is found: switches the navigator to wizard mode 8 and keeps the revision's
  // address, size and digest and the local path the installer is saved to. False when none is
  // found.
  bool PrepareNewVersionDownload(const CQvsStringW& localPath);
  // The prepared download; false when none was prepared.
  bool GetNewVersionDownload(CQvsStringW* address, uint64_t* size, CQvsStringW* localPath, CQvsStringW* digest = nullptr) const;
  // The file name of the found revision's address and its size; false when none is found.
  bool GetAvailableUpdateFile(CQvsStringW* fileName, uint64_t* size);
  // Starts the downloaded installer with "dont_check_unique_instance" (and "silent_mode" in a
  // silent run), after checking it against its digest right before the start. A file without a
  // digest, or that does not match it, is never started. True once it started.
  bool LaunchDownloadedInstaller();
  bool DidNewInstallerStartFail() const { return m_newInstallerStartFailed; }
  // At the end of a run: whether the controller's on-device launcher is told about it (a
  // controller installer for platform 2 on a device of type 17), except when a new-version
  // download ended well and the new installer, now started, takes over.
  bool ShouldNotifyDeviceLauncher() const;

  // --- Licence (InstallerControllerEula.cpp) ---
  // The package's licence item for the run's language ("ExtraData/EULA" and its child); null
  // when either is missing.
  Ref<Feature> FindEula() const;
  bool HasEula() const { return FindEula() != nullptr; }
  // The licence held for the run: the language's, then the one accepted on its page (null: none).
  const Ref<Feature>& GetEula() const { return m_eula; }
  void SetEula(const Ref<Feature>& eula) { m_eula = eula; }
  // The installed product's licence is the package's.
  bool EulaMatchesInstalled() const;
  // Takes the package's licence as accepted when the installed product accepted the same one.
  void KeepInstalledEula();

  // Runs the custom actions of a trigger point; true without script steps.
  bool RunCustomActions(const CQvsStringW& trigger) { return !m_scriptSteps || m_scriptSteps->RunCustomActions(trigger); }
  // Only the offered-after-installation actions named in `chosen`.
  bool RunCustomActions(const CQvsStringW& trigger, const std::set<std::u16string>& chosen) {
    return !m_scriptSteps || m_scriptSteps->RunChosenCustomActions(trigger, chosen);
  }
  void BringActionWindowToFront() {
    if (m_scriptSteps) m_scriptSteps->BringActionWindowToFront();
  }

 private:
  // The target platform of a one-controller-platform installer, and HalOut.
  void ChooseTargetSide();
  // Adds the installed products of other installers that the package replaces (OldMsiProductcode)
  // to the earlier installations; true when any was found.
  bool FindOldInstallerProducts();
  // The features that carry a payload or are installed; only preselected or required ones with
  // `preselectedOnly`.
  std::vector<Ref<Feature>> CollectFeatures(bool preselectedOnly) const;
  // Pairs each installed feature with the package feature of its name; on the same version, one
  // the package lacks is made in the package from its installed record (its path's levels made
  // as needed). A package without payloads (the kept installer copy) so keeps every installed
  // feature in the selection.
  void PairInstalledFeatures();
  // Reads the installed-product log; a damaged one is kept apart (see IsInstalledLogDamaged).
  void ReadInstalledLog();
  // The installation folder of a product whose log is damaged: what the damaged log still names,
  // else the uninstall entry's, else the previous settings'; empty when none names one.
  CQvsStringW FolderOfDamagedInstallation() const;
  // The "MergeProjectData_" entries; false (with code 202) when one fails its checksum.
  bool LoadMergeProjects(int* code);
  // Chooses HalOut for a Windows target platform (see SetTargetPlatform).
  void ChooseWindowsWidth();
  // Adds a file beside the installer as the item of `feature` for the language (created when
  // the feature has none), installed from that file.
  void AddLocalLanguageItem(const Ref<Feature>& feature, const LanguageTemplate& language, uint16_t languageId,
                            const CQvsStringW& itemName, const CQvsStringW& path);

  InstallerOptions m_options;
  Ref<HalAccess> m_halIn;
  Ref<HalAccess> m_halOut;
  ResourceArchive m_archive;
  PackageDescription m_package;
  InstallerConfiguration m_configuration;
  InstalledLog m_installedLog;
  bool m_hasInstalledLog = false;
  bool m_installedLogDamaged = false;
  bool m_recoveryChangedLocalFiles = false;
  InstalledLog m_damagedLog;
  std::set<const Feature*> m_pairedFeatures;  // package features paired with installed ones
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
  CQvsStringW m_downloadFolder;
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
  std::unique_ptr<DownloadCache> m_passThroughCache;  // the run's cache until its mode is known
  bool m_wizardModeDetermined = false;
  CQvsStringW m_imagesFolder;
  bool m_hasPreviousSettings = false;
  bool m_settingsFileLoaded = false;  // a settings file of use_config or reboot_as_admin was read
  std::vector<MergeProject> m_mergeProjects;
  uint16_t m_languageId = 0;
  CQvsStringW m_languageName;
  // The language files beside the installer, by the names found there.
  std::map<uint16_t, CQvsStringW> m_additionalLanguages;
  CQvsStringW m_forcedLanguageFile;
  std::map<const Feature*, std::pair<Ref<Feature>, Ref<LanguageTemplate>>> m_languageTemplates;
  CQvsStringW m_workingFolder;
  WorkingFolder* m_workingFolderHolder = nullptr;
  std::shared_ptr<UpdatePatcher> m_bulletin;
  std::vector<Ref<Feature>> m_addedFeatures;
  std::atomic<bool> m_updateSearchDone{false};
  bool m_useOnlineFeatures = true;
  // The run's pages (or its settings file) set it; until then the previous settings' choice stays.
  bool m_onlineDecided = false;
  int m_targetPlatform = 1201;
  Ref<Feature> m_eula;
  std::function<std::unique_ptr<PageLogic>(InstallerController&)> m_startPageFactory;
  // The prepared new-version download.
  CQvsStringW m_newVersionAddress;
  uint64_t m_newVersionSize = 0;
  CQvsStringW m_newVersionPath;
  CQvsStringW m_newVersionDigest;
  bool m_newInstallerStartFailed = false;
  bool m_newInstallerStarted = false;
  // Last: the page logic uses the members above and goes first.
  std::unique_ptr<PageLogic> m_pageLogic;
};

// Both present, the same name (case ignored), language and digest.
bool EulasEqual(const Ref<Feature>& a, const Ref<Feature>& b);

}  // namespace instlogic
