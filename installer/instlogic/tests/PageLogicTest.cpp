// The page logics over a controller whose package is built in memory: the feature tree and its
// dependencies, the destination folder's checks, the finish page's per-user setup components,
// the maintenance page and the device storage page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HalAccessLocal.h"
#include "HalAccessTargets.h"
#include "InstallerController.h"
#include "PageDestinationFolderLogic.h"
#include "PageDestinationStorageLogic.h"
#include "PageFeatureSelectionLogic.h"
#include "PageFinishLogic.h"
#include "PageLicenseLogic.h"
#include "PageNewVersionLogic.h"
#include "PageProgressLogic.h"
#include "PageRedistLogic.h"
#include "PageWelcomeLogic.h"
#include "TestPackage.h"
#include "Platforms.h"
#include "Sha1.h"
#include "UpdatePatcher.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

CQvsStringW W(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }
std::string U(const CQvsStringW& text) { return platform::text::Utf16ToUtf8(text.View()); }

class RecordingPrompts : public InstallerPrompts {
 public:
  void ShowMessage(const CQvsStringW& text, bool error) override {
    if (error) errors.push_back(U(text));
  }
  std::vector<std::string> errors;
};

class RecordingTree : public FeaturesPageSink {
 public:
  void ClearFeatureTree() override { shown.clear(); }
  void AddFeatureItem(const Ref<Feature>& parent, const Ref<Feature>& feature, bool checked) override {
    shown.push_back((parent ? U(parent->GetPlainName()) + "/" : std::string()) + U(feature->GetPlainName()) + (checked ? "+" : "-"));
  }
  void ExpandFeatureItem(const Ref<Feature>&, bool) override {}
  void FeatureTreeComplete() override { complete = true; }
  void SetFeatureItemChecked(const Ref<Feature>& feature, bool selected) override {
    changed.push_back(U(feature->GetPlainName()) + (selected ? "+" : "-"));
  }
  std::vector<std::string> shown;
  std::vector<std::string> changed;
  bool complete = false;
};

// Script steps that record the trigger points and answer the redistributable questions as told.
class RecordingSteps : public InstallerScriptSteps {
 public:
  bool RunCustomActions(const CQvsStringW& trigger) override {
    triggers.push_back(U(trigger));
    return true;
  }
  bool RunChosenCustomActions(const CQvsStringW& trigger, const std::set<std::u16string>& chosen) override {
    std::string line = U(trigger);
    for (const std::u16string& name : chosen) line += " " + platform::text::Utf16ToUtf8(name);
    triggers.push_back(line);
    return true;
  }
  bool RunFeatureScriptAction(const CQvsStringW&) override { return true; }
  int InstallRedistributables() override { return 0; }
  std::vector<MissingRedist> CollectMissingRedists() override { return missing; }
  bool CheckRedistResults(CQvsStringW* name) override {
    if (failing.empty()) return true;
    *name = W(failing);
    return false;
  }
  std::vector<std::string> triggers;
  std::vector<MissingRedist> missing;
  std::string failing;
};

class PageLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = ::getenv("HALCYRA_SYSTEM_ROOT");
    m_hadRoot = old != nullptr;
    if (old) m_saved = old;
    ::setenv("HALCYRA_SYSTEM_ROOT", (m_dir / "system").c_str(), 1);
    // The device stand-in lives in the per-user temporary folder: each test has its own.
    const char* oldTemp = ::getenv("TMPDIR");
    m_hadTemp = oldTemp != nullptr;
    if (oldTemp) m_savedTemp = oldTemp;
    std::filesystem::create_directories(m_dir / "tmp");
    ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
    m_hal = std::make_shared<HalAccessWin32>();
    m_controller = std::make_unique<InstallerController>(InstallerOptions(), m_hal);
    m_controller->SetPrompts(&m_prompts);
    ProjectSettings& settings = m_controller->GetPackage().GetSettings();
    settings.SetProgramName(W("Halcyra Survey"));
    settings.SetProgramVersion(W("4.2.1"));
    settings.SetProgramUuid(W("{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}"));
    PageDestinationFolderLogic::ForgetLastAcceptedFolder();
    PageDestinationStorageLogic::ForgetChosenStorage();
  }
  void TearDown() override {
    m_controller.reset();
    m_hal.reset();
    if (m_hadRoot) ::setenv("HALCYRA_SYSTEM_ROOT", m_saved.c_str(), 1);
    else ::unsetenv("HALCYRA_SYSTEM_ROOT");
    if (m_hadTemp) ::setenv("TMPDIR", m_savedTemp.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

  // A feature below `parent` (the feature root when null) with a payload source.
  Ref<Feature> Add(const Ref<Feature>& parent, const std::string& name, int preselection, int visibility = 0, int platforms = -1) {
    auto f = std::make_shared<Feature>();
    f->SetName(W(name));
    f->SetPreselection(preselection);
    f->SetVisibilityMode(visibility);
    f->SetPlatforms(platforms);
    f->SetCompressedSize(100);
    (parent ? parent : m_controller->GetPackage().GetFeatureRoot())->AddChild(f);
    m_controller->GetFeatureSelection().Add(f->GetName(), kSourceArchiveEntry, f->GetName(), 100);
    return f;
  }
  std::vector<std::string> Chosen() const {
    std::vector<std::string> names;
    for (const Ref<Feature>& f : m_controller->GetFeatureChoice().GetFeatures()) names.push_back(U(f->GetPlainName()));
    std::sort(names.begin(), names.end());
    return names;
  }
  // A platform bit the target does not have.
  int OtherPlatformMask() const {
    const int target = m_controller->GetTargetPlatformMask();
    const int win64 = PlatformToMask(kPlatformWin64);
    return (target & win64) ? PlatformToMask(kPlatformWin32) : win64;
  }

  testsupport::TempDir m_dir;
  std::shared_ptr<HalAccessWin32> m_hal;
  std::unique_ptr<InstallerController> m_controller;
  RecordingPrompts m_prompts;
  bool m_hadRoot = false;
  std::string m_saved;
  bool m_hadTemp = false;
  std::string m_savedTemp;
};

TEST_F(PageLogicTest, FeatureTreeFollowsPreselectionVisibilityAndPlatforms) {
  const Ref<Feature> core = Add(nullptr, "Core", 2);
  const Ref<Feature> core64 = Add(core, "Core64", 0, 0, OtherPlatformMask());  // follows Core
  const Ref<Feature> tools = Add(nullptr, "Tools", 1);
  Add(tools, "Tools64", 1, 0, OtherPlatformMask());  // not for this target
  Add(nullptr, "Hidden", 2, 2);                        // selected, never shown
  Add(nullptr, "Drivers", 0, 0, OtherPlatformMask());  // below the root: follows nothing, not shown
  Add(nullptr, "Extras", 0, 1);

  for (const int mode : {kModeInstall, kModeMaintenance}) {
    m_controller->GetFeatureChoice().Seed({});
    m_controller->GetNavigator().SetWizardMode(mode);
    PageFeatureSelectionLogic logic(*m_controller);
    RecordingTree tree;
    logic.SetObserver(&tree);
    logic.Refresh();
    EXPECT_TRUE(tree.complete);
    if (mode == kModeInstall) {
      // A fresh installation checks the default features too.
      EXPECT_EQ(tree.shown, (std::vector<std::string>{"Core+", "Tools+", "Extras-"}));
      // Tools64 goes with its parent (the run decisions drop it before any page when it is not
      // for the target), but it is never shown.
      EXPECT_EQ(Chosen(), (std::vector<std::string>{"Core", "Core64", "Hidden", "Tools", "Tools64"}));
    } else {
      // Maintenance forces only the required ones.
      EXPECT_EQ(tree.shown, (std::vector<std::string>{"Core+", "Tools-", "Extras-"}));
      EXPECT_EQ(Chosen(), (std::vector<std::string>{"Core", "Core64", "Hidden"}));
    }
    ASSERT_EQ(logic.GetFollowers().size(), 2u);
    // The follower goes with its parent.
    logic.ChangeFeatureSelection(core, false);
    EXPECT_FALSE(m_controller->GetFeatureChoice().IsSelected(core64.get()));
  }
}

TEST_F(PageLogicTest, DependenciesPullAlongAndTheEngineInstallsTheChoice) {
  const Ref<Feature> tools = Add(nullptr, "Tools", 0);
  const Ref<Feature> viewer = Add(nullptr, "Viewer", 0);
  const Ref<Feature> reports = Add(nullptr, "Reports", 0);
  const Ref<Feature> helper = Add(nullptr, "Helper", 0, 2);  // needed, but not shown
  viewer->AddComponentFeature(W("Tools"));
  reports->AddComponentFeature(W("Viewer"));
  tools->AddComponentFeature(W("Helper"));
  // Two features that need each other.
  const Ref<Feature> a = Add(nullptr, "A", 0);
  const Ref<Feature> b = Add(nullptr, "B", 0);
  a->AddComponentFeature(W("B"));
  b->AddComponentFeature(W("A"));
  m_controller->GetNavigator().SetWizardMode(kModeInstall);
  PageFeatureSelectionLogic logic(*m_controller);
  RecordingTree tree;
  logic.SetObserver(&tree);
  logic.Refresh();
  EXPECT_TRUE(Chosen().empty());

  // Checking Reports would check what it needs, and does.
  std::vector<Ref<Feature>> preview = logic.OnTreeItemChanged(reports, true);
  EXPECT_EQ(preview.size(), 2u);
  EXPECT_TRUE(Chosen().empty());
  logic.ChangeFeatureSelection(reports, true);
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"Helper", "Reports", "Tools", "Viewer"}));
  // Unchecking Tools unchecks what needs it; the hidden feature it needed goes too.
  EXPECT_EQ(logic.OnTreeItemChanged(tools, false).size(), 2u);
  tree.changed.clear();
  logic.ChangeFeatureSelection(tools, false);
  EXPECT_TRUE(Chosen().empty());
  EXPECT_NE(std::find(tree.changed.begin(), tree.changed.end(), "Viewer-"), tree.changed.end());
  EXPECT_NE(std::find(tree.changed.begin(), tree.changed.end(), "Reports-"), tree.changed.end());

  // A cycle ends.
  logic.ChangeFeatureSelection(a, true);
  EXPECT_EQ(Chosen(), (std::vector<std::string>{"A", "B"}));
  logic.ChangeFeatureSelection(b, false);
  EXPECT_TRUE(Chosen().empty());

  // What the page chose is what the engine installs.
  logic.ChangeFeatureSelection(viewer, true);
  std::vector<std::string> selected;
  for (const Ref<Feature>& f : m_controller->GetSelectedFeatures()) selected.push_back(U(f->GetPlainName()));
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"Helper", "Tools", "Viewer"}));

  // Feature scripts can hold the page.
  EXPECT_TRUE(logic.CanGoNext());
  m_controller->SetInstallOnFeatSelEnabled(false);
  EXPECT_FALSE(logic.CanGoNext());
}

TEST_F(PageLogicTest, FeatureItemStates) {
  const Ref<Feature> group = std::make_shared<Feature>();
  group->SetName(W("Group"));
  m_controller->GetPackage().GetFeatureRoot()->AddChild(group);
  const Ref<Feature> online = Add(group, "Online", 1);
  m_controller->GetFeatureSelection().Add(online->GetName(), kSourceDownload, W("https://example.invalid/o.lzma"), 100);
  auto missing = std::make_shared<Feature>();
  missing->SetName(W("Missing"));
  missing->SetCompressedSize(5);
  m_controller->GetPackage().GetFeatureRoot()->AddChild(missing);
  PageFeatureSelectionLogic logic(*m_controller);
  FeatureItemState state;
  logic.GetTreeItemState(missing, &state);
  EXPECT_TRUE(state.unavailable);  // a payload without a source
  EXPECT_FALSE(state.needsDownload);
  logic.GetTreeItemState(group, &state);
  EXPECT_FALSE(state.unavailable);  // a child can be installed
  EXPECT_FALSE(state.needsDownload);  // the archive entry comes first
}

TEST_F(PageLogicTest, DestinationFolderIsCreatedTestedAndRemembered) {
  const CQvsStringW wanted = W((m_dir / "programs" / "Survey").string());
  {
    PageDestinationFolderLogic logic(*m_controller, m_hal);
    ASSERT_FALSE(logic.GetFolder().IsEmpty());
    EXPECT_EQ(logic.GetFolder().GetAt(logic.GetFolder().GetLength() - 1), u'/');  // the default ends with a separator
    logic.SetFolder(wanted);
    EXPECT_EQ(U(m_controller->GetTargetFolder()), U(wanted));
    EXPECT_EQ(U(logic.GetBrowseFolder()), m_dir.path().string());  // the nearest folder that exists
    uint64_t free = 0;
    EXPECT_TRUE(logic.GetDiskFreeSpace(&free));
    EXPECT_TRUE(logic.CanGoNext());
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "programs" / "Survey"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "programs" / "Survey" / "testInstaller"));
  }
  // A second visit shows the accepted folder, not the default.
  PageDestinationFolderLogic again(*m_controller, m_hal);
  EXPECT_EQ(U(again.GetFolder()), U(wanted));

  // A folder below a file cannot be created: the user is told and the page stays.
  std::ofstream(m_dir / "plain") << "x";
  again.SetFolder(W((m_dir / "plain" / "Survey").string()));
  EXPECT_FALSE(again.CanGoNext());
  ASSERT_EQ(m_prompts.errors.size(), 1u);
  EXPECT_EQ(m_prompts.errors[0].rfind("An error occurred while trying to create installation folder.", 0), 0u);
  EXPECT_EQ(U(PageDestinationFolderLogic::GetLastAcceptedFolder()), U(wanted));
}

TEST_F(PageLogicTest, DestinationFolderOffersTheFolderTheRunDecidedOn) {
  // The run's folder (an installed product's, say) is offered as it is, so that a wizard and a
  // run without one install into the same place.
  const CQvsStringW installed = W((m_dir / "installed" / "Survey").string());
  m_controller->SetTargetFolder(installed);
  PageDestinationFolderLogic logic(*m_controller, m_hal);
  EXPECT_EQ(U(logic.GetFolder()), U(installed));
}

TEST_F(PageLogicTest, DiskSpaceCheckNamesTheMissingSizeAndDrive) {
  const Ref<Feature> huge = Add(nullptr, "Huge", 2);  // required: no feature page follows
  huge->SetRequiredSpace(1ull << 62);
  PageDestinationFolderLogic logic(*m_controller, m_hal);
  logic.SetFolder(W(m_dir.path().string()));
  EXPECT_GT(logic.GetRequiredSpace(), logic.GetTargetFreeSpace());
  EXPECT_FALSE(logic.HasEnoughSpace());
  EXPECT_GT(logic.GetMissingSpace(), 0u);
  EXPECT_TRUE(logic.CanGoNext());
  EXPECT_FALSE(logic.RunUnattended());
  ASSERT_EQ(m_prompts.errors.size(), 1u);
  EXPECT_EQ(m_prompts.errors[0].rfind("Cannot install Halcyra Survey. There is not enough free disk space.\n\n"
                                      "Please free at least an additional ", 0), 0u);
  // No choosable features: this page checks the space.
  EXPECT_FALSE(logic.ValidateDestinationSpace());
  huge->SetRequiredSpace(0);
  EXPECT_TRUE(logic.RunUnattended());
}

TEST_F(PageLogicTest, FinishRegistersPerUserSetupOnlyWhenARestartIsRequired) {
  auto installed = std::make_shared<Feature>();
  installed->SetName(W("Core"));
  m_controller->GetInstalledLog().AddFeature(installed);
  m_controller->SetInstallResult(0);
  const CQvsStringW key = CQvsStringW(kActiveSetupKey) + m_controller->GetPackage().GetSettings().GetProgramUuid();
  CQvsStringW text;
  {
    PageFinishLogic finish(*m_controller, m_hal);
    EXPECT_TRUE(finish.RunUnattended());
    EXPECT_FALSE(m_hal->ReadRegistryStringValue(kHalKeyLocalMachine, key, kRegViewDefault, W("StubPath"), &text));
    EXPECT_FALSE(finish.NeedsReboot());
  }
  m_controller->SetRebootRequired(true);
  PageFinishLogic finish(*m_controller, m_hal);
  EXPECT_TRUE(finish.NeedsReboot());
  EXPECT_TRUE(finish.RunUnattended());
  const std::string setup = "\"" + U(m_controller->GetProductDataFolder()) + "/setup.exe\"";
  ASSERT_TRUE(m_hal->ReadRegistryStringValue(kHalKeyLocalMachine, key, kRegViewDefault, W("StubPath"), &text));
  EXPECT_EQ(U(text), setup + " finalize_registrations");
  ASSERT_TRUE(m_hal->ReadRegistryStringValue(kHalKeyLocalMachine, key, kRegViewDefault, W("Version"), &text));
  EXPECT_EQ(U(text), "4,2,1");
  ASSERT_TRUE(m_hal->ReadRegistryStringValue(kHalKeyLocalMachine, key, kRegViewDefault, W(""), &text));
  EXPECT_EQ(U(text), "Halcyra Survey - Component registrations");
  uint32_t flag = 0;
  EXPECT_TRUE(m_hal->ReadRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewDefault, W("IsInstalled"), &flag));
  EXPECT_EQ(flag, 1u);
  const CQvsStringW second = CQvsStringW(kActiveSetupKey) + u">" + m_controller->GetPackage().GetSettings().GetProgramUuid();
  ASSERT_TRUE(m_hal->ReadRegistryStringValue(kHalKeyLocalMachine, second, kRegViewDefault, W("StubPath"), &text));
  EXPECT_EQ(U(text), setup + " validate_registrations");
  // A restart is never offered after a failure or a launch while one is pending.
  CQvsStringW name;
  EXPECT_FALSE(finish.CanLaunchProgram(&name));
  m_controller->SetInstallResult(1);
  EXPECT_FALSE(finish.NeedsReboot());
}

TEST_F(PageLogicTest, FinishOffersTheInstalledProgram) {
  std::ofstream(m_dir / "survey") << "#!/bin/sh\n";
  m_controller->GetPackage().GetSettings().SetValue(kSettingLaunchApp, W((m_dir / "survey").string()));
  m_controller->GetNavigator().SetWizardMode(kModeInstall);
  m_controller->SetInstallResult(0);
  PageFinishLogic finish(*m_controller, m_hal);
  CQvsStringW name;
  ASSERT_TRUE(finish.CanLaunchProgram(&name));
  EXPECT_EQ(U(name), "Halcyra Survey");
  m_controller->SetLaunchProgramOverride(W("Survey Viewer"), W(""));
  ASSERT_TRUE(finish.CanLaunchProgram(&name));
  EXPECT_EQ(U(name), "Survey Viewer");
  m_controller->GetPackage().GetSettings().SetValue(kSettingLaunchApp, W("<None>"));
  EXPECT_FALSE(finish.CanLaunchProgram(&name));
}

TEST_F(PageLogicTest, WelcomePageKindsChoicesAndDetails) {
  struct Case {
    int mode;
    int kind;
  } cases[] = {{kModeInstall, kWelcomePage}, {kModeUpdate, kUpdatePage}, {4, kUpdatePage}, {kModeUninstall, kMaintenancePage},
               {kModeMaintenance, kMaintenancePage}, {kModeRepairUpdate, kMaintenancePage},
               {kModeInstallOver, kUpdateOrRemovePage}, {kModeRepair, kRepairPage}};
  for (const Case& c : cases) {
    m_controller->GetNavigator().SetWizardMode(c.mode);
    PageWelcomeLogic logic(*m_controller);
    logic.InitMode();
    EXPECT_EQ(logic.GetPageKind(), c.kind) << c.mode;
    EXPECT_EQ(logic.CanGoBack(), c.mode != kModeUninstall);
    EXPECT_EQ(logic.IsChangeOffered(false), c.mode != kModeUninstall);
  }
  m_controller->GetNavigator().SetWizardMode(kModeMaintenance);
  PageWelcomeLogic logic(*m_controller);
  logic.InitMode();
  EXPECT_TRUE(logic.IsRepairOffered());
  logic.SelectUninstall(true);
  EXPECT_EQ(m_controller->GetNavigator().GetWizardMode(), kModeUninstall);
  EXPECT_TRUE(m_controller->GetWipeOldInstallation());
  EXPECT_FALSE(logic.CanGoBack());
  EXPECT_TRUE(logic.GetDetailsText().IsEmpty());
}

// A device whose storage always reports the same free space.
class FixedSpaceDevice : public HalAccessWinForDevice {
 public:
  bool GetStoreInformation(const CQvsStringW&, uint64_t* total, uint64_t* free) override {
    *total = 1ull << 30;
    *free = 4096;
    return true;
  }
};

TEST_F(PageLogicTest, DeviceStorageChoiceSurvivesVisitsAndMeasures) {
  auto device = std::make_shared<FixedSpaceDevice>();
  m_controller->GetPackage().GetSettings().SetValue(kSettingInstallFolderMobile, W("Survey"));
  {
    PageDestinationStorageLogic logic(*m_controller, device);
    logic.Refresh();
    ASSERT_GT(logic.GetLocationCount(), 0);
    EXPECT_EQ(U(PageDestinationStorageLogic::GetChosenStorage()), U(logic.GetLocationPath(0)));
    EXPECT_EQ(U(m_controller->GetTargetFolder()), U(device->GetProgramPath(CQvsStringW())) + "/Survey");
    EXPECT_TRUE(logic.IsSelectedLocationUsable());
    EXPECT_TRUE(logic.IsStorageAvailable());
  }
  // The next visit keeps the storage chosen on the first.
  PageDestinationStorageLogic again(*m_controller, device);
  again.ScanStorageLocations();
  EXPECT_EQ(again.GetSelectedLocationIndex(), 0);
  EXPECT_FALSE(PageDestinationStorageLogic::GetChosenStorage().IsEmpty());

  // With the wipe choice in a run that wipes (a fresh installation), the old installation's
  // files count as free space; where the run does not wipe they do not.
  struct Sizes : StoragePageSink {
    void StorageSizesReady(bool ready, uint64_t bytes) override {
      if (ready) last = bytes;
      else ++counting;
    }
    uint64_t last = 0;
    int counting = 0;
  } sizes;
  const std::filesystem::path old = U(m_controller->GetTargetFolder());
  std::filesystem::create_directories(old);
  std::ofstream(old / "big.bin") << std::string(1 << 20, 'x');
  again.SetObserver(&sizes);
  again.SetWipeOldInst(false);
  again.StartSpaceCheck();
  again.StopSpaceCheck();
  const uint64_t plain = sizes.last;
  again.SetWipeOldInst(true);
  m_controller->GetNavigator().SetWizardMode(kModeMaintenance);
  again.StartSpaceCheck();
  again.StopSpaceCheck();
  EXPECT_EQ(sizes.last, 4096u);
  m_controller->GetNavigator().SetWizardMode(kModeInstall);
  again.StartSpaceCheck();
  again.StartSpaceCheck();  // a second start joins the first
  again.StopSpaceCheck();
  EXPECT_EQ(again.GetMeasureState(), 2);
  EXPECT_GE(sizes.counting, 1);
  EXPECT_EQ(plain, 4096u);
  EXPECT_EQ(sizes.last, 4096u + (1u << 20));
}

TEST_F(PageLogicTest, TheControllerKeepsOneLogicAndLetsItLeave) {
  RecordingSteps steps;
  m_controller->SetScriptSteps(&steps);
  Add(nullptr, "Core", 1);
  struct Case {
    int page;
    bool (*is)(PageLogic*);
  };
  const Case cases[] = {
      {kPageNewVersion, [](PageLogic* l) { return dynamic_cast<PageNewVersionLogic*>(l) != nullptr; }},
      {kPageWelcome, [](PageLogic* l) { return dynamic_cast<PageWelcomeLogic*>(l) != nullptr; }},
      {kPageLicense, [](PageLogic* l) { return dynamic_cast<PageLicenseLogic*>(l) != nullptr; }},
      {kPageUsers, [](PageLogic* l) { return dynamic_cast<PageUsersLogic*>(l) != nullptr; }},
      {kPageDestinationStorage, [](PageLogic* l) { return dynamic_cast<PageDestinationStorageLogic*>(l) != nullptr; }},
      {kPageDestination, [](PageLogic* l) { return dynamic_cast<PageDestinationFolderLogic*>(l) != nullptr; }},
      {kPageFeatures, [](PageLogic* l) { return dynamic_cast<PageFeatureSelectionLogic*>(l) != nullptr; }},
      {kPageRedist, [](PageLogic* l) { return dynamic_cast<PageRedistLogic*>(l) != nullptr; }},
      {kPageProgress, [](PageLogic* l) { return dynamic_cast<PageProgressLogic*>(l) != nullptr; }},
      {kPageFinish, [](PageLogic* l) { return dynamic_cast<PageFinishLogic*>(l) != nullptr; }},
  };
  for (const Case& c : cases) {
    m_controller->CreatePageLogic(c.page);
    EXPECT_TRUE(c.is(m_controller->GetPageLogic())) << c.page;
  }
  // Leaving the feature page ran its exit actions; the welcome page took the navigator's mode.
  EXPECT_NE(std::find(steps.triggers.begin(), steps.triggers.end(), "FEATSEL-EXIT"), steps.triggers.end());
  m_controller->GetNavigator().SetWizardMode(kModeUninstall);
  m_controller->CreatePageLogic(kPageWelcome);
  EXPECT_FALSE(m_controller->GetPageLogic()->CanGoBack());
  EXPECT_FALSE(m_controller->GoToPreviousPage());
  // An unknown id changes nothing; the start page has no logic without its factory.
  m_controller->CreatePageLogic(kPageUsers);
  PageLogic* users = m_controller->GetPageLogic();
  m_controller->CreatePageLogic(12);
  EXPECT_EQ(m_controller->GetPageLogic(), users);
  m_controller->CreatePageLogic(kPageStart);
  EXPECT_EQ(m_controller->GetPageLogic(), nullptr);
  EXPECT_FALSE(m_controller->GoToNextPage());
  m_controller->SetScriptSteps(nullptr);
}

TEST_F(PageLogicTest, TheDestinationPageAddsTheRedistPageWhenSomeAreMissing) {
  RecordingSteps steps;
  m_controller->SetScriptSteps(&steps);
  Add(nullptr, "Core", 2);  // required: nothing to choose, the destination page decides
  PageNavigator& navigator = m_controller->GetNavigator();
  navigator.SetWizardMode(kModeInstall);
  ASSERT_EQ(navigator.GetSequence(), (std::vector<int>{1, 3, 5, 7, 10, 11}));
  steps.missing.push_back({W("VCRT"), W("Vendor runtime"), false});
  navigator.GoToPage(kPageDestination);
  EXPECT_EQ(navigator.GetSequence(), (std::vector<int>{1, 3, 5, 7, 9, 10, 11}));
  EXPECT_FALSE(dynamic_cast<DestinationPageLogic*>(m_controller->GetPageLogic())->IsLastBeforeInstall());
  // The temporary feature page entered and applied the preselection.
  EXPECT_EQ(steps.triggers, (std::vector<std::string>{"FEATSEL-ENTER", "FEATSEL-CHANGE"}));
  EXPECT_EQ(Chosen(), std::vector<std::string>{"Core"});

  // Next goes to the redistributables page, which lists the missing one.
  EXPECT_TRUE(m_controller->GoToNextPage());
  auto* redist = dynamic_cast<PageRedistLogic*>(m_controller->GetPageLogic());
  ASSERT_NE(redist, nullptr);
  EXPECT_EQ(redist->GetRedistCount(), 1);
  EXPECT_EQ(redist->GetRedistName(0), W("Vendor runtime"));
  EXPECT_FALSE(redist->RequiresDownload());
  EXPECT_TRUE(redist->RunUnattended());
  steps.failing = "VCRT";
  EXPECT_FALSE(redist->RunUnattended());
  EXPECT_EQ(m_prompts.errors, std::vector<std::string>{"VCRT"});

  // Back on the destination page with everything installed: the page goes again.
  steps.missing.clear();
  EXPECT_TRUE(m_controller->GoToPreviousPage());
  EXPECT_EQ(navigator.GetSequence(), (std::vector<int>{1, 3, 5, 7, 10, 11}));
  EXPECT_TRUE(dynamic_cast<DestinationPageLogic*>(m_controller->GetPageLogic())->IsLastBeforeInstall());
  m_controller->CreatePageLogic(kPageUsers);
  m_controller->SetScriptSteps(nullptr);
}

TEST_F(PageLogicTest, TheFinishPagePassesTheChosenActions) {
  RecordingSteps steps;
  m_controller->SetScriptSteps(&steps);
  class Sink : public FinishPageSink {
   public:
    void DisableFinishControls() override {}
    void RunFinishAction(bool) override {}
  } sink;
  {
    PageFinishLogic finish(*m_controller, m_hal);
    finish.SetObserver(&sink);
    finish.StartPostInstall({u"Launch", u"Readme"});
  }  // joins the worker
  EXPECT_EQ(steps.triggers, (std::vector<std::string>{"POST-ENTER", "POST-EXIT Launch Readme"}));
  m_controller->SetScriptSteps(nullptr);
}

TEST_F(PageLogicTest, TheNewVersionPageOffersTheBulletinsInstaller) {
  const auto keep = [this](const std::string& installerPlatform) {
    auto patcher = std::make_shared<UpdatePatcher>(m_controller->GetPackage(), W("https://updates.example.com/bulletin.xml"));
    const std::string xml =
        "<Bulletin><Installer InstallerVer=\"4.0\"/><Version Ver=\"4.2.1\"/>"
        "<Version Ver=\"5.0\" RevNum=\"5.0.3\"><ReleaseNotes>Faster</ReleaseNotes><FullInstaller prog-platform-mask=\"All\" "
        "inst-platform=\"" + installerPlatform + "\" inst-type=\"Full\" url=\"setup-5\" size=\"10\" digest=\"AB\"/></Version></Bulletin>";
    ASSERT_TRUE(patcher->ParseBulletin(std::vector<uint8_t>(xml.begin(), xml.end())));
    m_controller->KeepBulletin(patcher);
  };
  PageNewVersionLogic::ForgetDownloadChoice();
  {
    PageNewVersionLogic none(*m_controller);  // no bulletin
    EXPECT_EQ(none.GetNewVersionText(), CQvsStringW());
    EXPECT_FALSE(none.HasReleaseNotes());
  }
  keep("PC");
  {
    PageNewVersionLogic page(*m_controller);
    EXPECT_TRUE(page.IsDownloadOffered());
    EXPECT_FALSE(page.GetDownloadChoice());
    EXPECT_EQ(page.GetNewVersionText(), W("5.0.3"));
    EXPECT_EQ(page.GetReleaseNotes(), W("Faster"));
    page.SetDownloadChoice(true);
  }
  EXPECT_TRUE(PageNewVersionLogic(*m_controller).GetDownloadChoice());  // kept for the next visit
  PageNewVersionLogic::ForgetDownloadChoice();
  // An installer built for another kind of installer may not simply be offered: it is chosen.
  keep("Controller");
  PageNewVersionLogic page(*m_controller);
  EXPECT_FALSE(page.IsDownloadOffered());
  EXPECT_TRUE(page.GetDownloadChoice());
  // The sequences offer the page only while the installed version is the package's.
  m_controller->GetNavigator().SetWizardMode(kModeInstall);
  EXPECT_EQ(m_controller->GetNavigator().GetSequence(), (std::vector<int>{1, 2, 3, 5, 7, 10, 11}));
  PageNewVersionLogic::ForgetDownloadChoice();
}

TEST_F(PageLogicTest, TheLicencePageFindsTheTextForTheLanguage) {
  const Ref<Feature> eulas = m_controller->GetPackage().GetEulaItem();
  const Ref<Feature> english = std::make_shared<Feature>();
  english->SetName(W("English"));
  english->SetLocaleId(1033);
  english->SetDigest(W("AB"));
  eulas->AddChild(english);

  // No licence for the run's language: nothing to show, nothing to accept, no page.
  m_controller->SetLanguageId(1031);
  PageLicenseLogic none(*m_controller);
  CQvsStringW address;
  EXPECT_FALSE(none.StartEulaDownload(&address));
  EXPECT_EQ(none.GetEulaText(), CQvsStringW());
  EXPECT_TRUE(none.RunUnattended());
  EXPECT_FALSE(none.IsAccepted());
  m_controller->GetNavigator().SetWizardMode(kModeInstall);
  EXPECT_FALSE(m_controller->GetNavigator().HasPage(kPageLicense));

  // A licence kept as a local payload file (its text UTF-16 with a byte-order mark), checked
  // against the licence's digest.
  m_controller->SetLanguageId(1033);
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("Terms")) utf16 += std::string{c, '\0'};
  const std::vector<uint8_t> packed = testpackage::EncodeLzmaAlone(
      testpackage::BuildPayload({testpackage::Folder(u"EULA", {testpackage::File(u"eula.txt", utf16)})}), true);
  testsupport::WriteFile(m_dir / "eula.lzma", std::string(packed.begin(), packed.end()));
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(packed.size()), packed.data());
  english->SetDigest(sha.FinalHex(20));
  m_controller->GetFeatureSelection().Add(english->GetName(), kSourceLocalLzma, W((m_dir / "eula.lzma").string()), packed.size());
  PageLicenseLogic local(*m_controller);
  EXPECT_FALSE(local.StartEulaDownload(&address));
  EXPECT_EQ(local.GetEulaText(), W("Terms"));
  EXPECT_FALSE(local.CanGoNext());
  local.Accept();
  EXPECT_TRUE(local.CanGoNext());
  EXPECT_EQ(m_controller->GetEula(), english);
  local.Decline();
  EXPECT_FALSE(local.CanGoNext());

  // A licence to download gives its address; nothing pending stops at once.
  m_controller->GetFeatureSelection().Remove(english->GetName());
  m_controller->GetFeatureSelection().Add(english->GetName(), kSourceDownload, W("https://updates.example.com/eula.txt"), 5);
  PageLicenseLogic remote(*m_controller);
  EXPECT_TRUE(remote.StartEulaDownload(&address));
  EXPECT_TRUE(remote.IsDownloadNeeded());
  EXPECT_EQ(address, W("https://updates.example.com/eula.txt"));
  EXPECT_TRUE(remote.StopDownload(false));
  // A run without a user accepts the package's licence.
  EXPECT_TRUE(remote.RunUnattended());
  EXPECT_EQ(m_controller->GetEula(), english);
  m_controller->GetNavigator().SetWizardMode(kModeMaintenance);
  EXPECT_TRUE(m_controller->GetNavigator().HasPage(kPageLicense));
}

// The progress page warns of downloads when a missing redistributable does not come with the
// archive; a new-version download needs none.
TEST_F(PageLogicTest, TheProgressPageNeedsARedistDownloadOnlyForOneTheArchiveLacks) {
  RecordingSteps steps;
  m_controller->SetScriptSteps(&steps);
  Add(nullptr, "Core", 1);
  EXPECT_FALSE(PageProgressLogic(*m_controller).NeedsRedistDownload());
  steps.missing.push_back({W("VCRT"), W("Vendor runtime"), false});
  EXPECT_TRUE(PageProgressLogic(*m_controller).NeedsRedistDownload());
  // Carried by the archive: nothing to download.
  const std::vector<uint8_t> payload = {1, 2, 3};
  ASSERT_TRUE(testpackage::WriteArchive(m_dir / "package", {{u"ExtraData_Redist_VCRT", kEntryStored, payload, payload.size()}}));
  int code = 0;
  ASSERT_TRUE(m_controller->GetArchive().Open(CQvsStringW((m_dir / "package").c_str(), 65001u), &code)) << code;
  EXPECT_FALSE(PageProgressLogic(*m_controller).NeedsRedistDownload());
  steps.missing.push_back({W("Other"), W("Other runtime"), false});
  EXPECT_TRUE(PageProgressLogic(*m_controller).NeedsRedistDownload());
  m_controller->GetNavigator().SetWizardMode(kModeNewVersionDownload);
  EXPECT_FALSE(PageProgressLogic(*m_controller).NeedsRedistDownload());
  m_controller->SetScriptSteps(nullptr);
}

}  // namespace
}  // namespace instlogic
