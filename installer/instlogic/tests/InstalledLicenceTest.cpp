// What a run takes over from the installed product and keeps for the next one: the licence the
// product already accepted, and the page a restarted run goes on from.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "HalAccessLocal.h"
#include "HalFileHelpers.h"
#include "HalSandbox.h"
#include "InstallerController.h"
#include "DownloadCache.h"
#include "PageLicenseLogic.h"
#include "PageNavigator.h"
#include "PathHelpers.h"
#include "ProductRegistration.h"
#include "Sha1.h"
#include "TestPackage.h"
#include "PreviousSettings.h"
#include "ScriptPackage.h"

namespace instlogic {
namespace {

class InstalledLicenceTest : public HalSandbox {
 protected:
  void Load(const InstallerOptions& options) {
    testpackage::ScriptPackageOptions package;
    package.markers = Work() / "markers";
    std::filesystem::create_directories(package.markers);
    package.eulaText = "Terms of use";
    ASSERT_TRUE(testpackage::WriteScriptPackage(Root() / "package.hjires", package));
    controller_ = std::make_unique<InstallerController>(options, std::make_shared<HalAccessWin32>());
    int code = 0;
    ASSERT_TRUE(controller_->LoadInstallerData(W(Root() / "package.hjires"), &code)) << code;
    ASSERT_TRUE(controller_->PrepareRun(&code)) << code;
  }
  // The product is installed with a licence of the package's name and language and this digest.
  void PlantInstalledProduct(const CQvsStringW& eulaDigest) {
    HalAccess& hal = *controller_->GetHalIn();
    InstalledLog log;
    log.Reset();
    log.SetProgramName(controller_->GetPackage().GetSettings().GetProgramName());
    log.SetProgramVersion(controller_->GetPackage().GetSettings().GetProgramVersion());
    auto core = std::make_shared<Feature>();
    ASSERT_TRUE(core->SetName(u"Core"));
    log.AddFeature(core);
    const Ref<Feature> offered = controller_->FindEula();
    ASSERT_TRUE(offered);
    auto accepted = std::make_shared<Feature>();
    ASSERT_TRUE(accepted->SetName(offered->GetName()));
    accepted->SetLocaleId(offered->GetLocaleId());
    accepted->SetDigest(eulaDigest);
    log.SetEula(accepted);
    std::vector<uint8_t> bytes;
    log.WriteXml(&bytes);
    ASSERT_TRUE(CreateDirectoryRecursive(hal, controller_->GetProductDataFolder()));
    ASSERT_TRUE(WriteBytesToFile(hal, bytes, controller_->GetInstalledLogPath()));
  }

  std::unique_ptr<InstallerController> controller_;
};

TEST_F(InstalledLicenceTest, AnUpdateKeepsTheLicenceTheProductAcceptedAndAsksForAChangedOne) {
  InstallerOptions update;
  update.updateMode = kUpdateFeatures;
  ASSERT_NO_FATAL_FAILURE(Load(update));
  // Nothing installed: nothing accepted yet.
  EXPECT_FALSE(controller_->GetEula());

  const struct {
    const char16_t* digest;
    bool kept;
  } cases[] = {{u"E1", true}, {u"E2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(CQvsStringW(c.digest)));
    // A fresh run each time: the wizard mode is decided once per run.
    controller_->GetHalIn()->DeleteFile(controller_->GetInstalledLogPath());
    ASSERT_NO_FATAL_FAILURE(Load(update));
    ASSERT_NO_FATAL_FAILURE(PlantInstalledProduct(c.digest));
    int code = 0;
    ASSERT_TRUE(controller_->PrepareRun(&code)) << code;
    ASSERT_EQ(controller_->GetNavigator().GetWizardMode(), kModeUpdate);
    // The accepted licence is what the engine records in the new installed-product log.
    EXPECT_EQ(controller_->GetEula(), c.kept ? controller_->FindEula() : nullptr);
    EXPECT_EQ(controller_->GetNavigator().HasPage(kPageLicense), !c.kept);
  }
}

TEST_F(InstalledLicenceTest, PreviousSettingsKeepThePageARestartedRunGoesOnFrom) {
  ASSERT_NO_FATAL_FAILURE(Load(InstallerOptions{}));
  PageNavigator& navigator = controller_->GetNavigator();
  ASSERT_GE(navigator.GetSequence().size(), 3u);
  ASSERT_TRUE(CreateDirectoryRecursive(*controller_->GetHalIn(), controller_->GetProductDataFolder()));
  navigator.Next();  // on the second page
  const int next = navigator.GetSequence()[2];
  ASSERT_TRUE(controller_->SavePreviousSettings());
  PreviousSettings saved(controller_->GetHalIn());
  bool formatError = false;
  ASSERT_TRUE(saved.Load(controller_->GetPreviousSettingsPath(), &formatError));
  EXPECT_EQ(saved.startingPage, next);
  EXPECT_EQ(saved.wizardMode, navigator.GetWizardMode());

  // On the last page the last page is kept.
  while (navigator.GetCurrentPageId() != navigator.GetSequence().back()) navigator.Next();
  ASSERT_TRUE(controller_->SavePreviousSettings());
  ASSERT_TRUE(saved.Load(controller_->GetPreviousSettingsPath(), &formatError));
  EXPECT_EQ(saved.startingPage, navigator.GetSequence().back());
}

TEST_F(InstalledLicenceTest, TheLicenceTextIsDecodedFromEachOfItsSources) {
  ASSERT_NO_FATAL_FAILURE(Load(InstallerOptions{}));
  const Ref<Feature> eula = controller_->FindEula();
  ASSERT_TRUE(eula);
  const auto text = [&] {
    PageLicenseLogic logic(*controller_);
    CQvsStringW address;
    EXPECT_FALSE(logic.StartEulaDownload(&address)) << U8(address);
    return U8(logic.GetEulaText());
  };
  // The archive's entry.
  EXPECT_EQ(text(), "Terms of use");
  // A payload file: kept in the product's cache by an earlier run, or one named as a local source.
  const std::vector<uint8_t> packed = testpackage::EncodeLzmaAlone(
      testpackage::BuildPayload({testpackage::Folder(u"EULA", {testpackage::File(u"licence.txt", "Cached terms")})}), true);
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(packed.size()), packed.data());
  eula->SetDigest(sha.FinalHex(20));
  const CQvsStringW cached = JoinPath(JoinPath(controller_->GetProductDataFolder(), kPackagesFolderName), CachePayloadName(*eula));
  ASSERT_TRUE(CreateDirectoryRecursive(*controller_->GetHalIn(), JoinPath(controller_->GetProductDataFolder(), kPackagesFolderName)));
  ASSERT_TRUE(WriteBytesToFile(*controller_->GetHalIn(), packed, cached));
  controller_->GetFeatureSelection().Add(eula->GetName(), kSourceDownload, u"http://127.0.0.1:9/eula.lzma", packed.size());
  EXPECT_EQ(text(), "Cached terms");
  controller_->GetFeatureSelection().Remove(eula->GetName());
  controller_->GetFeatureSelection().Add(eula->GetName(), kSourceLocalLzma, cached, packed.size());
  EXPECT_EQ(text(), "Cached terms");
  // A payload that does not match the licence's digest gives no text.
  eula->SetDigest(CQvsStringW(u"0000000000000000000000000000000000000000"));
  EXPECT_EQ(text(), "");
}

}  // namespace
}  // namespace instlogic
