// The checks before anything is chosen: the archive verified once per process, whether the run
// looks for updates, and what the run does with a newer build of the installer.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "HalAccessLocal.h"
#include "PrerequisiteChecks.h"
#include "TestPackage.h"
#include "testsupport.h"

using namespace instlogic;
namespace fs = std::filesystem;

namespace {

CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }

// Both entries are stored without compression, so the size given for each is the length of its
// data. The ASSERT leaves only this helper when it fails; the calling test goes on.
void WriteTwoEntryArchive(const fs::path& file) {
  const std::vector<uint8_t> a(4000, 'a'), b(12000, 'b');
  ASSERT_TRUE(testpackage::WriteArchive(file, {{u"A", kEntryStored, a, a.size()}, {u"B", kEntryStored, b, b.size()}}));
}

}  // namespace

// A pass counts for the whole process, so the order here is essential: the damaged archive has to
// be checked before the good one, or its check would be answered by the earlier pass.
TEST(ArchiveValidator, VerifiesOncePerProcessAndFailsOnDamage) {
  testsupport::TempDir dir;
  const Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  // A damaged entry fails, and does not count as verified.
  WriteTwoEntryArchive(dir / "bad.hjires");
  {
    // Opening for reading and writing keeps the content; with out alone the file would be emptied.
    // The new byte 'x' occurs in neither entry's data of 'a' and 'b', so it is sure to change what
    // it hits there.
    std::fstream f(dir / "bad.hjires", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(5000);
    f.put('x');
  }
  ResourceArchive bad(hal);
  int code = 0;
  // Open still succeeds on the damaged archive; the damage is found only when the validator reads
  // the entries.
  ASSERT_TRUE(bad.Open(W((dir / "bad.hjires").string()), &code));
  ArchiveValidator failing(bad);
  // An empty function is accepted here: progress reports are optional.
  EXPECT_FALSE(failing.Run({}));
  EXPECT_EQ(failing.GetState(), kValidationFailed);

  WriteTwoEntryArchive(dir / "good.hjires");
  ResourceArchive good(hal);
  ASSERT_TRUE(good.Open(W((dir / "good.hjires").string()), &code));
  ArchiveValidator validator(good);
  EXPECT_EQ(validator.GetState(), kValidationIdle);
  std::vector<int> percents;
  EXPECT_TRUE(validator.Run([&](int p) { percents.push_back(p); }));
  EXPECT_EQ(validator.GetState(), kValidationPassed);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // Progress may repeat a value but never falls, and a passed run ends with 100.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  // Later checks in this process do not read the archive again.
  ArchiveValidator again(bad);
  EXPECT_EQ(again.GetState(), kValidationPassedEarlier);
  EXPECT_TRUE(again.Run({}));
}

TEST(ArchiveValidator, PausesAndStops) {
  testsupport::TempDir dir;
  WriteTwoEntryArchive(dir / "p.hjires");
  ResourceArchive archive(std::make_shared<HalAccessWin32>());
  int code = 0;
  ASSERT_TRUE(archive.Open(W((dir / "p.hjires").string()), &code));
  ArchiveValidator validator(archive);
  // The callback counts on the worker thread while the test reads the count, hence the atomic. The
  // plain bool result is read only after join.
  std::atomic<int> calls{0};
  bool result = true;
  // Paused after the first entry, the validator waits until it is stopped.
  std::thread worker([&] { result = validator.Run([&](int) { if (calls++ == 0) validator.Pause(); }); });
  while (validator.GetState() != kValidationPaused) std::this_thread::yield();
  EXPECT_EQ(calls.load(), 1);
  validator.Stop();
  worker.join();
  // Stopped from the pause, Run returns false without another progress call, and the state stays
  // paused: an interrupted check is not reported as a failed one.
  EXPECT_FALSE(result);
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(validator.GetState(), kValidationPaused);
}

TEST(PrerequisiteChecks, WhetherUpdatesAreSearched) {
  InstallerOptions options;
  EXPECT_TRUE(ShouldSearchForUpdates(options, W("http://h/b.xml"), true));
  EXPECT_FALSE(ShouldSearchForUpdates(options, W(""), false));
  // The last argument matters only in this mode: with the same address, true prevents the search
  // and false allows it, while the default mode above searches with true.
  options.configMode = 1;  // use_config
  EXPECT_FALSE(ShouldSearchForUpdates(options, W("http://h/b.xml"), true));
  EXPECT_TRUE(ShouldSearchForUpdates(options, W("http://h/b.xml"), false));
  // Back to the default mode, so that searchUpdates alone is what turns the search off.
  options.configMode = 0;
  options.searchUpdates = false;  // no_update
  EXPECT_FALSE(ShouldSearchForUpdates(options, W("http://h/b.xml"), false));
}

TEST(PrerequisiteChecks, NewerInstallerBuildByUpdateMask) {
  // The offer is revision 500 for platform 5. Which bit of its mask counts depends on the run:
  // 0x01 for a first installation, 0x08 for an installed product, 0x02 for a features run, 0x04
  // for a new version and 0x20 for the web installer.
  UpdateBulletin bulletin;
  auto record = std::make_unique<EmptyInstallerRecord>();
  record->revision = 500;
  record->platform = 5;
  record->url = W("https://h/dl/small-setup.exe");
  bulletin.emptyInstallers.push_back(std::move(record));
  // The vector owns the record after the move; the reference lets each case set another mask on
  // the same offer.
  EmptyInstallerRecord& offered = *bulletin.emptyInstallers.back();

  struct Case {
    const char* what;
    int mask;
    InstallerUpdateRun run;
    bool considered, install, reported;
  };
  // A clear bit prevents only the installation: the offer is still considered and reported, as the
  // second case shows. The last three cases set all the low bits, so their refusal comes from the
  // run itself: 500 is not newer than 500, revision 0 means unknown, and a daily build is left
  // alone.
  const Case cases[] = {
      {"first installation", 0x01, {400, false, kUpdateNone, false, false}, true, true, true},
      {"installed product, bit clear", 0x01, {400, false, kUpdateNone, false, true}, true, false, true},
      {"installed product", 0x08, {400, false, kUpdateNone, false, true}, true, true, true},
      {"features run", 0x02, {400, false, kUpdateFeatures, false, true}, true, true, true},
      {"new version run", 0x04 | 0x40, {400, false, kUpdateNewVersion, false, true}, true, true, false},
      {"web installer", 0x20, {400, false, kUpdateNone, true, false}, true, true, true},
      {"not newer", 0xFF, {500, false, kUpdateNone, false, false}, false, false, false},
      {"own build unknown", 0xFF, {0, false, kUpdateNone, false, false}, false, false, false},
      {"daily build", 0xFF, {400, true, kUpdateNone, false, false}, false, false, false},
  };
  InstallerOptions options;
  for (const Case& c : cases) {
    offered.updateMask = c.mask;
    // A new decision for each case, so nothing from the case before can pass for a result.
    InstallerUpdateDecision decision;
    EXPECT_EQ(DecideInstallerUpdate(bulletin, 5, options, c.run, &decision), c.considered) << c.what;
    EXPECT_EQ(decision.install, c.install) << c.what;
    EXPECT_EQ(decision.reportFound, c.reported) << c.what;
  }
  offered.updateMask = 0x01 | 0x80 | 0x100;
  InstallerUpdateDecision decision;
  ASSERT_TRUE(DecideInstallerUpdate(bulletin, 5, options, {400, false, kUpdateNone, false, false}, &decision));
  EXPECT_TRUE(decision.askFirst);
  EXPECT_TRUE(decision.keepOriginal);
  // The local name is the file name of the address with the revision put before the extension:
  // small-setup.exe becomes small-setup_500.exe.
  EXPECT_EQ(decision.localName, CQvsStringW(u"small-setup_500.exe"));
  // The same run that was accepted for platform 5 finds nothing for platform 4, because the only
  // record is for platform 5.
  EXPECT_FALSE(DecideInstallerUpdate(bulletin, 4, options, {400, false, kUpdateNone, false, false}, &decision));
  // Daily builds only with check_installer_also_daily; never in these runs.
  options.checkInstallerAlsoDaily = true;
  EXPECT_TRUE(DecideInstallerUpdate(bulletin, 5, options, {400, true, kUpdateNone, false, false}, &decision));
  // Each option is set alone on fresh options, through a pointer to the member. The run is one
  // that was accepted above with the same mask, so the option is the only reason for the refusal.
  for (bool InstallerOptions::*flag : {&InstallerOptions::checkForUpdates, &InstallerOptions::uninstallMode, &InstallerOptions::emptyInstaller}) {
    InstallerOptions run;
    run.*flag = true;
    EXPECT_FALSE(DecideInstallerUpdate(bulletin, 5, run, {400, false, kUpdateNone, false, false}, &decision));
  }
}
