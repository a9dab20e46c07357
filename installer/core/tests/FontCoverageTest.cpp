/*
 * Checks the font coverage functions against the DejaVu Sans file and against damaged data. The
 * tests skip themselves where that font is not installed, as the results depend on its real
 * glyphs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FontCoverage.h"
#include "TestText.h"
#include "testsupport.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The tests take an empty result as a sign that the font is missing.
std::vector<uint8_t> ReadFont(const char* path) {
  const std::string bytes = testsupport::ReadFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(FontCoverageTest, DejaVuCoversLatinButNotChinese) {
  const std::vector<uint8_t> font = ReadFont(kDejaVu);
  if (font.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // The escapes are the UTF-8 bytes of U+00F6 and U+20AC.
  EXPECT_TRUE(FontCoversText(font.data(), font.size(), W("Hello, W\xC3\xB6rld \xE2\x82\xAC")));
  EXPECT_FALSE(FontCoversText(font.data(), font.size(), W("\xE4\xB8\xAD")));  // U+4E2D
  EXPECT_TRUE(FontCoversText(font.data(), font.size(), W("")));
}

TEST(FontCoverageTest, DamagedFontsAreNotCoveredAndNeverReadOutside) {
  const std::vector<uint8_t> font = ReadFont(kDejaVu);
  if (font.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  // Every truncation of the font's first part answers without reading past the end.
  for (size_t size : {0ul, 3ul, 12ul, 100ul, 300ul, 1000ul}) {
    // A separate vector of exactly that size lets a memory checker notice a read past the cut.
    std::vector<uint8_t> cut(font.begin(), font.begin() + static_cast<long>(size));
    EXPECT_FALSE(FontCoversText(cut.data(), cut.size(), W("A"))) << size;
  }
  // With 0xFF everywhere, unsigned offsets and counts read from the data are as large as they can
  // be.
  std::vector<uint8_t> garbage(4096, 0xFF);
  EXPECT_FALSE(FontCoversText(garbage.data(), garbage.size(), W("A")));
}

TEST(FontCoverageTest, FontconfigFindsTheFace) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  const std::string file = N(FindFontFile(W("DejaVu Sans")));
  EXPECT_NE(file.find("DejaVuSans"), std::string::npos) << file;
  EXPECT_TRUE(FaceCoversText(W("DejaVu Sans"), W("plain text")));
  EXPECT_FALSE(FaceCoversText(W("DejaVu Sans"), W("\xE4\xB8\xAD")));
}

}  // namespace
