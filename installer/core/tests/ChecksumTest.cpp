/*
 * Checks the Adler32 and Sha1 classes against fixed digests, against python3 and sha1sum where
 * these are installed, and against themselves when the data comes in pieces. Both classes take
 * data through Update and start afresh once a result has been taken, and several tests rely on
 * that to reuse one object. The generated data is the same on every run, as it comes from fixed
 * seeds or a formula.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Adler32.h"
#include "Sha1.h"
#include "testsupport.h"

namespace {

// Narrows each unit to one byte, which is enough for the hexadecimal digits compared here.
std::string U8(const CQvsStringW& s) {
  std::string out;
  for (char16_t c : s.View()) out += static_cast<char>(c);
  return out;
}

uint32_t AdlerOf(const std::string& data) {
  Adler32 a;
  a.Update(static_cast<uint32_t>(data.size()), data.data());
  return a.Finish();
}

std::string Sha1Hex(const std::string& data) {
  Sha1 s;
  s.Update(static_cast<uint32_t>(data.size()), data.data());
  return U8(s.FinalHex(20));
}

// For "abc" the byte sum is 1 + 97 + 98 + 99 = 295 = 0x127 and the sum of sums 98 + 196 + 295 =
// 589 = 0x24D; the byte sum stands in the high half, so empty data gives 0x00010000.
TEST(Adler32Test, WordOrderAndReset) {
  Adler32 a;
  EXPECT_EQ(a.Finish(), 0x00010000u);
  a.Update(3, "abc");
  EXPECT_EQ(a.Finish(), 0x0127024Du);
  EXPECT_EQ(a.Finish(), 0x00010000u);  // Finish resets
  a.Update(0, "abc");
  EXPECT_EQ(a.Finish(), 0x00010000u);
}

TEST(Adler32Test, PiecesGiveTheSameResultAndNoOverflow) {
  std::string data(200000, '\0');
  std::mt19937 rng(7);
  for (char& c : data) c = static_cast<char>(rng());
  const uint32_t whole = AdlerOf(data);
  for (size_t piece : {1u, 7u, 8u, 9u, 32768u, 32769u}) {
    Adler32 a;
    for (size_t at = 0; at < data.size(); at += piece) {
      const size_t n = std::min(piece, data.size() - at);
      a.Update(static_cast<uint32_t>(n), data.data() + at);
    }
    EXPECT_EQ(a.Finish(), whole) << "piece " << piece;
  }
  // 65521 is the Adler-32 modulus; without timely reduction the sum of sums over 100000 bytes of
  // 0xFF would not fit 32 bits.
  const uint32_t ff = AdlerOf(std::string(100000, '\xFF'));
  EXPECT_LT(ff >> 16, 65521u);
  EXPECT_LT(ff & 0xFFFF, 65521u);
}

TEST(Adler32Test, AgreesWithPythonZlibHalvesSwapped) {
  if (!testsupport::HaveTool("/usr/bin/python3")) GTEST_SKIP() << "no python3";
  testsupport::TempDir dir;
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + (i >> 7));
  testsupport::WriteFile(dir / "d.bin", data);
  const auto r = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import sys,zlib;v=zlib.adler32(open(sys.argv[1],'rb').read());print((v&0xffff)<<16|v>>16)",
       (dir / "d.bin").string()});
  // Stops here when python3 failed, since std::stoul throws on text that is not a number.
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(std::stoul(r.output), AdlerOf(data));
}

TEST(Sha1Test, StandardVectorsInUpperCase) {
  EXPECT_EQ(Sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // At 56 bytes the message leaves no room for the padding and the length in one 64-byte block, so
  // a second block is needed.
  EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
  EXPECT_EQ(Sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(Sha1Test, CountLimitsAndPartialDigest) {
  Sha1 s;
  s.Update(3, "abc");
  EXPECT_EQ(U8(s.FinalHex(21)), "");  // refused, state kept
  uint8_t first8[8];
  ASSERT_TRUE(s.Final(8, first8));
  EXPECT_EQ(first8[0], 0xA9);
  EXPECT_EQ(first8[7], 0x6A);
  // Reset after Final: the next digest is of the empty input.
  EXPECT_EQ(U8(s.FinalHex(20)), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(Sha1Test, CopiesGoOnOnTheirOwn) {
  Sha1 s;
  s.Update(2, "ab");
  Sha1 copy(s);
  copy.Update(1, "c");
  s.Update(2, "cd");
  EXPECT_EQ(U8(copy.FinalHex(20)), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(U8(s.FinalHex(20)), "81FE8BFE87576C3ECB22426F8E57847382917ACF");  // "abcd"
  s.Update(1, "x");
  // The copy takes over a half-fed state, and resetting s afterwards must not touch it.
  copy = s;
  s = Sha1();
  EXPECT_EQ(U8(s.FinalHex(20)), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(U8(copy.FinalHex(20)), "11F6AD8EC52A2984ABAAFD7C3B516503785C2072");  // "x"
}

TEST(Sha1Test, AgreesWithSha1sum) {
  if (!testsupport::HaveTool("sha1sum")) GTEST_SKIP() << "no sha1sum";
  testsupport::TempDir dir;
  std::string data(123457, '\0');
  std::mt19937 rng(11);
  for (char& c : data) c = static_cast<char>(rng());
  testsupport::WriteFile(dir / "d.bin", data);
  const auto r = testsupport::RunTool({"sha1sum", (dir / "d.bin").string()});
  ASSERT_EQ(r.exit_code, 0);
  std::string expected = r.output.substr(0, 40);
  // sha1sum prints small letters, FinalHex capitals.
  for (char& c : expected) c = static_cast<char>(toupper(c));
  // Fed unaligned, in odd pieces.
  Sha1 s;
  for (size_t at = 0; at < data.size(); at += 1001) {
    const size_t n = std::min<size_t>(1001, data.size() - at);
    s.Update(static_cast<uint32_t>(n), data.data() + at);
  }
  EXPECT_EQ(U8(s.FinalHex(20)), expected);
}

}  // namespace
