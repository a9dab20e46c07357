#include <gtest/gtest.h>

#include <filesystem>

#include "FontCoverage.h"
#include "HalTestDouble.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontFallbackTest, FallbackFacesAreReadOnlyWhenNeeded) {
  if (!std::filesystem::exists(kDejaVu)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  HalTestDouble hal;
  EXPECT_TRUE(CanRenderTextWithFallbackFonts(hal, W("DejaVu Sans Mono"), W("plain text")));
  EXPECT_EQ(hal.multiStringReads, 0);  // covered without the fallback list
  CQvsStringArray links;
  links.Add(W("DejaVuSans.ttf,DejaVu Sans"));
  hal.multiStrings["DejaVu Sans Mono"] = links;
  // U+10A0 is in DejaVu Sans but not in its monospaced face: the linked face renders it.
  EXPECT_FALSE(FaceCoversText(W("DejaVu Sans Mono"), W("\xE1\x82\xA0")));
  EXPECT_TRUE(CanRenderTextWithFallbackFonts(hal, W("DejaVu Sans Mono"), W("\xE1\x82\xA0")));
  EXPECT_EQ(hal.lastMultiStringPath, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink");
  // The list read for the first face serves every later check, whatever its face.
  EXPECT_FALSE(CanRenderTextWithFallbackFonts(hal, W("DejaVu Serif"), W("\xE4\xB8\xAD")));
  EXPECT_EQ(hal.multiStringReads, 1);
}

}  // namespace
