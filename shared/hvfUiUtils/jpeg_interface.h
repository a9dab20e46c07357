// CJpegInterface: decodes a JPEG file into a 24-bit bottom-up DIB section, reduced on
// decoding by a factor of 1, 2, 4 or 8 and cut to a rectangle.
//
// Use: Open(path), then loadImage(factor, rect). One file is decoded once per Open; the file
// is closed after loadImage whatever its result. The picture belongs to the loader and lives
// until the next Open, Close or the loader's destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dib.h"
#include "geometry.h"

namespace hvf_ui {

struct JpegErrorManager;
struct JpegDecompressor;

class CJpegInterface {
 public:
  CJpegInterface();
  ~CJpegInterface();
  CJpegInterface(const CJpegInterface&) = delete;
  CJpegInterface& operator=(const CJpegInterface&) = delete;

  // Drops the open file and the picture; sizes become 0, the scale factor 1.
  void Close();

  // Closes, then opens the file and reads its header. False when the file cannot be opened
  // or is not a JPEG image (the file is closed again). On success GetImageWidth and
  // GetImageHeight give the header's size.
  bool Open(const std::u16string& path);

  // Decodes the open file reduced 1 : factor on each side (factor 1, 2, 4 or 8) and keeps the
  // part inside `cut` (null: all; each edge applies only when it lies strictly inside the
  // decoded picture). False without an open file, for another factor, for a picture that is
  // not in colour (grey-scale, CMYK), for a cut that leaves nothing, when memory runs out or
  // the data are corrupt; the file is closed in every case.
  bool loadImage(int factor, const platform::ui::Rect* cut);

  // The decoded picture (24 bits, bottom-up, blue-green-red rows of DibRowStride bytes), or
  // null.
  const platform::ui::DibSection* GetDibSection() const { return dibSection.get(); }
  const std::uint8_t* GetDibBits() const { return dibBits; }
  int GetImageWidth() const { return imageWidth; }
  int GetImageHeight() const { return imageHeight; }
  int GetLoadedWidth() const { return loadedWidth; }
  int GetLoadedHeight() const { return loadedHeight; }
  int GetScaleFactor() const { return scaleFactor; }

  // The header of a 24-bit bottom-up DIB of the given size.
  static platform::ui::BitmapInfoHeader FillDibHeader(int width, int height);

 private:
  bool ReadHeader();
  bool StartDecompress(int factor);
  bool DecodeLines(std::uint8_t* line, int x0, int x1, int y0, int y1);
  void DestroyAndCloseFile();

  std::unique_ptr<JpegErrorManager> errorManager;
  std::unique_ptr<JpegDecompressor> decompressor;
  std::unique_ptr<platform::ui::DibSection> dibSection;
  int imageWidth = 0;
  int imageHeight = 0;
  int loadedWidth = 0;
  int loadedHeight = 0;
  int scaleFactor = 1;
  // The whole file, read once by Open and decoded from memory; empty when no file is open.
  std::vector<std::uint8_t> jpegData;
  bool fileOpen = false;
  std::uint8_t* dibBits = nullptr;
};

}  // namespace hvf_ui
