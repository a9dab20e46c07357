// The start page's logic on a real package against a local update server: the checks in their
// order as an observer hears them, a refused bulletin, no connection, the web-installer rule on
// Next, and what an installed product means for the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "HalAccessLocal.h"
#include "HalFileHelpers.h"
#include "HalSandbox.h"
#include "InstallerConfiguration.h"
#include "InstallerController.h"
#include "LineRecorder.h"
#include "LocalHttpServer.h"
#include "PrerequisitesLogic.h"
#include "ResourceArchive.h"
#include "StartPageFactory.h"
#include "UnattendedRun.h"
#include "Sha1.h"
#include "TestPackage.h"
#include "UpdatePatcher.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "paths.h"
#include "qvs_xlate.h"
#include "utf.h"

using namespace instlogic;
using namespace testpackage;

namespace {

// Records what the checks report, a line each.
class RecordingObserver : public PrerequisitesObserver, public instlogic_test::LineRecorder {
 public:
  // Every report becomes one line in the order it arrives, so a test that compares the whole text
  // checks the order of the checks as well as their results.
  void ChecksEnded() override { Add("ended"); }
  void IntegrityCheckDone(bool passed) override { Add(passed ? "verified" : "damaged"); }
  // Only the code is recorded. The test of the detection codes reads the platform from
  // GetTargetCheck instead.
  void PlatformChecked(int code, const CQvsStringW&, int) override { Add("platform " + std::to_string(code)); }
  void InternetChecked(bool connected) override { Add(connected ? "online" : "offline"); }
  void UpdateSearchEnded(int code) override { Add("search " + std::to_string(code)); }
};

// Answers as a user who says yes, and remembers the reports.
class RecordingPrompts : public InstallerPrompts {
 public:
  // Texts pile up over the life of the fixture, so a test that loops over cases has to clear them
  // between cases.
  void ShowMessage(const CQvsStringW& text, bool) override { messages += platform::text::U8(text.View()) + "\n"; }
  // The question leaves a line too, so an empty `messages` also proves that the user was not asked
  // anything.
  bool ConfirmProceedOffline() override {
    messages += "offline?\n";
    return proceedOffline;
  }
  std::string messages;
  // No test here changes this, so a question about going on offline is answered yes wherever it
  // comes up.
  bool proceedOffline = true;
};

// Builds a package archive in the sandbox for each Load and prepares a new controller on it. Tests
// then drive a PagePrerequisitesLogic, or the whole silent walk, against that controller.
class PrerequisitesLogicTest : public HalSandbox {
 protected:
  struct PackageShape {
    int installerType = 0;      // 0 full, 1 web
    int installerPlatform = 0;  // 0 PC, 1 controller
    // 48 is 16 + 32. The cases below use 16 alone for a 32-bit package, 32 alone for a 64-bit one
    // and 4 for the controller installer.
    int mask = 48;              // the target platforms
    std::string settingsXml;    // project settings
  };
  // A package of that shape whose update address is `address`, run on `hal` with `options`.
  void Load(int installerType, const std::string& address) {
    PackageShape shape;
    shape.installerType = installerType;
    Load(shape, address, std::make_shared<HalAccessWin32>(), InstallerOptions{});
  }
  // `prepareCode`: the code with which the run's preparation must stop (0: it must succeed).
  void Load(const PackageShape& shape, const std::string& address, Ref<HalAccess> hal, const InstallerOptions& options,
            int prepareCode = 0) {
    std::string xml = PackageXml("Halcyra Survey", {"Core"});
    // A replace of length 0 inserts before the features element and removes nothing. If PackageXml
    // stopped writing " <features>" with that leading blank, find would give npos and replace
    // would throw.
    if (!address.empty()) xml.replace(xml.find(" <features>"), 0, " <LiveUpdate>" + address + "</LiveUpdate>\n");
    // The position is looked up again because the address line, when there is one, has moved the
    // features element.
    xml.replace(xml.find(" <features>"), 0, shape.settingsXml);
    const std::vector<uint8_t> data(xml.begin(), xml.end());
    InstallerConfiguration configuration;
    configuration.installerType = shape.installerType;
    configuration.installerPlatform = shape.installerPlatform;
    configuration.targetPlatformMask = shape.mask;
    std::vector<uint8_t> info;
    // An ASSERT in this helper leaves only the helper. A caller that must not go on after a failed
    // load wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(WriteInstallerConfiguration(configuration, &info));
    uint64_t size = 0;
    const std::vector<uint8_t> core = BuildPayload({Folder(u"<TARGETDIR>", {File(u"core.txt", "core")})}, &size);
    // The last value of an entry is its size before packing: the length of the XML for Data, what
    // BuildPayload reported for Core. The stored entry has the same size either way.
    ASSERT_TRUE(WriteArchive(Root() / "package.hjires", {{u"Data", kEntryZlib, EncodeZlib(data), data.size()},
                                                         {u"InstallerInfo", kEntryStored, info, info.size()},
                                                         {u"Feature/Core", kEntryLzma, EncodeLzmaAlone(core, true), size}}));
    // This destroys the controller of an earlier Load. A logic object refers to its controller, so
    // tests that loop create it inside the loop body, where it is gone before the next Load.
    controller_ = std::make_unique<InstallerController>(options, hal);
    // The prompts are set before loading, so that messages from loading and preparing are recorded
    // as well.
    controller_->SetPrompts(&prompts_);
    int code = 0;
    ASSERT_TRUE(controller_->LoadInstallerData(W(Root() / "package.hjires"), &code)) << code;
    // Success is expected exactly when `prepareCode` is 0. With any other code the preparation
    // must return false, and the next check demands that very code.
    ASSERT_EQ(controller_->PrepareRun(&code), prepareCode == 0) << code;
    ASSERT_EQ(code, prepareCode);
  }
  // The checks as the start page runs them: verification, then the target and the search.
  std::string RunChecks(PagePrerequisitesLogic& logic) {
    RecordingObserver observer;
    logic.SetObserver(&observer);
    logic.StartChecks();
    // The target check starts only after the verification has reported, which keeps "verified" the
    // first line of the text the tests compare.
    observer.WaitFor("verified");
    logic.OnDeviceDetected();
    const std::string text = observer.WaitFor("ended");
    // The observer is a local of this function, so the logic must let go of it before the return.
    logic.SetObserver(nullptr);
    return text;
  }

  // The product data folder holds another program's log, written by an installer of version
  // `writer`, and its kept installer, a shell script of that body.
  void PlantOtherInstallation(const std::string& writer, const std::string& script) {
    HalAccess& hal = *controller_->GetHalIn();
    InstalledLog other;
    other.Reset();
    // The name differs from "Halcyra Survey" in the test package, which makes the planted log
    // another program's log.
    other.SetProgramName(u"Other Survey");
    auto feature = std::make_shared<Feature>();
    ASSERT_TRUE(feature->SetName(u"Core"));
    other.AddFeature(feature);
    std::vector<uint8_t> bytes;
    other.WriteXml(&bytes);
    std::string xml(bytes.begin(), bytes.end());
    const size_t at = xml.find("<Installer>3.0</Installer>");
    ASSERT_NE(at, std::string::npos) << xml;
    // 26 is the length of the text searched for: 11 for the opening tag, 3 for "3.0" and 12 for
    // the closing tag. A writer of "3.0" leaves the log as it was.
    xml.replace(at, 26, "<Installer>" + writer + "</Installer>");
    // The folder must exist before the log and the kept installer can be written into it.
    ASSERT_TRUE(CreateDirectoryRecursive(hal, controller_->GetProductDataFolder()));
    ASSERT_TRUE(WriteBytesToFile(hal, std::vector<uint8_t>(xml.begin(), xml.end()), controller_->GetInstalledLogPath()));
    const std::string kept = platform::paths::ToPosixPath((controller_->GetProductDataFolder() + u"/setup.exe").View());
    // The first line names the shell and the mode set below makes the file executable, so it can
    // be started like a program in spite of its .exe name.
    testsupport::WriteFile(kept, "#!/bin/sh\n" + script + "\n");
    ::chmod(kept.c_str(), 0700);
  }

  // Root() can be used in this initializer because the HalSandbox base is built before the
  // members. A file in this folder is fetched under "/files/", so web/bulletin.xml becomes
  // /files/bulletin.xml.
  instlogic_test::LocalHttpServer server_{{}, {}, (Root() / "web").string()};
  RecordingPrompts prompts_;
  // Declared last and so destroyed first, while the prompts it was given still exist.
  std::unique_ptr<InstallerController> controller_;
};

TEST_F(PrerequisitesLogicTest, TheChecksFetchAndKeepTheBulletin) {
  ASSERT_TRUE(server_.IsRunning());
  std::filesystem::create_directories(Root() / "web");
  testsupport::WriteFile(Root() / "web" / "bulletin.xml", "<Bulletin><Version Ver=\"4.1.2\"/></Bulletin>");
  Load(0, server_.Url("/files/bulletin.xml"));
  HttpDownloader downloader;
  PagePrerequisitesLogic logic(*controller_, downloader);
  // Next stays closed until the checks have run; the same question is answered with yes after
  // them.
  EXPECT_FALSE(logic.CanGoNext());
  logic.SetStepPause(std::chrono::milliseconds(300));
  // Two pauses of 300 ms make the 600 ms expected below. Only a lower bound is tested, so a slow
  // computer cannot fail it.
  const auto start = std::chrono::steady_clock::now();
  // "search 0" is the result of a fetched and accepted bulletin; a missing one gives 2 and a
  // refused one 3 in the test of failing searches.
  EXPECT_EQ(RunChecks(logic), "verified\nplatform 1\nonline\nsearch 0\nended\n");
  // A watched run pauses before the connection test and before the download.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
  ASSERT_TRUE(controller_->GetBulletin());
  EXPECT_TRUE(controller_->GetBulletin()->HasOnlineData());
  EXPECT_FALSE(controller_->IsUpdateSearchDone());  // a search that succeeded
  EXPECT_TRUE(logic.CanGoNext());
  EXPECT_TRUE(logic.CommitChecks());
  // Nothing was installed in the sandbox before, so the run is a plain first installation.
  EXPECT_EQ(controller_->GetNavigator().GetWizardMode(), kModeInstall);
}

TEST_F(PrerequisitesLogicTest, TheSearchFetchesTheNewerTranslationsTheBulletinAnnounces) {
  ASSERT_TRUE(server_.IsRunning());
  std::filesystem::create_directories(Root() / "web" / "lang");
  std::u16string table = u"[Ready][Bereit (neu)]";
  std::vector<uint8_t> plain;
  // The table is written as UTF-16 with the low byte first and no byte order mark: 'R', U+0052,
  // becomes 52 00.
  for (char16_t c : table) {
    plain.push_back(static_cast<uint8_t>(c & 0xFF));
    plain.push_back(static_cast<uint8_t>(c >> 8));
  }
  const std::vector<uint8_t> packed = EncodeLzmaAlone(plain, true);
  // Building the string from a range keeps zero bytes in the packed data; building it from a
  // character pointer would stop at the first one.
  testsupport::WriteFile(Root() / "web" / "lang" / "de.lzma", std::string(packed.begin(), packed.end()));
  Sha1 sha;
  // The digest covers the packed file as the server sends it, not the plain table. It goes into
  // the bulletin and is part of the name in the cache.
  sha.Update(static_cast<uint32_t>(packed.size()), packed.data());
  const std::string digest = U8(sha.FinalHex(20));
  // The url is relative to the bulletin's own address: "lang/de.lzma" beside /files/bulletin.xml
  // is the file just written under web/lang.
  testsupport::WriteFile(Root() / "web" / "bulletin.xml",
                         "<Bulletin><Installer InstallerVer=\"3.0\"/>"
                         "<InstallerLanguage localeID=\"1031\" digest=\"" + digest + "\" url=\"lang/de.lzma\"/>"
                         "<Version Ver=\"4.1.2\"/></Bulletin>");
  Load(0, server_.Url("/files/bulletin.xml"));
  // The language is chosen before the search, and 1031 is the one the bulletin announces a file
  // for.
  controller_->SetLanguageId(1031);
  std::filesystem::create_directories(Work());
  controller_->SetWorkingFolder(W(Work()));
  HttpDownloader downloader;
  PagePrerequisitesLogic logic(*controller_, downloader);
  EXPECT_TRUE(logic.RunUnattended());
  ASSERT_NE(logic.GetLanguageManager(), nullptr);
  EXPECT_EQ(logic.GetLanguageManager()->GetOrigin(1031), kTranslationAnnounced);
  // The cached name joins the installer version, the language and the digest, so a file with other
  // content gets another name.
  const std::filesystem::path cached =
      std::filesystem::path(platform::paths::ToPosixPath(logic.GetLanguageManager()->GetCacheFolder().View())) / ("lng_3.0_1031_" + digest + ".lng");
  // The cache keeps the packed bytes as downloaded, not the unpacked table.
  EXPECT_EQ(testsupport::ReadFile(cached), std::string(packed.begin(), packed.end()));
  // The run speaks the new translation at once.
  EXPECT_EQ(U8(Xlate(u"Ready")), "Bereit (neu)");
  // The loaded translation outlives the logic that loaded it. Without this, the last line of the
  // test would still get "Bereit (neu)".
  UnloadTranslateFile();
  // With the file in the cache, a second search downloads nothing.
  controller_->KeepBulletin(nullptr);
  PagePrerequisitesLogic again(*controller_, downloader);
  EXPECT_TRUE(again.RunUnattended());
  EXPECT_EQ(again.GetLanguageManager()->GetOrigin(1031), kTranslationCached);
  // Finding the file in the cache does not load it during the search, so the text comes back
  // untranslated here.
  EXPECT_EQ(U8(Xlate(u"Ready")), "Ready");
}

TEST_F(PrerequisitesLogicTest, ARefusedBulletinOrNoConnectionDoesNotBlockAFullInstaller) {
  ASSERT_TRUE(server_.IsRunning());
  std::filesystem::create_directories(Root() / "web");
  // Not ".xml": it must end with the SHA-1 of what comes before, and this one does not.
  testsupport::WriteFile(Root() / "web" / "bulletin.bin", std::string(64, 'x'));
  struct Case {
    const char* name;
    std::string address;
    // The failing searches differ in their code, 2 for a missing file and 3 for a refused one.
    // Offline there is no search line at all, because the search is skipped. That case relies on
    // nothing listening on port 9 of this computer.
    std::string reports;
  } cases[] = {
      {"refused", server_.Url("/files/bulletin.bin"), "verified\nplatform 1\nonline\nsearch 3\nended\n"},
      {"not found", server_.Url("/files/missing.xml"), "verified\nplatform 1\nonline\nsearch 2\nended\n"},
      {"offline", "http://127.0.0.1:9/bulletin.xml", "verified\nplatform 1\noffline\nended\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller for each case, so no bulletin or search state carries over from the one
    // before.
    Load(0, c.address);
    HttpDownloader downloader;
    PagePrerequisitesLogic logic(*controller_, downloader);
    EXPECT_EQ(RunChecks(logic), c.reports);
    EXPECT_FALSE(controller_->GetBulletin());
    // Here the flag is set because no bulletin was gained; after a successful search it stays
    // clear.
    EXPECT_TRUE(controller_->IsUpdateSearchDone());
    EXPECT_TRUE(logic.CanGoNext());
    // Installer type 0 carries its payload in the package, so the run may go on without the
    // bulletin.
    EXPECT_TRUE(logic.CommitChecks());
  }
}

TEST_F(PrerequisitesLogicTest, AWebInstallerWithoutBulletinStopsAFirstInstallation) {
  // Type 1 with an address that nobody answers: the checks end offline and leave no bulletin.
  Load(1, "http://127.0.0.1:9/bulletin.xml");
  HttpDownloader downloader;
  PagePrerequisitesLogic logic(*controller_, downloader);
  RunChecks(logic);
  EXPECT_FALSE(logic.CommitChecks());
  // The text is matched exactly as the program shows it, so a change to that message has to be
  // made here too.
  EXPECT_NE(prompts_.messages.find("Failed estabilishing a connection to the update server."), std::string::npos)
      << prompts_.messages;
  // The same rule must hold when no page is shown, where the checks and the commit are a single
  // call.
  EXPECT_FALSE(logic.RunUnattended());
}

// With the start-page factory a silent walk begins on page 1 through the controller: the checks
// fetch the bulletin, settle the target and the mode, and the run installs.
TEST_F(PrerequisitesLogicTest, TheSilentWalkRunsTheStartPageThroughTheController) {
  ASSERT_TRUE(server_.IsRunning());
  std::filesystem::create_directories(Root() / "web");
  testsupport::WriteFile(Root() / "web" / "bulletin.xml", "<Bulletin><Version Ver=\"4.1.2\"/></Bulletin>");
  InstallerOptions silent;
  silent.silentMode = true;
  PackageShape full;
  Load(full, server_.Url("/files/bulletin.xml"), std::make_shared<HalAccessWin32>(), silent);
  // The factory can be set only now, because Load creates the controller it belongs to.
  controller_->SetStartPageFactory(MakeStartPageFactory());
  // Loading and preparing fetch no bulletin, so the one found after the walk must come from the
  // start page's checks.
  ASSERT_FALSE(controller_->GetBulletin());
  ASSERT_TRUE(RunUnattended(*controller_)) << testsupport::ProcessLogText();
  ASSERT_TRUE(controller_->GetBulletin());
  EXPECT_TRUE(controller_->GetBulletin()->HasOnlineData());
  EXPECT_EQ(controller_->GetNavigator().GetWizardMode(), kModeInstall);
  EXPECT_EQ(controller_->GetNavigator().GetCurrentPageId(), kPageFinish);
  const std::string target = platform::paths::ToPosixPath(controller_->GetTargetFolder().View());
  // The content shows that the walk went past the start page and really unpacked the package's
  // feature.
  EXPECT_EQ(testsupport::ReadFile(std::filesystem::path(target) / "core.txt"), "core");
}

// When the checks stop the run (a web installer without its bulletin), page 1 stays current
// with its logic, and nothing was handed over.
TEST_F(PrerequisitesLogicTest, WhenTheStartPageStopsTheWalkItStaysCurrent) {
  InstallerOptions silent;
  silent.silentMode = true;
  PackageShape web;
  web.installerType = 1;
  Load(web, "http://127.0.0.1:9/bulletin.xml", std::make_shared<HalAccessWin32>(), silent);
  controller_->SetStartPageFactory(MakeStartPageFactory());
  EXPECT_FALSE(RunUnattended(*controller_));
  EXPECT_EQ(controller_->GetNavigator().GetCurrentPageId(), kPageStart);
  // The cast gives null both for a missing logic and for one of another type, so this proves that
  // the start page's logic is still in place.
  EXPECT_NE(dynamic_cast<PagePrerequisitesLogic*>(controller_->GetPageLogic()), nullptr);
  EXPECT_FALSE(StartPageHandedOver(*controller_));
}

// The computer as a device of any type, connected or not.
class DeviceHal : public HalAccessWin32 {
 public:
  DeviceHal(bool connected, int32_t status, int32_t type) : m_connected(connected), m_status(status), m_type(type) {}
  bool Reconnect() override { return m_connected; }
  // The type is handed out whatever the status says, so a case can combine a refused status with
  // any type.
  int32_t IdentifyDevice(int32_t* type) override {
    *type = m_type;
    return m_status;
  }

 private:
  bool m_connected;
  int32_t m_status;
  int32_t m_type;
};

TEST_F(PrerequisitesLogicTest, APackageForTheOtherWindowsWidthStopsThePreparation) {
  // The refusal under test can happen only where the computer itself is 64-bit.
  if (!HalAccessWin32().Is64bitOS()) GTEST_SKIP() << "needs a 64-bit computer";
  // A 32-bit package that refuses 64-bit systems stops before any page.
  PackageShape shape;
  shape.mask = 16;
  shape.settingsXml = " <Variable Type=\"Allow32bitsOn64Os\" Value=\"No\"/>\n";
  // The expectation sits in Load: preparing must fail with this code. The wrapper passes a failure
  // in there on to this test.
  ASSERT_NO_FATAL_FAILURE(Load(shape, "", std::make_shared<HalAccessWin32>(), InstallerOptions{}, kPrepareNeeds32BitSystem));
}

TEST_F(PrerequisitesLogicTest, TargetDetectionCodes) {
  struct Case {
    const char* name;
    bool connected;
    int32_t status;
    int32_t type;
    int installerPlatform;
    int mask;
    std::string settings;
    // Treats the device as emulated. Type 16 is refused with mask 48 in an earlier row, but
    // accepted in the last row with this option.
    bool useHalWin;
    int code;
    // 1201 stands where no platform was settled: every refusal, and the emulated device. Otherwise
    // it follows device and package: a 64-bit computer gives 5 with mask 48, but 4 with mask 16
    // when the package allows 64-bit systems.
    int platform;
  } cases[] = {
      {"64-bit computer", true, kDeviceConnected, kDeviceTypeWin64, 0, 48, "", false, kTargetOk, 5},
      {"PC installer, nothing connected", false, kDeviceConnected, kDeviceTypeWin64, 0, 48, "", false, kTargetNoDevice, 1201},
      {"controller installer, nothing connected", false, kDeviceConnected, 16, 1, 4, "", false, kTargetNoController, 1201},
      {"access denied", true, kDeviceAccessDenied, 0, 0, 48, "", false, kTargetAccessDenied, 1201},
      {"64-bit computer, 32-bit package allowed", true, kDeviceConnected, kDeviceTypeWin64, 0, 16,
       " <Variable Type=\"Allow32bitsOn64Os\" Value=\"Yes\"/>\n", false, kTargetOk, 4},
      {"32-bit computer, 64-bit package", true, kDeviceConnected, kDeviceTypeWin32, 0, 32, "", false, kTargetNeeds64Bit, 1201},
      {"controller of another platform", true, kDeviceConnected, 16, 0, 48, "", false, kTargetDeviceRefused, 1201},
      {"unknown device", true, kDeviceConnected, 2, 0, 48, "", false, kTargetWrongPlatform, 1201},
      {"emulated device", true, kDeviceConnected, 16, 0, 48, "", true, kTargetOk, 1201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageShape shape;
    shape.installerPlatform = c.installerPlatform;
    shape.mask = c.mask;
    shape.settingsXml = c.settings;
    InstallerOptions options;
    options.useHalWin = c.useHalWin;
    // The package has no update address, so the checks end straight after the target: no online,
    // offline or search line may follow, even when the target is accepted.
    Load(shape, "", std::make_shared<DeviceHal>(c.connected, c.status, c.type), options);
    HttpDownloader downloader;
    PagePrerequisitesLogic logic(*controller_, downloader);
    RecordingObserver observer;
    logic.SetObserver(&observer);
    // Called without StartChecks, so no verification line comes first. The checks run within this
    // call and the text is complete when it returns.
    logic.OnDeviceDetected();
    logic.SetObserver(nullptr);
    EXPECT_EQ(logic.GetTargetCheck().code, c.code);
    EXPECT_EQ(logic.GetTargetCheck().platform, c.platform);
    EXPECT_EQ(logic.IsTargetSettled(), c.code == kTargetOk);
    EXPECT_EQ(observer.Text(), "platform " + std::to_string(c.code) + "\nended\n");
    // An accepted emulated device leaves the platform at 1201, so the controller's own platform is
    // compared only for real targets.
    if (c.code == kTargetOk && !c.useHalWin) {
      EXPECT_EQ(controller_->GetTargetPlatform(), c.platform);
    }
  }
}

// Another program's installation in the product data folder goes before this one installs: only
// when the newer installer that wrote its log (if any) allows it, and only when its uninstaller
// succeeds. Its kept installer answers the permission query and, run otherwise, leaves a mark.
TEST_F(PrerequisitesLogicTest, AnotherProgramsInstallationGoesOnlyWhenAllowedAndItsUninstallerSucceeds) {
  struct Case {
    const char* name;
    std::string writer;
    // The exit code of the script when it is asked: 1 allows the removal and 2 refuses it. With an
    // older writer the script is not asked, and 3 is there to show up if it were.
    int answer;         // to the permission query
    int uninstallExit;  // of the removal
    bool removed;
    std::string message;
  } cases[] = {
      {"older writer, removed", "3.0", 3, 0, true, ""},
      {"older writer, uninstaller fails", "3.0", 3, 3, false, "An error occurred while uninstalling"},
      {"newer writer allows", "4.0", 1, 0, true, ""},
      // "You must uninstall <its kept installer> before continuing."
      {"newer writer refuses", "4.0", 2, 0, false, "setup.exe before continuing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(0, "");
    // Each case has its own mark, so one left by an earlier case cannot pass for this one's. The
    // names contain blanks, hence the quotes in the script.
    const std::filesystem::path mark = Root() / (std::string("ran-") + c.name);
    // Asked with the query and version 3.0, the script exits with the answer and leaves no mark.
    // Any other call falls through to the touch. In "newer writer allows" the query exits with 1,
    // then the removal leaves the mark and exits with 0.
    ASSERT_NO_FATAL_FAILURE(PlantOtherInstallation(
        c.writer, "[ \"$1\" = query_min_ver_for_uninst ] && [ \"$2\" = 3.0 ] && exit " + std::to_string(c.answer) + "\ntouch '" +
                      mark.string() + "'\nexit " + std::to_string(c.uninstallExit)));
    int code = 0;
    // Load has already prepared the run once, but planting needs the paths of the loaded
    // controller. Only this second preparation finds the planted log.
    ASSERT_TRUE(controller_->PrepareRun(&code));
    ASSERT_EQ(controller_->GetPreviousInstallations().size(), 1u);
    // A log written by version 3.0 is not from a newer installer, so permission is 1 without a
    // query; asking the script would have given 3.
    EXPECT_EQ(controller_->GetUninstallPermission(), c.writer == "3.0" ? 1 : c.answer);
    HttpDownloader downloader;
    PagePrerequisitesLogic logic(*controller_, downloader);
    bool stop = false, removed = false;
    logic.CheckExistingInstallation(&stop, &removed);
    // The two results are opposites here: either the other program is gone and the run goes on, or
    // it is still there and the run stops.
    EXPECT_EQ(stop, !c.removed);
    EXPECT_EQ(removed, c.removed);
    // A removed installation also leaves the controller's list; one that failed or was refused
    // stays in it.
    EXPECT_EQ(controller_->GetPreviousInstallations().empty(), c.removed);
    // The uninstaller runs only when the removal is allowed.
    EXPECT_EQ(std::filesystem::exists(mark), c.answer != 2);
    // A removal that succeeds must go by without any message or question.
    if (c.message.empty()) EXPECT_EQ(prompts_.messages, "");
    else EXPECT_NE(prompts_.messages.find(c.message), std::string::npos) << prompts_.messages;
    // The prompts belong to the fixture and not to the case, so old messages would spoil the next
    // comparison.
    prompts_.messages.clear();
  }
}

// A cancel while a watched step waits to begin ends the checks; the bulletin is never fetched.
TEST_F(PrerequisitesLogicTest, ACancelDuringThePauseBeforeAStepEndsTheChecks) {
  Load(0, server_.Url("/files/bulletin.xml"));
  HttpDownloader downloader;
  PagePrerequisitesLogic logic(*controller_, downloader);
  // With an hour to wait, only the cancel can end the pause while the test runs.
  logic.SetStepPause(std::chrono::hours(1));
  RecordingObserver observer;
  logic.SetObserver(&observer);
  // The checks block in the pause, so they need a thread of their own while this one cancels them.
  std::thread checks([&] { logic.OnDeviceDetected(); });
  // Once the platform is reported, the next step is the pause before the connection test. The
  // cancel must work even if it comes just before that wait begins.
  observer.WaitFor("platform 1");
  EXPECT_TRUE(logic.CancelChecks(false));
  // The thread uses the logic and the observer, so it has to end before the observer is detached
  // and destroyed.
  checks.join();
  // Neither "online" nor "offline" appears: the canceled step did not start, yet the end is still
  // reported.
  EXPECT_EQ(observer.WaitFor("ended"), "platform 1\nended\n");
  logic.SetObserver(nullptr);
  EXPECT_TRUE(logic.WasCanceled());
  EXPECT_FALSE(controller_->GetBulletin());
}

TEST(ExistingInstallationTest, StateByForeignLogPermissionModeAndVersion) {
  struct Case {
    // With another program's log, permission 1 gives state 3 on Windows or for the controller
    // installer. Without either of these, or with permission 3, the state is 4.
    bool foreign;
    int permission;
    bool windows;
    bool controllerInstaller;
    // For the program's own log, maintenance mode gives 1 when the comparison is 1, and 2 when it
    // is -1 with permission 3. An equal version gives 0, as do the rows with the two install
    // modes.
    int mode;
    int comparison;
    int state;
  } cases[] = {
      {true, 1, true, false, kModeInstall, 0, 3},      {true, 1, false, true, kModeInstall, 0, 3},
      {true, 1, false, false, kModeInstall, 0, 4},     {true, 3, true, false, kModeInstall, 0, 4},
      {false, 1, true, false, kModeMaintenance, 1, 1}, {false, 1, true, false, kModeInstallOver, -1, 0},
      {false, 3, true, false, kModeMaintenance, -1, 2}, {false, 3, true, false, kModeMaintenance, 0, 0},
      {false, 1, true, false, kModeInstall, 1, 0},
  };
  for (const Case& c : cases) {
    // The cases have no names, so a failure prints all the inputs to identify the row.
    EXPECT_EQ(ExistingInstallationState(c.foreign, c.permission, c.windows, c.controllerInstaller, c.mode, c.comparison), c.state)
        << c.foreign << " " << c.permission << " " << c.windows << " " << c.controllerInstaller << " " << c.mode << " " << c.comparison;
  }
}

}  // namespace
