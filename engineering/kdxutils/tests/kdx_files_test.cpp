/*
 * Tests the job-file helpers and the image-type lookup against real files in a temporary folder.
 * The fixture builds its inputs from outside the tested code: compound files through the storage
 * API and zip archives through a Python process. The first test then reads versions and prepares
 * files for opening, and the second checks folder naming, extension changes and existence checks.
 * The image-type test works on path strings alone and needs no fixture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kdx_files.h"
#include "storage.h"
#include "testsupport.h"
#include "utf.h"

namespace kdx {
namespace {

namespace stg = platform::storage;
using platform::text::U16;
using platform::text::U8;

// googletest builds a new fixture object for each TEST_F, so files made by one test are not there
// in the next.
class KdxFilesTest : public ::testing::Test {
 protected:
  std::u16string P(const std::string& name) const { return U16((dir_ / name).string()); }

  // A compound job file whose "Version" stream holds `version` (none when `version` is 0).
  void MakeJob(const std::string& name, uint32_t version) {
    stg::StoragePtr root;
    std::u16string path = P(name);
    // A failed ASSERT returns from this helper only; the calling test carries on and fails again
    // at its own checks.
    ASSERT_EQ(stg::StgCreateDocfile(path.c_str(), stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root),
              stg::S_OK);
    // Leaves a valid compound file with no "Version" stream, a different case from a file that is
    // not compound at all.
    if (version == 0) return;
    stg::StreamPtr stream;
    ASSERT_EQ(root->CreateStream(u"Version", stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &stream),
              stg::S_OK);
    // Low byte first whatever the host's byte order: 0x20005 is stored as 05 00 02 00.
    uint8_t bytes[4] = {uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24)};
    ASSERT_EQ(stream->Write(bytes, 4, nullptr), stg::S_OK);
  }

  // A job archive made by python's zipfile holding `entry` from the file `job`.
  void MakeArchive(const std::string& name, const std::string& job, const std::string& entry) {
    // Paths go in as arguments, so they need no quoting inside the script. An empty `job` becomes
    // an empty argument, which Python treats as false: the archive then holds HXO.db but no job.
    auto result = testsupport::RunTool({"/usr/bin/python3", "-c",
                                        "import sys,zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                                        "  z.writestr('HXO.db','x')\n"
                                        "  if sys.argv[2]: z.write(sys.argv[2], sys.argv[3])\n",
                                        (dir_ / name).string(), job.empty() ? "" : (dir_ / job).string(), entry});
    ASSERT_EQ(result.exit_code, 0) << result.output;
  }

  testsupport::TempDir dir_;
};

TEST_F(KdxFilesTest, JobVersionsOfFilesAndArchives) {
  MakeJob("v2.kdx6", 0x20005);
  MakeJob("v30.kdx6", 0x30000);
  MakeJob("v31.kdx6", 0x30001);
  MakeJob("v32.kdx6", 0x30002);
  MakeJob("current.kdx6", 0x80002);
  MakeJob("newer.kdx6", 0x90000);
  MakeJob("noversion.kdx6", 0);
  testsupport::WriteFile(dir_ / "text.kdx6", "not a job");
  // The entry's extension differs from that of the file it is made from, while the expected
  // version stays 31, the one stored inside.
  MakeArchive("job.rvp", "v31.kdx6", "Bridge.kdx11");
  MakeArchive("empty.rvp", "", "");
  // A stored version maps to a short code: 0x20005 gives 2, 0x30001 gives 31 and 0x30002 gives 3,
  // while 0x80002 comes back whole. The negative results are 0x30000 (-1) and 0x90000 (-2). Zero
  // covers a missing stream, a file of another kind, a missing file and an archive without a job.
  struct Case {
    const char* file;
    int version;
  } cases[] = {{"v2.kdx6", 2},      {"v30.kdx6", -1},      {"v31.kdx6", 31},  {"v32.kdx6", 3},
               {"current.kdx6", 0x80002}, {"newer.kdx6", -2}, {"noversion.kdx6", 0}, {"text.kdx6", 0},
               {"missing.kdx6", 0}, {"job.rvp", 31},       {"empty.rvp", 0}};
  for (const Case& c : cases) EXPECT_EQ(GetVersionJob(P(c.file)), c.version) << c.file;

  EXPECT_TRUE(IsArchiveFile(P("job.rvp")));
  EXPECT_FALSE(IsArchiveFile(P("current.kdx6")));
  EXPECT_FALSE(IsArchiveFile(P("missing.rvp")));

  std::vector<std::u16string> temp;
  std::u16string prepared;
  // A plain job is used where it lies: same path, and nothing added to the temporary list.
  ASSERT_TRUE(PrepareJobFile(P("current.kdx6"), temp, prepared));
  EXPECT_EQ(prepared, P("current.kdx6"));
  EXPECT_TRUE(temp.empty());
  // For an archive, `prepared` names an extracted copy, and the same path is added to `temp` so
  // that the caller can delete it later.
  ASSERT_TRUE(PrepareJobFile(P("job.rvp"), temp, prepared));
  ASSERT_EQ(temp.size(), 1u);
  EXPECT_EQ(temp[0], prepared);
  EXPECT_EQ(GetVersionJob(prepared), 31);
  std::filesystem::remove(U8(prepared));
  EXPECT_FALSE(PrepareJobFile(P("empty.rvp"), temp, prepared));
  EXPECT_FALSE(PrepareJobFile(P("text.kdx6"), temp, prepared));
}

TEST_F(KdxFilesTest, UniqueFoldersAndExtensions) {
  std::u16string first, second;
  ASSERT_TRUE(CreateUniqueDirectory(P(""), u"$HXO", first, u"C:\\jobs\\../My Job.kdx6"));
  // The same arguments again: the folder ending in _1 now exists, so the number moves on to 2.
  ASSERT_TRUE(CreateUniqueDirectory(P(""), u"$HXO", second, u"C:\\jobs\\../My Job.kdx6"));
  EXPECT_NE(first, second);
  EXPECT_EQ(first, P("$HXOMy_Job_1/"));
  EXPECT_EQ(second, P("$HXOMy_Job_2/"));
  struct stat st {};
  ASSERT_EQ(::stat(U8(first).c_str(), &st), 0);
  // The mask drops the file-type bits; what remains must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::u16string untitled;
  ASSERT_TRUE(CreateUniqueDirectory(P(""), u"$HXO", untitled, u""));
  EXPECT_EQ(untitled, P("$HXOUntitled_1/"));
  EXPECT_FALSE(CreateUniqueDirectory(P("missing"), u"$HXO", untitled, u"job"));

  // Only a dot in the last path component starts an extension, so "/j.d/noext" gains one instead
  // of losing ".d/noext". The new extension works with or without its dot, and an empty one strips
  // the old.
  struct Case {
    std::u16string path, extension, expected;
  } cases[] = {
      {u"C:\\jobs\\a.kdx6", u".kdxi", u"C:\\jobs\\a.kdxi"}, {u"/j/a.b.kdx6", u"kdxi", u"/j/a.b.kdxi"},
      {u"/j.d/noext", u".kdxi", u"/j.d/noext.kdxi"},         {u"/j/a.kdx6", u"", u"/j/a"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(ChangeFileExtension(c.path, c.extension)), U8(c.expected));
  EXPECT_TRUE(IsFileExisting(P("")));
  // Also shows that the refused call above did not create the absent parent folder.
  EXPECT_FALSE(IsFileExisting(P("missing")));
  EXPECT_FALSE(IsFileExisting(u""));
}

}  // namespace
}  // namespace kdx

namespace kdx {
namespace {

// A dot in a folder name does not count: "/pictures.png/readme" gives 0, as does a path with no
// extension.
TEST(ImageFileType, IsTakenFromTheExtensionInAnyCase) {
  const struct {
    const char16_t* path;
    int kind;
  } cases[] = {{u"/a/site.BMP", 1}, {u"photo.jpeg", 2}, {u"photo.Jpg", 2}, {u"map.png", 3}, {u"x.gif", 4},
               {u"scan.TIFF", 5}, {u"points.txt", 0}, {u"/pictures.png/readme", 0}, {u"noext", 0}, {u"", 0}};
  for (const auto& c : cases) EXPECT_EQ(GetImageFileType(c.path), c.kind) << platform::text::U8(c.path);
}

}  // namespace
}  // namespace kdx
