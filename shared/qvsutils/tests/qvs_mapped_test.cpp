// Mapped files, line readers and line writers.
#include "qvs_mapped.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using qvs_text::CQvsStringW;

using testsupport::P;

// Drains the reader, then checks that the end is stable: one more ReadLine gives an empty string
// and AtEnd stays true.
std::vector<std::u16string> ReadAll(CQvsLineReader& reader) {
  std::vector<std::u16string> lines;
  while (!reader.AtEnd()) lines.emplace_back(reader.ReadLine().View());
  EXPECT_TRUE(reader.ReadLine().IsEmpty());
  EXPECT_TRUE(reader.AtEnd());
  return lines;
}

// Puts the low byte first, so the input is little-endian on every host: u'a' becomes 61 00.
std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

TEST(QvsLineReader, Utf16LinesSkipBreakRunsAndOddBytes) {
  // The run CR LF CR LF counts as one break, so no empty line appears between the two texts. The
  // space before b is kept, and the final CR adds no empty line.
  const std::string text = Utf16Bytes(u"a\r\n\r\n b\r");
  CQvsUtf16LineReader reader(text.data(), static_cast<uint32_t>(text.size()));
  EXPECT_EQ(ReadAll(reader), (std::vector<std::u16string>{u"a", u" b"}));

  // Five bytes: the last is only half a unit and is dropped.
  const std::string odd = Utf16Bytes(u"xy") + "z";
  CQvsUtf16LineReader oddReader(odd.data(), static_cast<uint32_t>(odd.size()));
  EXPECT_EQ(ReadAll(oddReader), (std::vector<std::u16string>{u"xy"}));

  // A null pointer counts as empty even though the size says 10, so nothing is read through it.
  CQvsUtf16LineReader empty(nullptr, 10);
  EXPECT_TRUE(empty.AtEnd());
  EXPECT_TRUE(empty.ReadLine().IsEmpty());
}

TEST(QvsLineReader, ByteReadersConvertAndStopAtANulThatStartsALine) {
  static const char kAnsi[] = "caf\xE9\nsecond\n\0third\n";
  // The size leaves out the terminator the compiler adds. The NUL inside the array starts a line,
  // so reading stops there and "third" is never returned.
  CQvsAnsiLineReader reader(kAnsi, sizeof kAnsi - 1);
  EXPECT_EQ(ReadAll(reader), (std::vector<std::u16string>{u"caf\u00e9", u"second"}));

  const std::string utf8 = "\xE6\x96\x87\r\nlast line without end";
  CQvsUtf8LineReader utfReader(utf8.data(), static_cast<uint32_t>(utf8.size()));
  EXPECT_EQ(ReadAll(utfReader), (std::vector<std::u16string>{u"\u6587", u"last line without end"}));

  const std::string inner("a\0b\nc", 5);  // a NUL inside a line stays
  CQvsAnsiLineReader innerReader(inner.data(), static_cast<uint32_t>(inner.size()));
  EXPECT_EQ(ReadAll(innerReader), (std::vector<std::u16string>{std::u16string(u"a\0b", 3), u"c"}));
}

TEST(QvsLineWriter, MarksLineEndsAndEncodings) {
  testsupport::TempDir dir;
  {
    // Opened and closed without a write: the byte-order mark comes from Open, not from the first
    // line.
    CQvsUtf16LineWriter writer;
    ASSERT_TRUE(writer.Open(P(dir / "u16").c_str()));
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "u16"), "\xFF\xFE");
  {
    // ANSI text has no mark, so the same steps leave an empty file.
    CQvsAnsiLineWriter writer(1);
    ASSERT_TRUE(writer.Open(P(dir / "ansi").c_str()));
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "ansi"), "");
  {
    CQvsUtf16LineWriter writer;
    ASSERT_TRUE(writer.Open(P(dir / "u16").c_str()));
    EXPECT_TRUE(writer.WriteLine(CQvsStringW()));
    EXPECT_TRUE(writer.Write(CQvsStringW(u"[a]")));
  }
  // Two bytes of mark, four for CR LF and six for three characters make 12. WriteLine ends its
  // line even when the text is empty, while Write adds no line end.
  EXPECT_EQ(testsupport::ReadFile(dir / "u16"), std::string("\xFF\xFE\r\0\n\0[\0a\0]\0", 12));
  {
    CQvsUtf8LineWriter utf8;
    ASSERT_TRUE(utf8.Open(P(dir / "u8").c_str()));
    EXPECT_TRUE(utf8.WriteLine(CQvsStringW(u"\u6587")));
    CQvsAnsiLineWriter ansi(0);
    ASSERT_TRUE(ansi.Open(P(dir / "ansi").c_str()));
    EXPECT_TRUE(ansi.WriteLine(CQvsStringW(u"caf\u00e9 \u6587")));
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "u8"), "\xEF\xBB\xBF\xE6\x96\x87\r\n");
  // The code page has no character for U+6587, so a question mark takes its place and the write
  // still succeeds.
  EXPECT_EQ(testsupport::ReadFile(dir / "ansi"), "caf\xE9 ?\r\n");

  CQvsUtf8LineWriter unopened;
  EXPECT_FALSE(unopened.WriteLine(CQvsStringW(u"x")));
  EXPECT_FALSE(unopened.Open(P(dir / "missing" / "x").c_str()));
}

TEST(QvsMappedFile, MapsExistingFilesAndCreatesSizedOnes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data", "0123456789");
  CQvsMappedFile existing(P(dir / "data").c_str(), false, false, 0, 0);
  ASSERT_TRUE(existing.open);
  EXPECT_FALSE(existing.created);
  EXPECT_EQ(existing.size, 10u);
  EXPECT_EQ(std::string(static_cast<const char*>(existing.view), existing.size), "0123456789");
  // Mapped files share reading only: a writer is refused while the mapping lives.
  EXPECT_FALSE(platform::files::OpenFile((dir / "data").string(), platform::files::kGenericWrite,
                                         platform::files::kShareAll, platform::files::Disposition::kOpenExisting));
  existing.Close();
  // A second Close is allowed and leaves the object in the same closed state.
  existing.Close();
  EXPECT_FALSE(existing.open);
  EXPECT_EQ(existing.view, nullptr);

  CQvsMappedFile made(P(dir / "new").c_str(), true, true, 100, 0);
  ASSERT_TRUE(made.open);
  EXPECT_TRUE(made.created);
  EXPECT_EQ(made.size, 100u);
  // Writes the last of the 100 bytes through the view. After Close the same byte must be found in
  // the file, whose size is the one asked for.
  static_cast<char*>(made.view)[99] = 'Z';
  made.Close();
  EXPECT_EQ(fs::file_size(dir / "new"), 100u);
  EXPECT_EQ(testsupport::ReadFile(dir / "new")[99], 'Z');

  // An empty file fails just as a missing one does, because it has no bytes to map. The object
  // then reports a null view and size 0.
  testsupport::WriteFile(dir / "empty", "");
  for (const fs::path& path : {dir / "missing", dir / "empty"}) {
    CQvsMappedFile failed(P(path).c_str(), false, false, 0, 0);
    EXPECT_FALSE(failed.open) << path;
    EXPECT_EQ(failed.view, nullptr);
    EXPECT_EQ(failed.size, 0u);
  }
}

}  // namespace
