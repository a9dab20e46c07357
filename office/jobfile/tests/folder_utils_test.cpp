/*
 * Runs the folder helpers on a small real tree that is built anew in a temporary directory for
 * each test, then compares what is left on disk. Whole trees are compared as sets of relative
 * paths, so an extra file fails a test as much as a missing one. The dotted names in the tree show
 * where the helpers differ: copying and moving leave them behind, while sizes and filtered deletes
 * include them.
 */
#include "folder_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "testsupport.h"
#include "zip_test_util.h"

namespace jobfile {
namespace {

namespace fs = std::filesystem;
using ziptest::P;

// A missing root and an empty one both give an empty set, so callers cannot tell the two apart.
std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> names;
  if (!fs::exists(root)) return names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(fs::relative(e.path(), root).string());
  return names;
}

class FolderUtils : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "src" / "sub" / "deep");
    fs::create_directories(dir_ / "src" / ".git");
    testsupport::WriteFile(dir_ / "src" / "a.txt", "aaaa");
    testsupport::WriteFile(dir_ / "src" / "b.DAT", "bb");
    testsupport::WriteFile(dir_ / "src" / ".dot.txt", "hidden");
    testsupport::WriteFile(dir_ / "src" / "sub" / "c.txt", "c");
    testsupport::WriteFile(dir_ / "src" / "sub" / "deep" / "d.dat", "dddddddd");
  }
  std::u16string Path(const char* name) const { return P(dir_ / name); }
  testsupport::TempDir dir_;
};

TEST_F(FolderUtils, MatchesFiltersLikeWindows) {
  struct Case {
    const char16_t* name;
    const char16_t* pattern;
    bool match;
  };
  // The name x without a dot still matches * and noext matches *.*, a question mark stands for
  // exactly one character, and case is ignored beyond ASCII too.
  const Case cases[] = {{u"a.txt", u"*.txt", true}, {u"a.TXT", u"*.txt", true},       {u"a.txt.bak", u"*.txt", false},
                        {u"noext", u"*.*", true},   {u"ab.c", u"a?.c", true},         {u"abc.c", u"a?.c", false},
                        {u"x", u"*", true},         {u"\u00C4.t", u"\u00E4.*", true}, {u"a.txt", u"b*", false}};
  for (const Case& c : cases) EXPECT_EQ(MatchesFileFilter(c.name, c.pattern), c.match) << platform::text::U8(c.name);
}

TEST_F(FolderUtils, CopyWithAndWithoutFilter) {
  ASSERT_TRUE(CopyFolder(Path("src"), Path("all/x"), true, nullptr));
  EXPECT_EQ(TreeOf(dir_ / "all" / "x"),
            (std::set<std::string>{"a.txt", "b.DAT", "sub", "sub/c.txt", "sub/deep", "sub/deep/d.dat"}));
  // The filter applies to files: b.DAT matches despite its case, and sub appears although its own
  // c.txt does not match.
  ASSERT_TRUE(CopyFolder(Path("src"), Path("dat"), true, u"*.dat"));
  EXPECT_EQ(TreeOf(dir_ / "dat"), (std::set<std::string>{"b.DAT", "sub", "sub/deep", "sub/deep/d.dat"}));
  ASSERT_TRUE(CopyFolder(Path("src"), Path("flat"), false, nullptr));
  EXPECT_EQ(TreeOf(dir_ / "flat"), (std::set<std::string>{"a.txt", "b.DAT"}));
  EXPECT_FALSE(CopyFolder(Path("missing"), Path("m"), true, nullptr));

  // The flag is set before the call, so nothing may be copied at all.
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(CopyFolder(Path("src"), Path("cancelled"), true, nullptr, &cancel));
  EXPECT_TRUE(TreeOf(dir_ / "cancelled").empty());
}

TEST_F(FolderUtils, SizesAndPumping) {
  static int pumped = 0;
  SetFolderMessagePump([] { ++pumped; });
  // The sum is 21 and includes the 6 bytes of .dot.txt.
  EXPECT_EQ(GetFolderSize(Path("src"), true, nullptr, nullptr, true), 4 + 2 + 6 + 1 + 8);
  EXPECT_GT(pumped, 0);
  // The pump stays installed after a call, so it is removed before the remaining checks.
  SetFolderMessagePump(nullptr);
  EXPECT_EQ(GetFolderSize(Path("src"), false, u"*.txt"), 4 + 6);
  EXPECT_EQ(GetFolderSize(Path("src"), true, u"*.dat"), 2 + 8);
  EXPECT_EQ(GetFolderSize(Path("src/a.txt"), true, nullptr), 0);
  std::atomic<bool> cancel{true};
  // A cancelled count gives -1, which differs from the 0 for a path that is not a folder.
  EXPECT_EQ(GetFolderSize(Path("src"), true, nullptr, &cancel), -1);

  EXPECT_EQ(GetFileSizeOf(Path("src/sub/deep/d.dat")), 8);
  EXPECT_EQ(GetFileSizeOf(Path("src/none")), 0);
  EXPECT_EQ(GetFileModifyTime(Path("src/sub")), 0);
  EXPECT_EQ(GetFileModifyTime(Path("src/none")), 0);
  // Moves the time back 172800 seconds; the check below allows 5 seconds for rounding.
  fs::last_write_time(dir_ / "src" / "a.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
  const int64_t old = GetFileModifyTime(Path("src/a.txt"));
  EXPECT_TRUE(TouchFile(Path("src/a.txt")));
  EXPECT_GE(GetFileModifyTime(Path("src/a.txt")) - old, 48 * 3600 - 5);
}

TEST_F(FolderUtils, DeleteAndMove) {
  ASSERT_TRUE(DeleteFolderContents(Path("src"), true, u"*.txt"));
  EXPECT_EQ(TreeOf(dir_ / "src"), (std::set<std::string>{"b.DAT", ".git", "sub", "sub/deep", "sub/deep/d.dat"}));

  // Each step works on what the one before left. The .git folder is still in the source here, does
  // not arrive in the target, and is gone from the source afterwards.
  ASSERT_TRUE(MoveFolder(Path("src"), Path("moved"), true, nullptr));
  EXPECT_EQ(TreeOf(dir_ / "moved"), (std::set<std::string>{"b.DAT", "sub", "sub/deep", "sub/deep/d.dat"}));
  EXPECT_TRUE(TreeOf(dir_ / "src").empty()) << "the source folder is emptied";

  ASSERT_TRUE(DeleteFolder(Path("moved")));
  EXPECT_FALSE(fs::exists(dir_ / "moved"));
  EXPECT_TRUE(DeleteFolder(Path("moved"))) << "a missing folder counts as deleted";
}

}  // namespace
}  // namespace jobfile
