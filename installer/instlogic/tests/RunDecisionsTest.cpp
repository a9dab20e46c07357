// The decisions of a run over an installed product: which installed record a package feature
// replaces, what is installed and removed, and how earlier installations' uninstallers run.
#include <gtest/gtest.h>

#include <filesystem>

#include "HalAccessLocal.h"
#include "PreviousInstallation.h"
#include "RunDecisions.h"
#include "UninstallPermission.h"
#include "testsupport.h"

using namespace instlogic;

namespace {

CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }

Ref<Feature> MakeFeature(const std::string& name, const std::string& version, const std::string& digest = "",
                         int64_t timestamp = 0) {
  auto f = std::make_shared<Feature>();
  f->SetName(W(name));
  f->SetVersion(W(version));
  f->SetDigest(W(digest));
  f->SetTimestamp(timestamp);
  return f;
}

std::vector<std::string> Names(const std::vector<Ref<Feature>>& list) {
  std::vector<std::string> names;
  for (const Ref<Feature>& f : list) names.emplace_back(CQvsStringA(f->GetPlainName().c_str(), 65001u).c_str());
  return names;
}

}  // namespace

TEST(RunDecisionsTest, FeatureRecordComparison) {
  struct Case {
    int kind;
    std::string oldVersion, newVersion, oldDigest, newDigest;
    int64_t oldTime, newTime;
    bool filesMissing;
    bool replaces;
  } cases[] = {
      {kCompareSameVersion, "1.0", "1.0", "aa", "aa", 1, 9, false, false},   // unchanged digest
      {kCompareSameVersion, "1.0", "1.0", "aa", "bb", 1, 9, false, true},    // newer content
      {kCompareSameVersion, "1.0", "1.0", "aa", "bb", 9, 1, false, false},   // older content
      {kCompareSameVersion, "1.0", "1.0", "aa", "bb", 1, 9, true, false},    // new files missing
      {kCompareOtherVersion, "1.0", "2.0", "aa", "aa", 0, 0, false, true},   // version changed
      {kCompareUpdateScan, "1.0", "2.0", "aa", "aa", 0, 0, false, false},    // version alone in the scan
      {kCompareUpdateScan, "", "2.0", "aa", "aa", 0, 0, false, true},        // installed had no version
      {kCompareOtherVersion, "1.0", "", "aa", "bb", 0, 9, false, false},     // the new one has none
      {kCompareSameVersion, "", "", "", "", 0, 0, false, false},             // nothing to tell apart
  };
  for (const Case& c : cases) {
    const Ref<Feature> installed = MakeFeature("Core", c.oldVersion, c.oldDigest, c.oldTime);
    const Ref<Feature> fresh = MakeFeature("Core", c.newVersion, c.newDigest, c.newTime);
    fresh->SetFilesMissing(c.filesMissing);
    EXPECT_EQ(CompareFeatureRecords(c.kind, *installed, *fresh), c.replaces)
        << c.kind << " " << c.oldVersion << "->" << c.newVersion << " " << c.oldDigest << "->" << c.newDigest;
  }
}

TEST(RunDecisionsTest, FeatureChangesByRunKind) {
  InstalledLog log;
  log.AddFeature(MakeFeature("Core", "1.0", "aa"));
  log.AddFeature(MakeFeature("Tools", "1.0", "aa"));
  const std::vector<Ref<Feature>> same = {MakeFeature("Core", "1.0", "aa"), MakeFeature("Tools", "1.0", "aa")};
  const std::vector<Ref<Feature>> next = {MakeFeature("Core", "2.0", "bb"), MakeFeature("Extras", "2.0", "bb")};

  // Unchanged features stay as they are, unless earlier installations are being removed.
  FeatureChanges c = ComputeFeatureChanges(false, 0, same, log, false);
  EXPECT_TRUE(c.install.empty());
  EXPECT_TRUE(c.remove.empty());
  c = ComputeFeatureChanges(false, 0, same, log, true);
  EXPECT_EQ(Names(c.install), (std::vector<std::string>{"Core", "Tools"}));
  EXPECT_EQ(Names(c.remove), (std::vector<std::string>{"Core", "Tools"}));

  // Repair removes and installs every installed feature.
  c = ComputeFeatureChanges(true, 0, same, log, false);
  EXPECT_EQ(Names(c.install), (std::vector<std::string>{"Core", "Tools"}));
  EXPECT_EQ(Names(c.remove), (std::vector<std::string>{"Core", "Tools"}));

  // An upgrade: the selection for a run without a user keeps what the package still has and
  // adds its new defaults; the feature the package dropped goes.
  const std::vector<Ref<Feature>> selected = SelectForInstalledProduct(-1, next, next, log);
  EXPECT_EQ(Names(selected), (std::vector<std::string>{"Core", "Extras"}));
  c = ComputeFeatureChanges(false, -1, selected, log, false);
  EXPECT_EQ(Names(c.install), (std::vector<std::string>{"Core", "Extras"}));
  EXPECT_EQ(Names(c.remove), (std::vector<std::string>{"Core", "Tools"}));
  // The same version never adds a feature the user did not have.
  EXPECT_EQ(Names(SelectForInstalledProduct(0, next, next, log)), (std::vector<std::string>{"Core"}));
}

TEST(RunDecisionsTest, MissingFilesMarkTheirFeatureBroken) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "present.txt", "x");
  const Ref<Feature> f = MakeFeature("Core", "1.0");
  f->ClearContent();
  // The record's tree starts below the root: "/<dir parts>/file".
  Ref<FolderNode> parent;
  for (const auto& part : std::filesystem::path(dir.path()).relative_path()) {
    auto folder = std::make_shared<FolderNode>(W(part.string()));
    if (parent) parent->AddChild(folder);
    else f->AddRootFolder(folder);
    parent = folder;
  }
  parent->AddChild(std::make_shared<FileNode>(W("present.txt")));
  auto optional = std::make_shared<FileNode>(W("optional.txt"));
  optional->SetFlags(0x2);
  parent->AddChild(optional);
  parent->AddChild(std::make_shared<FileNode>(W("gone.txt")));
  InstalledLog log;
  log.AddFeature(f);
  log.AddFeature(MakeFeature("Tools", "1.0"));
  HalAccessWin32 hal;
  std::vector<CQvsStringW> missing;
  std::set<std::u16string> broken;
  CheckInstalledFiles(log, hal, &missing, &broken);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(std::string(CQvsStringA(missing[0].c_str(), 65001u).c_str()), (dir / "gone.txt").string());
  EXPECT_EQ(broken, (std::set<std::u16string>{u"Core"}));
}

TEST(RunDecisionsTest, CommandLinePrograms) {
  const std::pair<std::string, std::string> cases[] = {
      {"  ", ""},
      {"\"C:\\Program Files\\Old\\un.exe\" /s", "C:\\Program Files\\Old\\un.exe"},
      {"  un.exe /s", "un.exe"},
      {"\"unterminated path", "unterminated path"},
  };
  for (const auto& [line, program] : cases) {
    EXPECT_EQ(std::string(CQvsStringA(CommandLineProgram(W(line)).c_str(), 65001u).c_str()), program) << line;
  }
  EXPECT_EQ(FindFirstExeName({W("readme.txt"), W("a.exe"), W("b.exe")}), W("a.exe"));
  EXPECT_TRUE(FindFirstExeName({W("exe"), W("x.exe.txt")}).IsEmpty());
}

TEST(RunDecisionsTest, UninstallersRunFromArgumentListsAndTheirExitCodeDecides) {
  testsupport::TempDir dir;
  const std::string marker = (dir / "args").string();
  // A path with a blank and a quote must reach the uninstaller as one argument.
  const std::u16string odd = u"/tmp/a b\"c; rm -rf x";
  struct Case {
    std::string script;
    int result;
  } cases[] = {
      {"printf '%s\\n' \"$@\" > '" + marker + "'; exit 0", kRemoved},
      {"exit 3", kRemovalFailed},
  };
  for (const Case& c : cases) {
    UninstallerRun run(W("Old"), {u"/bin/sh", u"-c", std::u16string(W(c.script).View()), u"sh", odd, u"/s"});
    EXPECT_EQ(run.Remove(nullptr), c.result) << c.script;
  }
  EXPECT_EQ(testsupport::ReadFile(marker), "/tmp/a b\"c; rm -rf x\n/s\n");
  UninstallerRun missing(W("Old"), {u"/nonexistent/uninstall"});
  EXPECT_EQ(missing.Remove(nullptr), kRemovalFailed);
  // A cancel request ends the wait; the uninstaller is left running.
  UninstallerRun slow(W("Old"), {u"/bin/sh", u"-c", u"sleep 5"});
  EXPECT_EQ(slow.Remove([] { return true; }), kRemovalCancelled);
}

TEST(RunDecisionsTest, ANewerInstallersKeptCopyAnswersAboutItsRemoval) {
  testsupport::TempDir dir;
  const CQvsStringW folder = W(dir.path().string());
  const auto kept = dir / "setup.exe";
  const VersionNumber newer(W("3.1"));
  // Not newer than this installer: nobody is asked.
  EXPECT_EQ(QueryUninstallPermission(VersionNumber(W("3.0")), folder), 1);
  // A newer installer that is missing or never answers leaves 3.
  EXPECT_EQ(QueryUninstallPermission(newer, folder), 3);
  testsupport::WriteFile(kept, "#!/bin/sh\nexec sleep 5\n");
  std::filesystem::permissions(kept, std::filesystem::perms::owner_all);
  EXPECT_EQ(QueryUninstallPermission(newer, folder, 200), 3);
  for (const int code : {0, 1, 2, 3, 7}) {
    testsupport::WriteFile(kept, "#!/bin/sh\n[ \"$1 $2\" = 'query_min_ver_for_uninst 3.0' ] || exit 9\nexit " + std::to_string(code) + "\n");
    EXPECT_EQ(QueryUninstallPermission(newer, folder), code >= 1 && code <= 3 ? code : 3) << code;
  }
}

TEST(RunDecisionsTest, FeaturesOfOtherPlatformsAreDroppedWithTheirChildren) {
  auto root = MakeFeature("Feature", "");
  auto core = MakeFeature("Core", "1.0");
  auto mobile = MakeFeature("Mobile", "1.0");
  mobile->SetPlatforms(0x4);
  auto mobileHelp = MakeFeature("Help", "1.0");
  mobile->AddChild(mobileHelp);
  auto both = MakeFeature("Both", "1.0");
  both->SetPlatforms(0x3);
  auto other = MakeFeature("Other", "1.0");
  other->SetPlatforms(0x2);
  core->AddChild(both);
  core->AddChild(other);
  root->AddChild(core);
  root->AddChild(mobile);
  const std::vector<CQvsStringW> dropped = DropOtherPlatformFeatures(*root, 0x1);
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(Names(std::vector<Ref<Feature>>{root->GetChild(0)}), std::vector<std::string>{"Core"});
  EXPECT_EQ(root->GetChildCount(), 1);
  ASSERT_EQ(core->GetChildCount(), 1);
  EXPECT_EQ(core->GetChild(0), both);
}
