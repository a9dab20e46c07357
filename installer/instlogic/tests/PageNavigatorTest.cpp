// The page sequences of the wizard modes and the navigator's moves through them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PageNavigator.h"
#include "utf.h"

namespace instlogic {
namespace {

std::string Join(const std::vector<int>& pages) {
  std::string text;
  for (const int page : pages) text += (text.empty() ? "" : ",") + std::to_string(page);
  return text;
}

TEST(PageNavigatorTest, SequencesOfTheModes) {
  PageSequenceFacts none;
  PageSequenceFacts all;
  all.hasEula = all.featuresChoosable = all.newerInstallerOffered = all.missingRedists = true;
  PageSequenceFacts device = all;
  device.deviceTarget = true;
  PageSequenceFacts config = all;
  config.useConfig = true;
  PageSequenceFacts sameEula = all;
  sameEula.eulaMatchesInstalled = true;
  PageSequenceFacts newVersion = none;
  newVersion.newVersionUpdate = true;
  struct Case {
    int mode;
    PageSequenceFacts facts;
    const char* pages;
  };
  const Case cases[] = {
      {kModeStartOnly, all, "1"},
      {kModeInstall, none, "1,3,5,7,10,11"},
      // The new-version page comes before the welcome page here, after it in modes 6 and 7.
      {kModeInstall, all, "1,2,3,4,5,7,8,10,11"},
      {kModeInstall, device, "1,2,3,4,6,8,10,11"},
      {kModeInstall, config, "1,10,11"},
      {kModeUpdate, all, "1,3,4,10,11"},
      {kModeUpdate, sameEula, "1,3,10,11"},
      {kModeChangeFeatures, all, "3,4,8,10,11"},
      {kModeUninstall, all, "3,10,11"},
      {kModeMaintenance, none, "1,3,10,11"},
      {kModeMaintenance, all, "1,3,2,4,8,10,11"},
      {kModeMaintenance, config, "1,10,11"},
      {kModeInstallOver, all, "1,3,2,4,7,8,10,11"},
      {kModeInstallOver, device, "1,3,2,4,6,8,10,11"},
      {kModeNewVersionDownload, none, "2,10,11"},
      {kModeNewVersionDownload, newVersion, "1,10,11"},
      {kModeRepair, none, "1,3,10,11"},
      {kModeRepairUpdate, all, "1,3,9,10,11"},
      {0, all, ""},
      {11, all, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(BuildPageSequence(c.mode, c.facts)), c.pages) << "mode " << c.mode;
}

TEST(PageNavigatorTest, MovesStayInsideTheSequence) {
  PageNavigator navigator(nullptr);
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageStart);
  EXPECT_EQ(navigator.GetNextPageId(), kPageStart);  // the last page's next is itself
  navigator.SetWizardMode(kModeUninstall);           // the start page is not in it: the first page is current
  EXPECT_EQ(Join(navigator.GetSequence()), "3,10,11");
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageWelcome);
  navigator.Back();
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageWelcome);
  navigator.Next();
  navigator.Next();
  navigator.Next();
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageFinish);
  EXPECT_EQ(navigator.GetNextPageId(), kPageFinish);
  navigator.GoToPage(kPageFeatures);  // not in the sequence
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageFinish);
  navigator.GoToPage(kPageProgress);
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageProgress);

  // The same mode again changes nothing; another mode keeps the current page when it has it.
  navigator.SetWizardMode(kModeUninstall);
  EXPECT_EQ(navigator.GetCurrentIndex(), 1u);
  navigator.SetWizardMode(kModeMaintenance);
  EXPECT_EQ(Join(navigator.GetSequence()), "1,3,10,11");
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageProgress);
  navigator.SetWizardMode(kModeStartOnly);
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageStart);

  navigator.SetSinglePage(kPageProgress);
  EXPECT_EQ(Join(navigator.GetSequence()), "10");
}

TEST(PageNavigatorTest, AddAndRemovePages) {
  PageNavigator navigator(nullptr);
  navigator.SetWizardMode(kModeInstall);  // 1,3,5,7,10,11 without facts
  navigator.GoToPage(kPageDestination);
  navigator.AddPage(kPageRedist);  // right after the current page
  EXPECT_EQ(Join(navigator.GetSequence()), "1,3,5,7,9,10,11");
  navigator.AddPage(kPageRedist);  // already there
  EXPECT_EQ(Join(navigator.GetSequence()), "1,3,5,7,9,10,11");
  navigator.RemovePage(kPageLicense);  // absent
  EXPECT_EQ(Join(navigator.GetSequence()), "1,3,5,7,9,10,11");
  navigator.RemovePage(kPageRedist);
  EXPECT_EQ(Join(navigator.GetSequence()), "1,3,5,7,10,11");
  // A page removed before the current one leaves the current page current.
  navigator.RemovePage(kPageWelcome);
  EXPECT_EQ(navigator.GetCurrentPageId(), kPageDestination);
}

TEST(PageNavigatorTest, StepTexts) {
  PageNavigator navigator(nullptr);
  navigator.SetWizardMode(kModeInstall);
  for (const int page : {kPageNewVersion, kPageLicense, kPageFeatures}) navigator.AddPage(page);
  // 1,8,4,2,3,5,7,10,11: nine pages; the third is step 2 of 8.
  EXPECT_EQ(navigator.GetStepText(), CQvsStringW());  // the start page shows none
  navigator.Next();
  navigator.Next();
  EXPECT_EQ(navigator.GetStepText(), CQvsStringW(u"2/8"));
  navigator.SetWizardMode(kModeMaintenance);
  navigator.GoToPage(kPageWelcome);
  EXPECT_EQ(navigator.GetStepText(), CQvsStringW(u"1"));
  navigator.SetWizardMode(kModeNewVersionDownload);
  navigator.GoToPage(kPageProgress);
  EXPECT_EQ(navigator.GetStepText(), CQvsStringW());
}

}  // namespace
}  // namespace instlogic
