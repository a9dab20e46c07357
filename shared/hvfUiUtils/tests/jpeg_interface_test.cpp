// The JPEG loader against pictures written by cjpeg and decoded by djpeg.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "jpeg_interface.h"
#include "qvs_log.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace hvf_ui {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using platform::ui::DibRowStride;
using platform::ui::Rect;

struct Rgb {
  int r, g, b;
};

// Quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
Rgb QuadrantColour(int x, int y, int width, int height) {
  bool right = x >= width / 2, bottom = y >= height / 2;
  if (!bottom) return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
  return right ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
}

std::string QuadrantPpm(int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Rgb c = QuadrantColour(x, y, width, height);
      ppm += static_cast<char>(c.r);
      ppm += static_cast<char>(c.g);
      ppm += static_cast<char>(c.b);
    }
  return ppm;
}

int OpenFileCount() {
  int n = 0;
  for ([[maybe_unused]] auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class JpegInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveTool("cjpeg") || !testsupport::HaveTool("djpeg"))
      GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
    // The loader logs its failures; the process log opens its file on the first line, so it
    // is opened here, before the open files are counted.
    QvsLogPrintfA("JPEG loader test");
  }

  // Writes a quadrant picture with cjpeg; extra options (e.g. -grayscale) go to cjpeg.
  fs::path MakeJpeg(const std::string& name, int width, int height,
                    std::vector<std::string> options = {}) {
    fs::path ppm = dir_ / (name + ".ppm");
    fs::path jpg = dir_ / (name + ".jpg");
    testsupport::WriteFile(ppm, QuadrantPpm(width, height));
    std::vector<std::string> argv = {"cjpeg", "-quality", "95"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-outfile", jpg.string(), ppm.string()});
    auto result = testsupport::RunTool(argv);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return jpg;
  }

  // Asserts that the loader holds no picture and no file.
  void ExpectClosedWithoutPicture(const CJpegInterface& jpeg, int filesBefore) {
    EXPECT_EQ(jpeg.GetDibSection(), nullptr);
    EXPECT_EQ(jpeg.GetDibBits(), nullptr);
    EXPECT_EQ(jpeg.GetLoadedWidth(), 0);
    EXPECT_EQ(jpeg.GetScaleFactor(), 1);
    EXPECT_EQ(OpenFileCount(), filesBefore) << "the file must be closed";
  }

  testsupport::TempDir dir_;
};

TEST_F(JpegInterfaceTest, DecodesBottomUpBlueGreenRedRowsIdenticalToDjpeg) {
  fs::path jpg = MakeJpeg("quad", 67, 45);  // odd width: rows need padding
  for (int factor : {1, 2, 4, 8}) {
    SCOPED_TRACE(factor);
    CJpegInterface jpeg;
    ASSERT_TRUE(jpeg.Open(U16(jpg.string())));
    EXPECT_EQ(jpeg.GetImageWidth(), 67);
    EXPECT_EQ(jpeg.GetImageHeight(), 45);
    ASSERT_TRUE(jpeg.loadImage(factor, nullptr));
    const int w = (67 + factor - 1) / factor, h = (45 + factor - 1) / factor;
    ASSERT_EQ(jpeg.GetLoadedWidth(), w);
    ASSERT_EQ(jpeg.GetLoadedHeight(), h);
    EXPECT_EQ(jpeg.GetScaleFactor(), factor);
    const auto& header = jpeg.GetDibSection()->Header();
    EXPECT_EQ(header.size, 40u);
    EXPECT_EQ(header.width, w);
    EXPECT_EQ(header.height, h);  // positive: bottom-up
    EXPECT_EQ(header.bitCount, 24);
    EXPECT_EQ(header.sizeImage, DibRowStride(w) * h);

    // djpeg with the same scale and fast integer DCT writes a BMP: bottom-up BGR rows padded
    // to 4 bytes, the same layout; the pixel data must be byte for byte the same.
    fs::path bmp = dir_ / "out.bmp";
    auto result = testsupport::RunTool({"djpeg", "-dct", "fast", "-scale", "1/" + std::to_string(factor),
                                        "-bmp", "-outfile", bmp.string(), jpg.string()});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    std::string file = testsupport::ReadFile(bmp);
    std::uint32_t offset;
    std::memcpy(&offset, file.data() + 10, 4);
    ASSERT_EQ(file.size() - offset, header.sizeImage);
    EXPECT_EQ(std::memcmp(file.data() + offset, jpeg.GetDibBits(), header.sizeImage), 0);
  }
}

TEST_F(JpegInterfaceTest, ColoursLandInTheRightPlaces) {
  fs::path jpg = MakeJpeg("quad", 64, 48);
  CJpegInterface jpeg;
  ASSERT_TRUE(jpeg.Open(U16(jpg.string())));
  ASSERT_TRUE(jpeg.loadImage(1, nullptr));
  const auto* dib = jpeg.GetDibSection();
  for (auto [x, y] : {std::pair{8, 8}, {56, 8}, {8, 40}, {56, 40}}) {
    const std::uint8_t* px = dib->TopDownRow(y) + x * 3;
    Rgb want = QuadrantColour(x, y, 64, 48);
    EXPECT_NEAR(px[2], want.r, 12) << x << "," << y;
    EXPECT_NEAR(px[1], want.g, 12) << x << "," << y;
    EXPECT_NEAR(px[0], want.b, 12) << x << "," << y;
  }
  // The first row in memory is the picture's bottom (blue at the left).
  EXPECT_GT(dib->Bits()[0], 200);
  EXPECT_LT(dib->Bits()[2], 50);
}

TEST_F(JpegInterfaceTest, HalfOfALargePhoto) {
  fs::path jpg = MakeJpeg("large", 1600, 1200);
  CJpegInterface jpeg;
  ASSERT_TRUE(jpeg.Open(U16(jpg.string())));
  ASSERT_TRUE(jpeg.loadImage(2, nullptr));
  EXPECT_EQ(jpeg.GetLoadedWidth(), 800);
  EXPECT_EQ(jpeg.GetLoadedHeight(), 600);
}

TEST_F(JpegInterfaceTest, CutRectangle) {
  fs::path jpg = MakeJpeg("quad", 64, 48);
  struct Case {
    Rect cut;
    Rect want;  // in picture coordinates; empty: loading fails
  };
  const Case cases[] = {
      {{-5, -5, 30 + 5, 20 + 5}, {0, 0, 35, 25}},   // the picture is larger: left and top part
      {{-5, -5, 64 + 5, 48 + 5}, {0, 0, 64, 48}},   // the picture is smaller: kept whole
      {{16, 12, 48, 36}, {16, 12, 48, 36}},         // a band in the middle
      {{0, 0, 64, 48}, {0, 0, 64, 48}},             // edges on the border leave the bounds as they are
      {{40, 30, 20, 10}, {}},                       // reversed: nothing left
  };
  CJpegInterface whole;
  ASSERT_TRUE(whole.Open(U16(jpg.string())));
  ASSERT_TRUE(whole.loadImage(1, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cut.left << "," << c.cut.top << "," << c.cut.right << ","
                                    << c.cut.bottom);
    int files = OpenFileCount();
    CJpegInterface jpeg;
    ASSERT_TRUE(jpeg.Open(U16(jpg.string())));
    if (c.want.IsEmpty()) {
      EXPECT_FALSE(jpeg.loadImage(1, &c.cut));
      ExpectClosedWithoutPicture(jpeg, files);
      continue;
    }
    ASSERT_TRUE(jpeg.loadImage(1, &c.cut));
    ASSERT_EQ(jpeg.GetLoadedWidth(), c.want.Width());
    ASSERT_EQ(jpeg.GetLoadedHeight(), c.want.Height());
    for (int y = 0; y < c.want.Height(); ++y) {
      const std::uint8_t* got = jpeg.GetDibSection()->TopDownRow(y);
      const std::uint8_t* full = whole.GetDibSection()->TopDownRow(y + c.want.top) + c.want.left * 3;
      ASSERT_EQ(std::memcmp(got, full, c.want.Width() * 3), 0) << "row " << y;
    }
  }
}

TEST_F(JpegInterfaceTest, RefusedLoadsLeaveNoPictureAndNoOpenFile) {
  fs::path colour = MakeJpeg("quad", 32, 32);
  fs::path grey = MakeJpeg("grey", 32, 32, {"-grayscale"});
  int files = OpenFileCount();

  // A grey-scale source is recognised as such and refused.
  CJpegInterface jpeg;
  ASSERT_TRUE(jpeg.Open(U16(grey.string())));
  EXPECT_FALSE(jpeg.loadImage(1, nullptr));
  ExpectClosedWithoutPicture(jpeg, files);

  // Only the factors 1, 2, 4 and 8.
  for (int factor : {0, 3, 5, 16, -2}) {
    SCOPED_TRACE(factor);
    ASSERT_TRUE(jpeg.Open(U16(colour.string())));
    EXPECT_FALSE(jpeg.loadImage(factor, nullptr));
    ExpectClosedWithoutPicture(jpeg, files);
  }

  // Without Open, and a second load after a successful one.
  CJpegInterface fresh;
  EXPECT_FALSE(fresh.loadImage(1, nullptr));
  ASSERT_TRUE(fresh.Open(U16(colour.string())));
  ASSERT_TRUE(fresh.loadImage(1, nullptr));
  EXPECT_EQ(OpenFileCount(), files);
  EXPECT_FALSE(fresh.loadImage(1, nullptr));
  EXPECT_NE(fresh.GetDibSection(), nullptr) << "a refused second load keeps the picture";
  fresh.Close();
  ExpectClosedWithoutPicture(fresh, files);
  EXPECT_EQ(fresh.GetImageWidth(), 0);
}

TEST_F(JpegInterfaceTest, FilesThatAreNotJpegsOrAreCutShort) {
  fs::path jpg = MakeJpeg("quad", 64, 48);
  std::string bytes = testsupport::ReadFile(jpg);
  const fs::path text = dir_ / "text.jpg";
  testsupport::WriteFile(text, "This is not a picture at all, just some words.");
  const fs::path headerOnly = dir_ / "header.jpg";
  testsupport::WriteFile(headerOnly, bytes.substr(0, 100));  // ends inside the tables
  const fs::path empty = dir_ / "empty.jpg";
  testsupport::WriteFile(empty, "");
  int files = OpenFileCount();
  for (const fs::path& bad : {text, headerOnly, empty, dir_ / "missing.jpg"}) {
    SCOPED_TRACE(bad.string());
    CJpegInterface jpeg;
    EXPECT_FALSE(jpeg.Open(U16(bad.string())));
    EXPECT_EQ(jpeg.GetImageWidth(), 0);
    EXPECT_FALSE(jpeg.loadImage(1, nullptr));
    ExpectClosedWithoutPicture(jpeg, files);
  }

  // Scan data cut short: libjpeg warns and fills the missing lines, the picture keeps its size.
  const fs::path truncated = dir_ / "truncated.jpg";
  std::size_t scan = bytes.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  testsupport::WriteFile(truncated, bytes.substr(0, scan + (bytes.size() - scan) / 2));
  const std::size_t logBefore = testsupport::ProcessLogText().size();
  CJpegInterface jpeg;
  ASSERT_TRUE(jpeg.Open(U16(truncated.string())));
  ASSERT_TRUE(jpeg.loadImage(1, nullptr));
  EXPECT_EQ(jpeg.GetLoadedWidth(), 64);
  EXPECT_EQ(jpeg.GetLoadedHeight(), 48);
  EXPECT_EQ(OpenFileCount(), files);
  // Each missing row raises the same warning; the log holds it once.
  const std::string logged = testsupport::ProcessLogText().substr(logBefore);
  std::size_t warnings = 0;
  for (std::size_t at = logged.find("Premature end"); at != std::string::npos; at = logged.find("Premature end", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << logged;
}

TEST_F(JpegInterfaceTest, CorruptFrameHeaderFailsCleanly) {
  fs::path jpg = MakeJpeg("quad", 64, 48);
  std::string bytes = testsupport::ReadFile(jpg);
  std::size_t sof = bytes.find("\xFF\xC0", 2);
  ASSERT_NE(sof, std::string::npos);
  std::string zeroWidth = bytes;
  zeroWidth[sof + 7] = 0;  // width 0
  zeroWidth[sof + 8] = 0;
  std::string badComponents = bytes;
  badComponents[sof + 9] = 0;  // no components
  int files = OpenFileCount();
  for (const std::string& corrupt : {zeroWidth, badComponents}) {
    fs::path file = dir_ / "corrupt.jpg";
    testsupport::WriteFile(file, corrupt);
    CJpegInterface jpeg;
    bool opened = jpeg.Open(U16(file.string()));
    EXPECT_FALSE(opened && jpeg.loadImage(1, nullptr));
    ExpectClosedWithoutPicture(jpeg, files);
  }
}

}  // namespace
}  // namespace hvf_ui
