// Parallel packing: files deflated in blocks on several threads join into standard entries, in
// order, about as small as a one-piece deflate; a failing source never breaks the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fault_file_system.h"
#include "files.h"
#include "testsupport.h"
#include "zip_test_util.h"
#include "zip_adapt.h"
#include "zipper.h"

namespace jobfile {
namespace {

namespace fs = std::filesystem;
using ziptest::P;

// Survey-like text with some randomness, and incompressible bytes.
std::string Text(unsigned seed, size_t size) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size)
    text += std::to_string(random() % 100000) + "," + std::to_string(500000 + random() % 99999) + ".12" +
            (random() % 3 ? ",TOPO\n" : ",KERB\n");
  text.resize(size);
  return text;
}

std::string Noise(unsigned seed, size_t size) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Checks every entry with python's zipfile (CRC and content against the source files) and
// prints the names in order.
testsupport::ToolResult PythonCheck(const fs::path& archive, const fs::path& sources) {
  return ziptest::RunPython(
      "import sys, zipfile, os\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "    if not i.is_dir():\n"
      "        assert z.read(i) == open(os.path.join(sys.argv[2], i.filename), 'rb').read(), i.filename\n"
      "print(','.join(z.namelist()))\n",
      {archive.string(), sources.string()});
}

class ParallelPack : public ::testing::Test {
 protected:
  fs::path Source(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / "src" / name;
    fs::create_directories(path.parent_path());
    testsupport::WriteFile(path, content);
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(ParallelPack, BlocksOfManyThreadsMakeOneStandardArchiveInOrder) {
  // Block sizes around the sizes of the files: one block, exactly two, many, and a last
  // block of one byte.
  struct Case {
    size_t block;
    unsigned threads;
  };
  const std::vector<std::pair<std::string, std::string>> files = {
      {"big.csv", Text(1, 3'000'000)}, {"empty.txt", ""},        {"noise.jpg", Noise(2, 700'001)},
      {"two.csv", Text(3, 65536)},     {"odd.csv", Text(4, 32769)}, {"tiny.txt", "x"},
  };
  std::vector<ZipItem> items;
  for (const auto& [name, content] : files) items.push_back({P(Source(name, content)), platform::text::U16(name)});
  for (const Case c : {Case{32768, 1}, Case{32768, 4}, Case{131072, 8}, Case{1 << 22, 3}}) {
    SCOPED_TRACE("block " + std::to_string(c.block) + ", threads " + std::to_string(c.threads));
    const fs::path archive = dir_ / "out.zip";
    {
      std::vector<PackEntry> entries;
      for (const ZipItem& item : items) entries.push_back({item.file_path, platform::text::U8(item.entry_name), false});
      zipFile zip = zipOpenWide(P(archive).c_str(), 0);
      ASSERT_NE(zip, nullptr);
      PackCounts counts;
      const std::vector<bool> added = WriteEntriesInParallel(zip, entries, counts, {c.threads, c.block});
      ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
      EXPECT_EQ(added, std::vector<bool>(files.size(), true));
      EXPECT_EQ(counts.files_added, files.size());
    }
    const testsupport::ToolResult python = PythonCheck(archive, dir_ / "src");
    ASSERT_EQ(python.exit_code, 0) << python.output;
    EXPECT_EQ(python.output, "big.csv,empty.txt,noise.jpg,two.csv,odd.csv,tiny.txt\n");
    if (testsupport::HaveTool("unzip")) {
      const testsupport::ToolResult unzip = testsupport::RunTool({"unzip", "-tqq", archive.string()});
      EXPECT_EQ(unzip.exit_code, 0) << unzip.output;
    }
    fs::remove(archive);
  }
}

TEST_F(ParallelPack, ArchiveIsWithinOnePercentOfAOnePieceDeflate) {
  const fs::path big = Source("big.csv", Text(7, 6'000'000));
  const fs::path noise = Source("noise.bin", Noise(8, 1'000'000));
  const fs::path archive = dir_ / "ours.zip";
  CZipper zip;
  ASSERT_TRUE(zip.OpenArchive(P(archive), u""));
  EXPECT_EQ(zip.AddFiles({{P(big), u"big.csv"}, {P(noise), u"noise.bin"}}), (std::vector<bool>{true, true}));
  ASSERT_TRUE(zip.CloseArchive());
  // python's zipfile deflates each file in one piece at the same level.
  const fs::path theirs = dir_ / "theirs.zip";
  const testsupport::ToolResult made = ziptest::RunPython(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as z:\n"
      "    z.write(sys.argv[2], 'big.csv')\n"
      "    z.write(sys.argv[3], 'noise.bin')\n",
      {theirs.string(), big.string(), noise.string()});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  const double ratio = static_cast<double>(fs::file_size(archive)) / static_cast<double>(fs::file_size(theirs));
  std::printf("parallel archive %ju bytes, one-piece %ju bytes (ratio %.4f)\n", static_cast<uintmax_t>(fs::file_size(archive)),
              static_cast<uintmax_t>(fs::file_size(theirs)), ratio);
  EXPECT_LT(ratio, 1.01);
  EXPECT_GT(ratio, 0.99);
}

TEST_F(ParallelPack, FailingSourcesGiveFalseAndLeaveAValidArchive) {
  const fs::path good = Source("good.csv", Text(11, 200'000));
  const fs::path broken = Source("broken.csv", Text(12, 2'000'000));
  const fs::path archive = dir_ / "out.zip";
  std::vector<bool> added;
  {
    // The broken file's third read fails: its entry ends early.
    testsupport::FaultFileSystem faulty;
    faulty.Inject({testsupport::FsCall::kRead, 2, EIO, true, "broken.csv"});
    platform::files::ScopedFileSystem seam(faulty);
    CZipper zip;
    zip.SetThreads(4);
    ASSERT_TRUE(zip.OpenArchive(P(archive), u""));
    added = zip.AddFiles({{P(good), u"a.csv"}, {P(dir_ / "missing.csv"), u"m.csv"}, {P(broken), u"b.csv"},
                          {P(good), u"c.csv"}});
    ASSERT_TRUE(zip.CloseArchive());
  }
  EXPECT_EQ(added, (std::vector<bool>{true, false, false, true}));
  const testsupport::ToolResult python = ziptest::RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(','.join(z.namelist()), len(z.read('b.csv')))\n",
      {archive.string()});
  ASSERT_EQ(python.exit_code, 0) << python.output;
  // The missing file has no entry; the broken one holds the blocks read before the failure.
  EXPECT_EQ(python.output, "a.csv,b.csv,c.csv 262144\n");
}

}  // namespace
}  // namespace jobfile
