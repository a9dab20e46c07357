/*
 * Checks how byte order marks are recognised and produced, how the encoding of unmarked text is
 * guessed, and how text is converted between UTF-16 and the UTF-8 and Windows-1252 code pages. The
 * first tests feed literal bytes to the detector and the guesser, then send the bytes of each
 * known mark back through the detector. The conversion tests fix the rules for lengths,
 * replacement characters and refused arguments. The last one compares the Windows-1252 table with
 * the iconv tool and is skipped where that tool is absent.
 */
#include "qvs_encoding.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// One input with the answers of two functions: encoding and markLength belong to QvsDetectBom,
// guess to QvsGuessTextEncoding. The guess is coarser, since marks of encodings it does not handle
// give TextUnsupported.
struct BomCase {
  std::vector<unsigned char> bytes;
  int encoding;
  int markLength;  // -1: left unchanged
  int guess;
};

TEST(QvsEncoding, DetectBomAndGuess) {
  // The first two rows both start with FF FE, so the four-byte UTF-32 mark has to be tried before
  // the two-byte UTF-16 one. For UTF-7 the three bytes "+/v" are not enough: the next byte
  // decides, with "8" and "/" accepted and "A" refused, yet the reported length stays 3.
  const BomCase cases[] = {
      {{0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00}, EncodingUtf32LE, 4, TextUnsupported},
      {{0xFF, 0xFE, 0x41, 0x00}, EncodingUtf16LE, 2, TextUtf16LE},
      {{0xEF, 0xBB, 0xBF, 0x41}, EncodingUtf8, 3, TextUtf8},
      {{0xFE, 0xFF, 0x00, 0x41}, EncodingUtf16BE, 2, TextUnsupported},
      {{0x00, 0x00, 0xFE, 0xFF}, EncodingUtf32BE, 4, TextUnsupported},
      {{0x2B, 0x2F, 0x76, 0x38}, EncodingUtf7, 3, TextUnsupported},
      {{0x2B, 0x2F, 0x76, 0x2F}, EncodingUtf7, 3, TextUnsupported},
      {{0x2B, 0x2F, 0x76, 0x41}, EncodingNone, -1, TextAnsi},
      {{0x2B, 0x2F, 0x76}, EncodingNone, -1, TextAnsi},
      {{0x0E, 0xFE, 0xFF}, EncodingScsu, 3, TextUnsupported},
      {{0xDD, 0x73, 0x66, 0x73}, EncodingUtfEbcdic, 4, TextUnsupported},
      {{0xFB, 0xEE, 0x28}, EncodingBocu1, 3, TextUnsupported},
      {{'A', 0, 'B', 0, 'C', 0, 'D', 0, '\n', 0}, EncodingNone, -1, TextUtf16LE},
      {{'A', 0, 'B', 0, 'C', 0, 'D', 0}, EncodingNone, -1, TextAnsi},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, EncodingNone, -1, TextAnsi},
      {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}, EncodingNone, -1, TextAnsi},
      {{'a'}, EncodingNone, -1, TextUnsupported},
  };
  for (const BomCase& c : cases) {
    // Set again for each case, so that a -1 left over shows that the detector did not write a
    // length.
    int length = -1;
    EXPECT_EQ(QvsDetectBom(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &length), c.encoding)
        << "case with " << c.bytes.size() << " bytes starting " << int(c.bytes[0]);
    EXPECT_EQ(length, c.markLength);
    EXPECT_EQ(QvsGuessTextEncoding(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), nullptr), c.guess)
        << int(c.bytes[0]);
  }
  const unsigned char utf8[] = {0xEF, 0xBB, 0xBF};
  EXPECT_EQ(QvsDetectBom(utf8, 2, nullptr), EncodingNone);  // too short
  EXPECT_EQ(QvsDetectBom(nullptr, 10, nullptr), EncodingNone);
  EXPECT_EQ(QvsGuessTextEncoding(nullptr, 10, nullptr), TextUnsupported);
}

TEST(QvsEncoding, BomBytes) {
  unsigned char buf[4] = {};
  int length = 0;
  // Codes run from 1 to 9; the values on either side of that range are refused.
  EXPECT_FALSE(QvsGetBomBytes(0, buf, &length));
  EXPECT_FALSE(QvsGetBomBytes(10, buf, &length));
  ASSERT_TRUE(QvsGetBomBytes(EncodingUtf32BE, buf, &length));
  EXPECT_EQ(length, 4);
  // Both lengths are given because this mark begins with NUL bytes, at which a plain C string
  // would end.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string("\0\0\xFE\xFF", 4));
  ASSERT_TRUE(QvsGetBomBytes(EncodingUtf7, buf, &length));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "+/v");
  // A round trip over every code: the text added after the mark must not turn it into another one.
  // UTF-16LE followed by "8x" is FF FE 38 78, which cannot pass for UTF-32LE.
  for (int code = 1; code <= 9; ++code) {
    ASSERT_TRUE(QvsGetBomBytes(code, buf, &length));
    std::string probe(reinterpret_cast<char*>(buf), length);
    probe += "8xyz";  // the fourth byte UTF-7 needs, and text after the mark
    EXPECT_EQ(QvsDetectBom(probe.data(), static_cast<uint32_t>(probe.size()), nullptr), code);
  }
}

TEST(QvsEncoding, CodePageConversion) {
  // A count that includes the NUL returns the text's length without it.
  char16_t wide[16];
  // With length -1 the count includes the terminating NUL, 4 for "abc", so it can serve as a
  // buffer size; the conversion itself answers 3.
  EXPECT_EQ(QvsGetWideCharCount("abc", -1, kQvsCodePageUtf8), 4);
  EXPECT_EQ(QvsMultiByteToWide(wide, 16, "abc", -1, kQvsCodePageUtf8), 3);
  EXPECT_EQ(std::u16string(wide), u"abc");
  EXPECT_EQ(QvsMultiByteToWide(wide, 16, "abc", 4, kQvsCodePageAnsi), 3);
  EXPECT_EQ(QvsGetWideCharCount("abc", 0, kQvsCodePageUtf8), 0);

  // Windows-1252, both ways, with the five undefined bytes kept as C1 controls.
  const std::string all1252 = "\x80\x81\x8A\x9F\xA0\xFF";
  EXPECT_EQ(QvsMultiByteToWide(wide, 16, all1252.data(), 6, 1252), 6);
  EXPECT_EQ(std::u16string(wide, 6), u"\u20AC\u0081\u0160\u0178\u00A0\u00FF");
  char bytes[16];
  EXPECT_EQ(QvsWideToMultiByte(bytes, 16, wide, 6, kQvsCodePageAnsi), 6);
  EXPECT_EQ(std::string(bytes, 6), all1252);
  // Characters that Windows-1252 lacks become '?', a surrogate pair one '?'.
  const char16_t foreign[] = u"a\u0100\U0001F600b";
  // Five UTF-16 units give four bytes, because the emoji takes two units but becomes one question
  // mark.
  EXPECT_EQ(QvsGetMultiByteCount(foreign, 5, kQvsCodePageAnsi), 4);
  EXPECT_EQ(QvsWideToMultiByte(bytes, 16, foreign, 5, kQvsCodePageAnsi), 4);
  EXPECT_EQ(std::string(bytes, 4), "a??b");

  // UTF-8: invalid input gives U+FFFD; an unpaired surrogate gives EF BF BD.
  EXPECT_EQ(QvsMultiByteToWide(wide, 16, "a\xC3(b", 4, kQvsCodePageUtf8), 4);
  // C3 announces a second byte, but "(" cannot be one. Only C3 is replaced and "(" is kept as a
  // character.
  EXPECT_EQ(std::u16string(wide, 4), u"a\uFFFD(b");
  const char16_t lone[] = {u'x', 0xD800, u'y'};
  // The replacement takes three bytes in UTF-8, so the total is 1 + 3 + 1 = 5.
  EXPECT_EQ(QvsWideToMultiByte(bytes, 16, lone, 3, kQvsCodePageUtf8), 5);
  EXPECT_EQ(std::string(bytes, 5), "x\xEF\xBF\xBDy");

  // Too small a buffer, an unknown code page and null arguments give 0.
  EXPECT_EQ(QvsMultiByteToWide(wide, 2, "abc", 3, kQvsCodePageUtf8), 0);
  EXPECT_EQ(QvsMultiByteToWide(wide, 16, "abc", 3, 437), 0);
  EXPECT_EQ(QvsGetWideCharCount("abc", 3, 437), 0);
  EXPECT_EQ(QvsWideToMultiByte(nullptr, 16, u"abc", 3, kQvsCodePageUtf8), 0);
  EXPECT_EQ(QvsStrLenW(nullptr), 0);
  EXPECT_EQ(QvsStrLenA(nullptr), 0);
  EXPECT_EQ(QvsStrLenW(u"abcd"), 4);
  EXPECT_EQ(QvsStrLenA("ab"), 2);
}

TEST(QvsEncoding, AnsiTableMatchesIconv) {
  // Every byte Windows-1252 defines decodes as iconv's CP1252 decodes it.
  std::string bytes;
  // Leaves 224 - 6 = 218 bytes. The five undefined ones are skipped because our table keeps them
  // as control characters, which iconv need not do.
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D || b == 0x7F) continue;
    bytes += static_cast<char>(b);
  }
  if (!testsupport::HaveTool("iconv")) GTEST_SKIP() << "iconv is not installed";
  const auto result = testsupport::RunTool({"iconv", "-f", "CP1252", "-t", "UTF-16LE"}, bytes);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  // The output has two bytes for each character and no mark in front, so on a little-endian
  // machine it can be copied straight into UTF-16 units.
  std::u16string theirs(result.output.size() / 2, u'\0');
  memcpy(theirs.data(), result.output.data(), theirs.size() * 2);
  std::u16string ours(bytes.size(), u'\0');
  ASSERT_EQ(QvsMultiByteToWide(ours.data(), static_cast<int>(ours.size()), bytes.data(),
                               static_cast<int>(bytes.size()), 1252),
            static_cast<int>(bytes.size()));
  EXPECT_TRUE(ours == theirs);
}

}  // namespace
