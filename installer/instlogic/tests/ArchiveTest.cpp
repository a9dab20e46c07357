// The installer archive: our writer and reader agree, outside LZMA tools' streams are read in
// both size forms, and damaged archives and entries fail clearly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Adler32.h"
#include "ArchiveWriter.h"
#include "EntryDecoders.h"
#include "HalAccessLocal.h"
#include "ResourceArchive.h"
#include "TestPackage.h"
#include "testsupport.h"

using namespace instlogic;
using testpackage::Entry;

namespace {

// 65001 is the UTF-8 code page.
CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Repeatable text that compresses well without being uniform: the numbers run 0, 919, 838 and so
// on. Whole lines are added until the size is reached, then the last one is cut to fit.
std::string Sample(size_t size) {
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the survey\n";
  s.resize(size);
  return s;
}

// hal is declared before archive because members are initialised in that order and the archive is
// built from it.
struct Opened {
  Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  ResourceArchive archive{hal};
  int code = -1;
  bool ok = false;
  explicit Opened(const std::filesystem::path& file) { ok = archive.Open(W(file.string()), &code); }
};

// Overwrites four bytes in place, lowest first: 0x80 becomes 80 00 00 00. The string must already
// reach that far.
void PutLe32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void PutLe64(std::string& bytes, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
uint64_t Le64(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  // Starts at the highest byte and shifts the rest in. The cast to uint8_t matters: a negative
  // char would otherwise set all upper bits.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

// Recomputes the trailer's checksum after a deliberate change, so that only the change shows.
void Reseal(std::string& bytes) {
  // The trailer is the last 48 bytes; offset 24 holds the directory's position, 32 its size and 40
  // the checksum.
  const size_t trailer = bytes.size() - 48;
  const uint64_t dirOffset = Le64(bytes, trailer + 24);
  const uint64_t dirSize = Le64(bytes, trailer + 32);
  Adler32 sum;
  // The directory lies directly before the trailer, so its size plus 40 covers the directory and
  // the trailer up to, but not including, the checksum field.
  sum.Update(static_cast<uint32_t>(dirSize + 40), bytes.data() + dirOffset);
  PutLe32(bytes, trailer + 40, sum.Finish());
}

}  // namespace

TEST(ArchiveTest, WriterAndReaderAgreeOnEveryKind) {
  testsupport::TempDir dir;
  const std::string text = Sample(200000);
  const std::vector<uint8_t> data = Bytes(text);
  std::vector<Entry> entries = {
      {u"InstallerInfo", kEntryStored, Bytes("<x/>"), 4},
      {u"Data", kEntryLzma, testpackage::EncodeLzmaAlone(data, true), data.size()},
      {u"Unknown", kEntryLzma, testpackage::EncodeLzmaAlone(data, false), data.size()},
      {u"Deflated", kEntryZlib, testpackage::EncodeZlib(data), data.size()},
      {u"Empty", kEntryStored, {}, 0},
  };
  // The leading program bytes show that the archive is found from the file's end and that entry
  // positions allow for what stands before it.
  ASSERT_TRUE(testpackage::WriteArchive(dir / "setup.hjires", entries, "MZ-program-image"));
  Opened a(dir / "setup.hjires");
  ASSERT_TRUE(a.ok) << a.code;
  EXPECT_EQ(a.archive.GetEntryCount(), 5);
  EXPECT_EQ(a.archive.FindEntry(u"data"), -1);  // names compare with case
  for (const char16_t* name : {u"Data", u"Unknown", u"Deflated"}) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(a.archive.ReadEntryToBuffer(name, &out));
    // Stream with size, stream without size and zlib data all have to give the same 200000 bytes.
    EXPECT_EQ(out, data);
    int code = -1;
    EXPECT_TRUE(a.archive.VerifyEntry(name, &code)) << code;
  }
  std::vector<uint8_t> out;
  EXPECT_TRUE(a.archive.ReadEntryToBuffer(u"InstallerInfo", &out));
  EXPECT_EQ(out, Bytes("<x/>"));
  // The writer gives an empty entry 0x00010000, the range checksum 0: both verify.
  int code = -1;
  EXPECT_EQ(a.archive.GetEntry(4).checksum, 0x00010000u);
  EXPECT_TRUE(a.archive.VerifyEntry(u"Empty", &code));
  EXPECT_FALSE(a.archive.VerifyEntry(u"None", &code));
  // A name that does not exist has its own code, distinct from a checksum failure.
  EXPECT_EQ(code, kArchiveNoEntry);
  uint64_t content = 0;
  uint32_t kind = 0;
  EXPECT_TRUE(a.archive.ReadEntryStoredToBuffer(u"Data", &out, &content, &kind));
  // The stored form comes back still compressed, together with the unpacked size and the kind a
  // caller needs to decode it later.
  EXPECT_EQ(out, entries[1].stored);
  EXPECT_EQ(content, data.size());
  EXPECT_EQ(kind, kEntryLzma);
  testsupport::SaveArtifact(dir / "setup.hjires");

  // An archive without entries is its trailer alone.
  ASSERT_TRUE(testpackage::WriteArchive(dir / "empty.hjires", {}));
  EXPECT_EQ(std::filesystem::file_size(dir / "empty.hjires"), 48u);
  Opened e(dir / "empty.hjires");
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(e.archive.GetEntryCount(), 0);
}

TEST(ArchiveTest, ReadsStreamsOfOutsideLzmaTools) {
  if (!testsupport::HaveTool("xz") || !testsupport::HaveTool("python3")) GTEST_SKIP() << "xz or python3 missing";
  testsupport::TempDir dir;
  // The added bytes are UTF-8 for two accented letters around a "t", so the text is 300005 bytes
  // long and not pure ASCII.
  const std::string text = Sample(300000) + "\xC3\xA9t\xC3\xA9";
  testsupport::WriteFile(dir / "plain.txt", text);
  // -k keeps plain.txt, which the Python step still has to read.
  ASSERT_EQ(testsupport::RunTool({"xz", "--format=lzma", "-k", "-6", (dir / "plain.txt").string()}).exit_code, 0);
  ASSERT_EQ(testsupport::RunTool({"python3", "-c",
                                  "import lzma,sys; d=open(sys.argv[1],'rb').read();"
                                  "open(sys.argv[2],'wb').write(lzma.compress(d, format=lzma.FORMAT_ALONE))",
                                  (dir / "plain.txt").string(), (dir / "py.lzma").string()})
                .exit_code,
            0);
  std::vector<Entry> entries;
  for (const char* file : {"plain.txt.lzma", "py.lzma"}) {
    const std::string unknown = testsupport::ReadFile(dir / file);
    // An LZMA-alone header has 13 bytes: one of properties, four of dictionary size and eight of
    // content size, which therefore starts at offset 5.
    ASSERT_GE(unknown.size(), 13u);
    ASSERT_EQ(Le64(unknown, 5), ~uint64_t{0});  // both tools write the unknown-size form
    std::string known = unknown;
    // Only the header changes, so the stream still ends with its end marker; the reader has to
    // accept a marker after the announced size.
    PutLe64(known, 5, text.size());  // the same stream with its size in the header
    const std::u16string name(file, file + std::strlen(file));
    entries.push_back({name + u"-unknown", kEntryLzma, Bytes(unknown), text.size()});
    entries.push_back({name + u"-known", kEntryLzma, Bytes(known), text.size()});
  }
  ASSERT_TRUE(testpackage::WriteArchive(dir / "tools.hjires", entries));
  Opened a(dir / "tools.hjires");
  ASSERT_TRUE(a.ok);
  for (const Entry& e : entries) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(a.archive.ReadEntryToBuffer(CQvsStringW(e.name.c_str(), static_cast<int>(e.name.size())), &out))
        << testpackage::Utf8(e.name);
    EXPECT_EQ(out, Bytes(text)) << testpackage::Utf8(e.name);
  }
  // And xz reads what our encoder writes in the unknown-size form.
  const std::vector<uint8_t> ours = testpackage::EncodeLzmaAlone(Bytes(text), false);
  testsupport::WriteFile(dir / "ours.lzma", std::string(ours.begin(), ours.end()));
  const auto r = testsupport::RunTool({"xz", "-dc", "--format=lzma", (dir / "ours.lzma").string()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, text);
}

// Each case changes a copy of one good archive. Those that call Reseal have a valid checksum
// again, so they reach the structural checks and give kArchiveDamaged; changes left unsealed
// already fail as kArchiveChecksum. In the longer-directory case the inserted byte moves the
// trailer up by one, hence the extra 1 in its offset.
TEST(ArchiveTest, DamagedArchivesFailWithTheirCode) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> data = Bytes(Sample(5000));
  ASSERT_TRUE(testpackage::WriteArchive(dir / "good", {{u"Data", kEntryLzma, testpackage::EncodeLzmaAlone(data, true), data.size()},
                                                       {u"Info", kEntryStored, Bytes("info"), 4}}));
  const std::string good = testsupport::ReadFile(dir / "good");
  const size_t trailer = good.size() - 48;
  const size_t dirOffset = static_cast<size_t>(Le64(good, trailer + 24));
  struct Case {
    const char* what;
    std::function<std::string(std::string)> change;
    int code;
  } cases[] = {
      {"missing file", nullptr, kArchiveCannotOpen},
      {"truncated", [](std::string b) { return b.substr(0, b.size() - 10); }, kArchiveDamaged},
      {"a byte in the directory", [&](std::string b) { b[dirOffset + 3] ^= 1; return b; }, kArchiveChecksum},
      {"a byte of the trailer", [&](std::string b) { b[trailer + 8] ^= 1; return b; }, kArchiveChecksum},
      {"directory one byte longer", [&](std::string b) { PutLe64(b, trailer + 32, Le64(b, trailer + 32) + 1); b.insert(trailer, 1, '\0'); PutLe64(b, trailer + 1 + 24, dirOffset); Reseal(b); return b; }, kArchiveDamaged},
      {"directory one byte shorter", [&](std::string b) { PutLe64(b, trailer + 32, Le64(b, trailer + 32) - 1); b.erase(trailer - 1, 1); Reseal(b); return b; }, kArchiveDamaged},
      {"more entries than records", [&](std::string b) { PutLe32(b, trailer + 4, 3); Reseal(b); return b; }, kArchiveDamaged},
      {"huge directory size", [&](std::string b) { PutLe64(b, trailer + 32, uint64_t{1} << 40); return b; }, kArchiveChecksum},
  };
  for (const Case& c : cases) {
    const auto file = dir / "case";
    // The case without a change function needs the file to be absent, and no case may see its
    // predecessor's file.
    std::filesystem::remove(file);
    if (c.change) testsupport::WriteFile(file, c.change(good));
    Opened a(file);
    EXPECT_FALSE(a.ok) << c.what;
    EXPECT_EQ(a.code, c.code) << c.what;
    // A failed Open must leave no entry that can be found.
    EXPECT_EQ(a.archive.FindEntry(u"Data"), -1) << c.what;
  }
  // Damaged entry data: Open does not notice, VerifyEntry does, and decoding fails.
  std::string bad = good;
  // This byte belongs to the stored data of "Data", which the directory checksum does not cover;
  // the entry's own checksum does.
  bad[20] ^= 0x55;
  testsupport::WriteFile(dir / "entry", bad);
  Opened a(dir / "entry");
  ASSERT_TRUE(a.ok);
  int code = 0;
  EXPECT_FALSE(a.archive.VerifyEntry(u"Data", &code));
  EXPECT_EQ(code, kArchiveChecksum);
  std::vector<uint8_t> out;
  // A damaged stream can still decode without an error, so success is accepted as long as the
  // bytes differ from the original.
  EXPECT_FALSE(a.archive.ReadEntryToBuffer(u"Data", &out) && out == data);
}

TEST(ArchiveTest, EntriesThatDecodeToMoreOrFewerBytesFail) {
  testsupport::TempDir dir;
  const std::vector<uint8_t> data = Bytes(Sample(70000));
  std::vector<uint8_t> known = testpackage::EncodeLzmaAlone(data, true);
  std::vector<uint8_t> more = known;  // the header announces less than the stream holds
  // Byte 5 is the lowest byte of the size. 70000 is 0x11170, so 0x70 becomes 0x6F and the header
  // announces 69999; the next variant announces 70001.
  more[5] = static_cast<uint8_t>(more[5] - 1);
  std::vector<uint8_t> fewer = known;  // ... and more than it holds
  fewer[5] = static_cast<uint8_t>(fewer[5] + 1);
  std::vector<uint8_t> cut(known.begin(), known.end() - 20);
  std::vector<uint8_t> unknownCut = testpackage::EncodeLzmaAlone(data, false);
  unknownCut.resize(unknownCut.size() - 6);  // no end marker
  const std::vector<uint8_t> deflated = testpackage::EncodeZlib(data);
  std::vector<uint8_t> hugeHeader = testpackage::EncodeLzmaAlone(Bytes("tiny"), false);
  for (int i = 5; i < 13; ++i) hugeHeader[static_cast<size_t>(i)] = 0xFF;
  // With the bytes below it at 0xFF, the size reads 0x7FFFFFFFFFFFFFFF. All eight at 0xFF would
  // instead mean "unknown size" and miss the case.
  hugeHeader[12] = 0x7F;  // an absurd known size must not be allocated
  std::vector<uint8_t> hugeDictionary = testpackage::EncodeLzmaAlone(Bytes("tiny"), false);
  // Byte 4 is the highest byte of the little-endian dictionary size in bytes 1 to 4.
  hugeDictionary[4] = 0xF0;  // a dictionary of almost 4 GiB must not be allocated either
  // A zlib stream announces no content size, so "zmore" and "zfewer" shift the size in the entry's
  // record by one instead. "short" ends before the 13-byte LZMA header is complete.
  std::vector<Entry> entries = {
      {u"more", kEntryLzma, more, data.size()},          {u"fewer", kEntryLzma, fewer, data.size()},
      {u"cut", kEntryLzma, cut, data.size()},            {u"unknownCut", kEntryLzma, unknownCut, data.size()},
      {u"zmore", kEntryZlib, deflated, data.size() - 1}, {u"zfewer", kEntryZlib, deflated, data.size() + 1},
      {u"zcut", kEntryZlib, std::vector<uint8_t>(deflated.begin(), deflated.end() - 9), data.size()},
      {u"short", kEntryLzma, Bytes("\x5D\0\0"), 0},     {u"huge", kEntryLzma, hugeHeader, 4},
      {u"hugeDictionary", kEntryLzma, hugeDictionary, 4},
  };
  ASSERT_TRUE(testpackage::WriteArchive(dir / "a", entries));
  Opened a(dir / "a");
  ASSERT_TRUE(a.ok);
  for (const Entry& e : entries) {
    std::vector<uint8_t> out;
    EXPECT_FALSE(a.archive.ReadEntryToBuffer(CQvsStringW(e.name.c_str(), static_cast<int>(e.name.size())), &out))
        << testpackage::Utf8(e.name);
    // Even a failed read may not hand out more than the original 70000 bytes, so output has to be
    // limited while decoding, not checked afterwards.
    EXPECT_LE(out.size(), data.size()) << testpackage::Utf8(e.name);
  }
}

TEST(ArchiveTest, FindsTheTrailerOfASignedProgram) {
  // A minimal PE image whose security directory points at a certificate table behind the
  // archive, with padding between the two.
  testsupport::TempDir dir;
  std::string image(0x800, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // Offset 60 of the DOS header holds the position of the PE signature, here 0x80.
  PutLe32(image, 60, 0x80);
  image.replace(0x80, 4, std::string("PE\0\0", 4));
  // The signature takes 4 bytes and the size field lies 16 into the file header, so this is 0x94.
  // 240 is 112 fixed bytes plus 16 directories of 8 bytes.
  image[0x80 + 4 + 16] = static_cast<char>(240);  // optional header size
  // The optional header follows the 4-byte signature and the 20-byte file header: 0x80 + 24 =
  // 0x98. The magic 0x20B marks the 64-bit form, which fixes the offsets used below.
  image[0x98] = 0x0B;                            // magic 0x20B
  image[0x99] = 0x02;
  PutLe32(image, 0x98 + 108, 16);  // NumberOfRvaAndSizes
  ASSERT_TRUE(testpackage::WriteArchive(dir / "signed.exe", {{u"Info", kEntryStored, Bytes("hello"), 5}}, image));
  std::string bytes = testsupport::ReadFile(dir / "signed.exe");
  // With these 37 zeros the trailer does not end where the certificates begin, so the reader has
  // to search back across the gap.
  bytes += std::string(37, '\0');  // padding
  const size_t certificates = bytes.size();
  bytes += std::string(64, 'C');
  // Directories start at 112 and the security entry has index 4, hence 4 * 8 = 32. Unlike the
  // other directories it holds a file offset, not a memory address, so the byte position fits as
  // it is; its size follows at 36.
  PutLe32(bytes, 0x98 + 112 + 32, static_cast<uint32_t>(certificates));
  PutLe32(bytes, 0x98 + 112 + 36, 64);
  testsupport::WriteFile(dir / "signed.exe", bytes);
  Opened a(dir / "signed.exe");
  ASSERT_TRUE(a.ok) << a.code;
  std::vector<uint8_t> out;
  EXPECT_TRUE(a.archive.ReadEntryToBuffer(u"Info", &out));
  EXPECT_EQ(out, Bytes("hello"));
}
