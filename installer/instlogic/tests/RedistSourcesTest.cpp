// Where the redistributables of a package come from (the feature selection's sources), the steps
// their installation reports, an update that moves one to a new download, and an abort while a
// download runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "InstallerController.h"
#include "LineRecorder.h"
#include "LocalHttpServer.h"
#include "PackageScriptSteps.h"
#include "ScriptPackage.h"
#include "UpdatePatcher.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

using instlogic::FeatureSource;
using instlogic::RedistributableInstaller;

namespace {

// Records the steps as text lines.
class RecordedSteps : public instlogic::RedistributableEvents, public instlogic_test::LineRecorder {
 public:
  // Each event is one line, so a test can compare a whole installation as text, including events
  // that must not appear.
  void OnStepsBegin(int count) override { Add("begin " + std::to_string(count)); }
  void OnStepText(const CQvsStringW& text) override { Add("text " + U8(text)); }
  void OnStepDone() override { Add("done"); }
  void OnStepsEnd() override { Add("end"); }
  void OnWaiting(bool waiting) override { Add(waiting ? "waiting" : "waited"); }
  void ReportInstallFailed(const CQvsStringW& name) override { Add("failed " + U8(name)); }

 private:
  static std::string U8(const CQvsStringW& text) { return platform::text::U8(text.View()); }
};

class RedistSourcesTest : public HalSandbox {
 protected:
  // The options are taken by value because the markers folder is overwritten with one in this
  // sandbox, whatever the caller set.
  void Load(testpackage::ScriptPackageOptions options = {}) {
    options.markers = Work() / "markers";
    std::filesystem::create_directories(options.markers);
    markers_ = options.markers;
    ASSERT_TRUE(testpackage::WriteScriptPackage(Root() / "package.hjires", options));
    controller_ = std::make_unique<instlogic::InstallerController>(instlogic::InstallerOptions{}, std::make_shared<HalAccessWin32>());
    int code = 0;
    ASSERT_TRUE(controller_->LoadInstallerData(W(Root() / "package.hjires"), &code)) << code;
    ASSERT_TRUE(controller_->PrepareRun(&code)) << code;
    // The steps keep working on this controller, so a second Load in one test must drop the old
    // steps before the controller is replaced.
    steps_ = std::make_unique<instlogic::PackageScriptSteps>(*controller_);
  }
  RedistributableInstaller& Redists() { return steps_->GetRedistributables(); }
  std::vector<FeatureSource> Sources() {
    std::vector<FeatureSource> sources;
    // Sources are registered under a name derived from the redistributable's own; the list stays
    // empty when it can come from nowhere.
    controller_->GetFeatureSelection().GetSources(RedistributableInstaller::SourceName(u"VCRT"), &sources);
    return sources;
  }

  std::filesystem::path markers_;
  std::unique_ptr<instlogic::InstallerController> controller_;
  // Declared after the controller and so destroyed before it.
  std::unique_ptr<instlogic::PackageScriptSteps> steps_;
};

TEST_F(RedistSourcesTest, SourcesAreRegisteredAndDecideWhetherTheRunIsReady) {
  struct Case {
    const char* name;
    bool payload;
    std::string url;
    int kind;  // of the registered source; 0: none
  } cases[] = {
      {"archive entry", true, "", instlogic::kSourceArchiveEntry},
      {"download", false, "http://127.0.0.1:9/redist", instlogic::kSourceDownload},
      {"nowhere", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testpackage::ScriptPackageOptions options;
    options.withRedistPayload = c.payload;
    options.redistUrl = c.url;
    // Nothing serves this folder in this test: only the registered address is examined, and no
    // download starts.
    options.servedFolder = Root() / "served";
    // Load replaces the controller, so the steps of the previous case have to go first.
    steps_.reset();
    Load(options);
    ASSERT_EQ(Redists().CollectRequiredRedists(), 1);
    CQvsStringW name;
    ASSERT_TRUE(Redists().GetFirstRequired(&name));
    EXPECT_EQ(name, CQvsStringW(u"VCRT"));
    // One redistributable is required, so asking for the one after it ends the walk.
    EXPECT_FALSE(Redists().GetNextRequired(name, &name));
    const std::vector<FeatureSource> sources = Sources();
    // A registered source is enough to be ready, even a download whose server does not answer.
    EXPECT_EQ(Redists().IsReady(), c.kind != 0);
    // A fatal check, since the lines below read the first source.
    ASSERT_EQ(sources.size(), c.kind ? 1u : 0u);
    if (!c.kind) continue;
    EXPECT_EQ(sources[0].kind, c.kind);
    if (c.kind == instlogic::kSourceDownload) {
      // rfind from position 0 tests whether the path starts with this text. The item's path
      // ExtraData/Redist/VCRT appears with underscores; what follows the last underscore is left
      // open.
      EXPECT_EQ(platform::text::U8(sources[0].path.View()).rfind(c.url + "/ExtraData_Redist_VCRT_1.0_", 0), 0u);
    }
  }
}

TEST_F(RedistSourcesTest, StepsAreReportedForSuccessAndFailure) {
  struct Case {
    const char* name;
    std::string setupResult;
    // A failure ends the list at once: after "failed" comes neither "done" nor "end". The failure
    // gives the vendor's name, while the step text shows "Runtime".
    std::string steps;
  } cases[] = {
      {"installed", "0", "begin 1\ntext Runtime\ndone\nend\n"},
      {"failed", "failed", "begin 1\ntext Runtime\nfailed Vendor runtime 2024\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testpackage::ScriptPackageOptions options;
    options.setupResult = c.setupResult;
    steps_.reset();
    // Marks left by the first case, such as that of an installed runtime, must not influence the
    // second.
    std::filesystem::remove_all(Work() / "markers");
    Load(options);
    // The order matters: first find what is required, then check it, then install.
    Redists().CollectRequiredRedists();
    Redists().RunChecks();
    RecordedSteps steps;
    Redists().InstallAll(&steps);
    EXPECT_EQ(steps.Text(), c.steps);
  }
}

TEST_F(RedistSourcesTest, AnUpdatedRedistributableComesFromItsNewAddress) {
  testpackage::ScriptPackageOptions options;
  options.redistUrl = "http://127.0.0.1:9/redist";
  options.servedFolder = Root() / "served";
  Load(options);
  // The source is already registered when Load ends, before the required redistributables are
  // collected.
  const std::vector<FeatureSource> before = Sources();
  ASSERT_EQ(before.size(), 1u);
  PackageDescription& package = controller_->GetPackage();
  const Ref<Feature> item = package.FindItemByPath(u"ExtraData/Redist/VCRT");
  ASSERT_TRUE(item);
  // The bulletin publishes a new payload; the catalogue's own item is marked changed.
  auto catalogue = std::make_shared<Feature>();
  // The catalogue is added to the package's tree as a sibling of VCRT, where the refresh looks for
  // its state.
  ASSERT_TRUE(catalogue->SetName(u"RedistInfo"));
  ASSERT_TRUE(package.FindItemByPath(u"ExtraData/Redist")->AddChild(catalogue));
  // A refresh while the catalogue is unchanged must neither add a second source nor alter the
  // first.
  Redists().RefreshOnlineData();
  EXPECT_EQ(Sources().size(), 1u) << "nothing changed yet";
  EXPECT_EQ(Sources()[0].path, before[0].path);
  // This mark makes the next refresh take up the item's new digest, address and size.
  catalogue->SetUpdateState(instlogic::kFeatureChanged);
  item->SetDigest(u"0123456789ABCDEF0123456789ABCDEF01234567");
  item->SetUrl(u"http://127.0.0.1:9/updates/vcrt-2.lzma");
  item->SetCompressedSize(4242);
  // Called on the steps this time, which must pass the refresh on to the redistributables.
  steps_->RefreshOnlineData();
  const std::vector<FeatureSource> after = Sources();
  // Still one source: the new address replaces the old one and is not added as an alternative.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].kind, instlogic::kSourceDownload);
  EXPECT_EQ(after[0].path, CQvsStringW(u"http://127.0.0.1:9/updates/vcrt-2.lzma"));
  // The size comes from the item's compressed size, as that is what will be downloaded.
  EXPECT_EQ(after[0].size, 4242u);
  EXPECT_EQ(Redists().GetRedistDigest(u"VCRT"), CQvsStringW(u"0123456789ABCDEF0123456789ABCDEF01234567"));
}

TEST_F(RedistSourcesTest, AbortEndsARunningDownload) {
  instlogic_test::LocalHttpServer server;
  ASSERT_TRUE(server.IsRunning());
  testpackage::ScriptPackageOptions options;
  options.redistUrl = "http://127.0.0.1:9/redist";
  options.servedFolder = Root() / "served";
  Load(options);
  // The payload's server announces it and then stalls.
  const CQvsStringW source = RedistributableInstaller::SourceName(u"VCRT");
  // The registered source goes first, so that the stalling one is the only place the payload can
  // come from.
  controller_->GetFeatureSelection().Remove(source);
  controller_->GetFeatureSelection().Add(source, instlogic::kSourceDownload,
                                         CQvsStringW(platform::text::U16(server.Url("/stall/100000")).c_str()), 100000);
  Redists().CollectRequiredRedists();
  Redists().RunChecks();
  RecordedSteps steps;
  // -1 is a start value that differs from the 3 expected after an abort.
  int result = -1;
  // InstallAll blocks while the download stalls, so it runs on its own thread and leaves this one
  // free to abort it.
  std::thread install([&] { result = Redists().InstallAll(&steps); });
  // The abort must hit a running download, and the "waiting" line shows that the installation has
  // reached it.
  ASSERT_NE(steps.WaitFor("waiting").find("waiting\n"), std::string::npos);
  Redists().Abort();
  // The result is written by the other thread and may be read only after the join.
  install.join();
  EXPECT_EQ(result, 3);
  // Without this mark it is certain that the runtime's setup did not install anything after the
  // abort.
  EXPECT_FALSE(std::filesystem::exists(markers_ / "vcrt-installed"));
}

}  // namespace
