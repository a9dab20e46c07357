/*
 * Checks the layer that joins the project to minizip: comparing, finding and decoding entry names,
 * the choice of zip64, the file callbacks and the entry writer. Archives are written here at
 * minizip level, so that flags and raw name bytes can be set per entry, and are read back through
 * minizip and Python, and through the unzip tool where it is installed. Calls follow minizip's
 * order: open the archive, then open, write and close one entry at a time, then close the archive.
 */
#include "zip_adapt.h"

#include <gtest/gtest.h>

#include <string>

#include "ansi_codepage.h"
#include "fault_file_system.h"
#include "file_system.h"
#include "testsupport.h"
#include "zip_test_util.h"

namespace jobfile {
namespace {

namespace fs = std::filesystem;
using ziptest::P;
using ziptest::RunPython;

// Writes entries straight through minizip, with the given flag base, so that names can be stored
// exactly as other writers store them (ANSI bytes without the UTF-8 flag, or flagged UTF-8).
void WriteRawZip(const std::u16string& path, const std::vector<std::pair<std::string, uLong>>& names) {
  zipFile zip = zipOpenWide(path.c_str(), APPEND_STATUS_CREATE);
  // An ASSERT returns from this helper only; the calling test goes on and fails at its own checks.
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, flag] : names) {
    zip_fileinfo info{};
    // The fields run from seconds to year, and the month counts from 0, so the fifth value means
    // January.
    info.tmz_date = {0, 0, 12, 1, 0, 2020};
    // Negative window bits give raw deflate data without a zlib header, as zip requires. The 20 is
    // the "made by" value: its high byte, the host, is 0 for DOS, so names without the flag are
    // read as ANSI.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 20, flag, 0),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, "x", 1), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  }
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// The buffer starts zeroed and is longer than the longest name stored here, 255 bytes, so the
// result is always terminated. The text in angle brackets stands for a failed query and matches no
// name in these tests.
std::string CurrentName(unzFile unz) {
  char name[512] = {};
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(unz, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return "<none>";
  return name;
}

TEST(ZipAdapt, CompareWideWithUtf8Name) {
  struct Case {
    const char* what;
    const char16_t* wide;
    const char* utf8;
    int ignore_case;
    int sign;
  };
  // The sign is that of the wide name minus the UTF-8 name: small s (0x73) against capital S
  // (0x53) gives 1. In the last case C3 lacks its second byte, so the UTF-8 name ends after "a"
  // and the wide one is longer.
  const Case cases[] = {
      {"equal ascii", u"Site.kdx11", "Site.kdx11", 0, 0},
      {"case differs, kept", u"site.kdx11", "Site.kdx11", 0, 1},
      {"case differs, ignored", u"site.KDX11", "Site.kdx11", 1, 0},
      {"umlaut ignoring case", u"\u00FCber.txt",
       "\xC3\x9C"
       "BER.TXT",
       1, 0},
      {"cyrillic ignoring case", u"\u0444\u0430\u0439\u043B", "\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B", 1, 0},
      {"three-byte character", u"\u20AC", "\xE2\x82\xAC", 0, 0},
      {"wide shorter", u"ab", "abc", 0, -1},
      {"utf8 shorter", u"abc", "ab", 0, 1},
      {"empty before non-empty", u"", "a", 0, -1},
      {"both empty", u"", "", 0, 0},
      {"null before non-null", nullptr, "a", 0, -1},
      {"non-null after null", u"a", nullptr, 0, 1},
      {"truncated sequence stops at the end", u"a\u00C0", "a\xC3", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int r = unzCompareWideUtf8Name(c.wide, c.utf8, c.ignore_case);
    // Reduces the result to -1, 0 or 1, since only its sign has a meaning.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

TEST(ZipAdapt, LocateByWideNameAcrossStoredEncodings) {
  testsupport::TempDir dir;
  const std::u16string archive = P(dir / "names.zip");
  const std::string ansi_name =
      "M\xFC"
      "ller.txt";  // "Müller.txt" in Windows-1252, no UTF-8 flag
  // One entry for each way a name can be stored: plain ASCII, ANSI bytes without the flag, flagged
  // UTF-8, and a name of 255 bytes, the longest that a lookup accepts.
  WriteRawZip(archive, {{"first.txt", 0},
                        {ansi_name, 0},
                        {"\xC3\x9C"
                         "bersicht.txt",
                         kZipUtf8NameFlag},  // "Übersicht.txt", flagged
                        {std::string(255, 'n'), kZipUtf8NameFlag}});
  unzFile unz = unzOpenWide(archive.c_str());
  ASSERT_NE(unz, nullptr);
  EXPECT_EQ(unzLocateFileW(unz, u"FIRST.TXT", 1), UNZ_OK) << "ANSI names fold a to z whatever the case flag";
  // The umlaut is the same small letter on both sides, so only a to z has to be folded here.
  EXPECT_EQ(unzLocateFileW(unz, u"m\u00FCLLER.TXT", 2), UNZ_OK);
  EXPECT_EQ(CurrentName(unz), ansi_name);
  // For flagged names the last argument decides: 2 ignores case and finds the capital umlaut, 1
  // respects it and does not.
  EXPECT_EQ(unzLocateFileW(unz, u"\u00FCBERSICHT.txt", 2), UNZ_OK);
  EXPECT_EQ(unzLocateFileW(unz, u"\u00FCBERSICHT.txt", 1), UNZ_END_OF_LIST_OF_FILE);
  EXPECT_EQ(CurrentName(unz),
            "\xC3\x9C"
            "bersicht.txt")
      << "a failed lookup restores the position";
  // Capital N finds the stored small n, so 0 ignores case as well.
  EXPECT_EQ(unzLocateFileW(unz, std::u16string(255, u'N').c_str(), 0), UNZ_OK);

  // Moves away from the entry found last, so that the check after the refused lookup can tell an
  // unchanged position from an old match.
  ASSERT_EQ(unzGoToFirstFile(unz), UNZ_OK);
  EXPECT_EQ(unzLocateFileW(unz, std::u16string(256, u'n').c_str(), 0), UNZ_PARAMERROR);
  EXPECT_EQ(CurrentName(unz), "first.txt");
  EXPECT_EQ(unzLocateFileW(nullptr, u"first.txt", 0), UNZ_PARAMERROR);
  unzClose(unz);
}

TEST(ZipAdapt, DecodesNamesByFlagAndHost) {
  // The second argument is the "made by" value with the host in its high byte: 63 is host 0, DOS,
  // and 0x31E is host 3, Unix. The same two bytes C3 A9 give one letter as UTF-8 and two as ANSI.
  // A flag settles it; without one only the Unix host tries UTF-8 first, and falls back to ANSI
  // when the bytes are not valid.
  EXPECT_EQ(DecodeEntryName(kZipUtf8NameFlag, 63, "\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(DecodeEntryName(0, 63, "\xC3\xA9"), u"\u00C3\u00A9") << "a DOS-host name without the flag is ANSI";
  EXPECT_EQ(DecodeEntryName(0, 0x31E, "\xC3\xA9"), u"\u00E9") << "a Unix-host name that is valid UTF-8";
  EXPECT_EQ(DecodeEntryName(0, 0x31E, "\xE9t\xE9"), u"\u00E9t\u00E9") << "a Unix-host name that is not UTF-8";
  // Byte 80 is the euro sign in Windows-1252; plain Latin-1 would give a control character.
  EXPECT_EQ(DecodeEntryName(0, 0, "\x80"), u"\u20AC");
}

TEST(ZipAdapt, AnsiCodePageRoundTrip) {
  // Characters outside the code page become question marks. The last one is a surrogate pair of
  // two units but yields a single mark, hence two marks and not three.
  EXPECT_EQ(Utf16ToAnsi(u"A\u00FC\u20AC\u4E2D\U0001F600"), std::string("A\xFC\x80??"));
  // Byte 81 has no character in Windows-1252 and passes through with its own value.
  EXPECT_EQ(AnsiToUtf16("A\xFC\x80\x81"), u"A\u00FC\u20AC\u0081");
}

TEST(ZipAdapt, NeedsZip64FromTheSourceSize) {
  EXPECT_FALSE(NeedsZip64(0));
  // 0xFFFFFFFF in a 32-bit size field is the zip64 marker, so a source of exactly that size
  // already needs zip64 and the value below it is the last that does not. 5 GiB cut to 32 bits
  // would look like 1 GiB.
  EXPECT_FALSE(NeedsZip64(0xFFFFFFFEull));
  EXPECT_TRUE(NeedsZip64(0xFFFFFFFFull));
  EXPECT_TRUE(NeedsZip64(5ull << 30));
}

TEST(ZipAdapt, WideOpenModesNeverWriteInPlace) {
  testsupport::TempDir dir;
  const std::u16string path = P(dir.path()) + u"\\\u4E2D\u6587 \u00E9.bin";  // "\" as separator too
  const fs::path file = dir / "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9.bin";
  zlib_filefunc64_def io;
  fill_wide_filefunc64(&io);
  // None of these may create anything: a null name, a mode without any access, and a missing file
  // opened for reading or for changing. Only the create mode makes a new file.
  EXPECT_EQ(io.zopen64_file(nullptr, nullptr, ZLIB_FILEFUNC_MODE_READ), nullptr);
  EXPECT_EQ(io.zopen64_file(nullptr, path.c_str(), 0), nullptr);
  EXPECT_EQ(io.zopen64_file(nullptr, path.c_str(), ZLIB_FILEFUNC_MODE_READ), nullptr) << "missing file";
  EXPECT_EQ(io.zopen64_file(nullptr, path.c_str(), ZLIB_FILEFUNC_MODE_EXISTING | ZLIB_FILEFUNC_MODE_WRITE), nullptr)
      << "missing file";

  voidpf stream = io.zopen64_file(nullptr, path.c_str(), ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(io.zwrite_file(nullptr, stream, "abc", 3), 3u);
  EXPECT_FALSE(fs::exists(file)) << "a new file appears only when it is closed";
  EXPECT_EQ(io.zclose_file(nullptr, stream), 0);
  EXPECT_EQ(testsupport::ReadFile(file), "abc");

  // A stream on an existing file starts at offset 0 with the old content behind it: X replaces
  // only the "a", the end stays at 3, and the close turns "abc" into "Xbc".
  stream = io.zopen64_file(nullptr, path.c_str(), ZLIB_FILEFUNC_MODE_EXISTING | ZLIB_FILEFUNC_MODE_WRITE);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(io.zwrite_file(nullptr, stream, "X", 1), 1u);
  EXPECT_EQ(io.zseek64_file(nullptr, stream, 0, ZLIB_FILEFUNC_SEEK_END), 0);
  EXPECT_EQ(io.ztell64_file(nullptr, stream), 3u);
  EXPECT_EQ(testsupport::ReadFile(file), "abc") << "the old file is untouched until the close";
  EXPECT_EQ(io.zclose_file(nullptr, stream), 0);
  EXPECT_EQ(testsupport::ReadFile(file), "Xbc");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no sibling left";

  // A stream whose write failed is discarded at its close.
  stream = io.zopen64_file(nullptr, path.c_str(), ZLIB_FILEFUNC_MODE_WRITE | ZLIB_FILEFUNC_MODE_CREATE);
  ASSERT_NE(stream, nullptr);
  {
    testsupport::FaultFileSystem full;
    // Two of the four bytes fit, so the write returns the short count 2 and the stream keeps the
    // error.
    full.SetDiskRoom(2);
    platform::files::ScopedFileSystem seam(full);
    EXPECT_EQ(io.zwrite_file(nullptr, stream, "new!", 4), 2u);
    EXPECT_NE(io.zerror_file(nullptr, stream), 0);
  }
  // The normal file system is back by now, so this failure can come only from the error that the
  // stream remembered. Reporting success here would let half a file replace the good one.
  EXPECT_NE(io.zclose_file(nullptr, stream), 0);
  EXPECT_EQ(testsupport::ReadFile(file), "Xbc");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no sibling left";
}

TEST(ZipAdapt, EntriesCarryVersionAndUtf8FlagAndForcedZip64Reads) {
  testsupport::TempDir dir;
  const std::u16string archive = P(dir / "\u00E9t\u00E9 \u4E2D.zip");
  zipFile zip = zipOpenWide(archive.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zip, nullptr);
  zip_fileinfo info{};
  info.tmz_date = {0, 0, 12, 1, 0, 2020};
  const std::string data(70000, 'q');
  // The level -1 is zlib's default. The zip64 argument is left out here and passed as 1 for the
  // second entry, so the two differ in that point alone.
  ASSERT_EQ(zipOpenNewEntry(zip, "plain.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, -1), ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  // The zip64 path that sources of 4 GiB and more take, exercised with a small file.
  ASSERT_EQ(zipOpenNewEntry(zip, "big.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, -1, 1), ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
  ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

  const std::string path = platform::text::U8(archive);
  testsupport::SaveArtifact(path);
  // Lists each entry with its version, host, UTF-8 flag, size and whether its local header carries
  // a zip64 extra field (id 1).
  const auto listed = RunPython(
      "import struct, sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "raw = open(sys.argv[1], 'rb').read()\n"
      "for i in z.infolist():\n"
      "    n, e = struct.unpack('<HH', raw[i.header_offset + 26:i.header_offset + 30])\n"
      "    extra = raw[i.header_offset + 30 + n:i.header_offset + 30 + n + e]\n"
      "    print(i.filename, i.create_version, i.create_system, hex(i.flag_bits & 0x800), len(z.read(i)),\n"
      "          'zip64' if extra[:2] == b'\\x01\\x00' else 'plain')\n",
      {path});
  ASSERT_EQ(listed.exit_code, 0) << listed.output;
  // Reads as version 63, host 0, UTF-8 flag set, 70000 bytes unpacked, and no zip64 field in the
  // local header.
  EXPECT_NE(listed.output.find("plain.txt 63 0 0x800 70000 plain"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("big.bin 63 0 0x800 70000 zip64"), std::string::npos) << listed.output;
  if (testsupport::HaveTool("unzip")) {
    const auto tested = testsupport::RunTool({"unzip", "-t", path});
    EXPECT_EQ(tested.exit_code, 0) << tested.output;
  }
  // Our own reader takes the zip64 entry too.
  unzFile unz = unzOpenWide(archive.c_str());
  ASSERT_NE(unz, nullptr);
  ASSERT_EQ(unzLocateFileW(unz, u"big.bin", 1), UNZ_OK);
  unz_file_info64 entry{};
  // The null buffers with size 0 leave out the name, extra field and comment; only the fixed
  // values are wanted.
  ASSERT_EQ(unzGetCurrentFileInfo64(unz, &entry, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
  EXPECT_EQ(entry.uncompressed_size, data.size());
  EXPECT_EQ(entry.version, kZipVersionMadeBy);
  EXPECT_EQ(entry.flag & kZipUtf8NameFlag, kZipUtf8NameFlag);
  unzClose(unz);
}

}  // namespace
}  // namespace jobfile
